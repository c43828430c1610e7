#pragma once

// A font as the output area and the font dialog exchange it, without a toolkit's font type.

#include <string>

#include "pixel_form.h"

namespace karvelin {

struct TFontSpec {
  std::string Face;     // UTF-8 face name
  int PixelHeight = 9;  // character height in pixels
  int Weight = 400;     // 100..900; 400 regular, 700 bold
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  TColor Color = 0;  // text colour, 0x00BBGGRR
  int CharSet = 0;   // the platform's character set number; 0 the Western (ANSI) set
  friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

// What the font dialog hands back on OK.
struct TFontChoice {
  TFontSpec Font;
  bool ColorChanged = false;   // the user picked a colour
  bool ScriptChanged = false;  // the user picked another script or face
};

// The output area's font after the dialog's OK: face, height, italic, underline and strike-out
// from the choice; bold when the chosen weight is above 400 (so 400 or 700, nothing between); the
// colour only when the user changed it, the character set only when the user changed the script
// or the face; everything else as `current` had it.
TFontSpec ApplyFontChoice(const TFontSpec& current, const TFontChoice& choice);

// The output area's text colour for a window-text colour of the theme: that colour when it stands
// out from the area's grey background (192, 192, 192) by a contrast ratio of at least 4.5:1
// (WCAG's relative luminance), black otherwise.
TColor OutputTextColor(TColor windowText) noexcept;

// The area's background: light grey, red, green and blue 192.
inline constexpr TColor kOutputBackground = 0x00C0C0C0;

}  // namespace karvelin
