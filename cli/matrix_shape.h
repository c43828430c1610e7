#pragma once

// What a matrix of karvelin-matrix holds beyond the conversion choices (one channel or the
// colour) and how its text is laid out (separator after the last value, line end, encoding).
// The defaults give the window's saved file.

#include <cstdint>
#include <string>

#include "pixel_form.h"

namespace karvelin {

enum class TMatrixChannel : std::uint8_t { Color, Red, Green, Blue, Gray };

struct TMatrixShape {
  TMatrixChannel Channel = TMatrixChannel::Color;
  bool TrailingSeparator = true;  // the separator after the last value of a line too
  std::string LineEnd = "\r\n";
  bool Utf8 = false;  // UTF-8 instead of Windows-1252 (no byte-order mark)
};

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
  }
  return color;
}

}  // namespace karvelin
