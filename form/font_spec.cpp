/*
 * Merges the font dialog's choice into the output area's font and picks a text colour readable on
 * its grey background, comparing WCAG relative luminances.
 */
#include "font_spec.h"

#include <cmath>

namespace karvelin {

namespace {

// WCAG's relative luminance of an 8-bit sRGB colour.
double Luminance(TColor color) noexcept {
  // Linearizes one sRGB channel: up to 0.04045 a straight division, above it the 2.4-power curve.
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // TColor is 0x00BBGGRR, so red sits in the lowest byte.
  const int red = color & 0xFF;
  const int green = (color >> 8) & 0xFF;
  const int blue = (color >> 16) & 0xFF;
  return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
}

}  // namespace

TFontSpec ApplyFontChoice(const TFontSpec& current, const TFontChoice& choice) {
  TFontSpec font = current;
  font.Face = choice.Font.Face;
  // A height of 0 or less keeps the current one.
  font.PixelHeight = choice.Font.PixelHeight > 0 ? choice.Font.PixelHeight : current.PixelHeight;
  font.Weight = choice.Font.Weight > 400 ? 700 : 400;
  font.Italic = choice.Font.Italic;
  font.Underline = choice.Font.Underline;
  font.StrikeOut = choice.Font.StrikeOut;
  if (choice.ColorChanged) font.Color = choice.Font.Color;
  if (choice.ScriptChanged) font.CharSet = choice.Font.CharSet;
  return font;
}

TColor OutputTextColor(TColor windowText) noexcept {
  const double text = Luminance(windowText);
  const double background = Luminance(kOutputBackground);
  const double lighter = std::max(text, background);
  const double darker = std::min(text, background);
  // Example: black against grey 192 gives (0.527 + 0.05) / (0 + 0.05) ≈ 11.5, so black is kept.
  return (lighter + 0.05) / (darker + 0.05) >= 4.5 ? windowText : 0;
}

}  // namespace karvelin
