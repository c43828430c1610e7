#pragma once

// The text matrix that both tools speak: karvelin-matrix writes it, karvelin-bitmap reads it.
// The defaults describe the window's saved file; when reading, they leave the form, the separator
// and the encoding to be recognised.

#include <cstdint>
#include <optional>
#include <string>

#include "errors.h"
#include "pixel_form.h"

namespace karvelin {

// The number form of the values. Auto (reading only): hex when the first value begins with "#".
enum class TMatrixForm : std::uint8_t { Auto, WinRGB, HtmlHex, NormalizedGray };
// Auto: when reading, recognised from the bytes; when writing, Windows-1252 as the window writes.
enum class TMatrixEncoding : std::uint8_t { Auto, Cp1252, Utf8 };
// What a value stands for: the pixel's colour or one channel's level. Alpha comes from the
// picture's samples (picture_samples.h); its 24-bit colour is opaque.
enum class TMatrixChannel : std::uint8_t { Color, Red, Green, Blue, Gray, Alpha };

// How a matrix is written beyond its values: karvelin-matrix takes the values' form, range,
// separator and decimal separator from its conversion options (TConvertOptions and the core's
// decimal separator), the rest from here. The defaults give the window's file.
struct TMatrixLayout {
  TMatrixEncoding Encoding = TMatrixEncoding::Auto;  // Auto: Windows-1252; no byte-order mark
  TMatrixChannel Channel = TMatrixChannel::Color;
  bool TrailingSeparator = true;  // the separator after the last value of a line too
  std::string LineEnd = "\r\n";
};

// How a matrix is read (karvelin-bitmap): what the reader is told, the rest it recognises.
struct TMatrixReading {
  TMatrixForm Form = TMatrixForm::Auto;
  std::int16_t Range = 255;              // NormalizedGray only
  // 8: the values are colours in Form; 16: whole numbers 0 to 65535, one grey sample each (Form
  // and Range unused).
  int Depth = 8;
  std::optional<std::string> Separator;  // Windows-1252; none: recognised in the first line
  char DecimalSeparator = '.';           // Windows-1252
  TMatrixEncoding Encoding = TMatrixEncoding::Auto;  // Auto: recognised from the bytes
};

// A matrix that cannot be read as a picture; what() names the row and column (1-based) in the
// user's language.
class EMatrixError : public Exception {
 public:
  using Exception::Exception;
};

// The pixel form that writes a matrix in `form` (not Auto).
constexpr TPixelForm PixelFormOf(TMatrixForm form) noexcept {
  switch (form) {
    case TMatrixForm::WinRGB:
      return pfWinRGB;
    case TMatrixForm::HtmlHex:
      return pfHtmlHex;
    case TMatrixForm::Auto:
    case TMatrixForm::NormalizedGray:
      break;
  }
  return pfNormalized;
}

// The grey colour g·65793 of the channel's level g, whose normalized text is the level scaled
// onto the range: the normalized form of this colour is the channel's matrix entry. Color
// returns the colour itself.
constexpr TColor ChannelColor(TColor color, TMatrixChannel channel) noexcept {
  const auto v = static_cast<std::uint32_t>(color);
  switch (channel) {
    case TMatrixChannel::Color:
      return color;
    case TMatrixChannel::Red:
      return static_cast<TColor>((v & 0xFF) * 65793u);
    case TMatrixChannel::Green:
      return static_cast<TColor>(((v >> 8) & 0xFF) * 65793u);
    case TMatrixChannel::Blue:
      return static_cast<TColor>(((v >> 16) & 0xFF) * 65793u);
    case TMatrixChannel::Gray:
      return ColorToGray(color);
    case TMatrixChannel::Alpha:
      return static_cast<TColor>(0xFFFFFF);
  }
  return color;
}

}  // namespace karvelin
