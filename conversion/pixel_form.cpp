#include "pixel_form.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "extended_kernel.h"
#include "number_text.h"

namespace karvelin {
namespace {

// Room for the longest value text in any form.
constexpr std::size_t kValueCapacity = kGeneralRoom;
// Room after any value text for a separator of the usual length.
constexpr std::size_t kSeparatorRoom = 16;

// Pixels of a picture are never references; they skip the call into the colour scheme.
inline TColor Resolve(TColor color) noexcept {
  return color >= 0 ? color : ResolveSystemColor(color);
}

// Both factors are integers below 2^32, so each product takes two partial products.
inline TExtended Normalize(TColor color, std::int16_t range) noexcept {
  const TExtended scaled = kernel::MultiplyByInt(Resolve(color), NormScale);
  return kernel::MultiplyByInt(range, scaled);
}

}  // namespace

std::int32_t ColorToHtmlValue(TColor color) noexcept {
  const auto c = static_cast<std::uint32_t>(Resolve(color));
  return static_cast<std::int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

TExtended NormalizedValue(TColor color, std::int16_t range) noexcept {
  return Normalize(color, range);
}

std::size_t MaxPixelTextLength(const TConvertOptions& options) noexcept {
  return kValueCapacity + options.Separator.size();
}

char* FormatPixel(TColor color, const TConvertOptions& options, char* out) noexcept {
  char* end = out;
  switch (options.Form) {
    case pfWinRGB:
      end = WriteDecimal(RoomAt<kDecimalRoom>(end), Resolve(color));
      break;
    case pfHtmlHex:
      *end++ = '#';
      end = WriteHex(RoomAt<kHexRoom>(end), static_cast<std::uint32_t>(ColorToHtmlValue(color)));
      break;
    case pfNormalized: {
      const TExtended value = Normalize(color, options.Range);
      // |value| <= 129 · 32768 for every colour, so the integer fits 32 bits as promised.
      end = options.RoundValues
                ? WriteDecimal(RoomAt<kDecimalRoom>(end),
                               static_cast<std::int32_t>(kernel::RoundToInteger(value)))
                : WriteGeneral(RoomAt<kGeneralRoom>(end), value, DecimalSeparator());
      break;
    }
  }
  const std::string& separator = options.Separator;
  if (separator.size() == 1) {  // the tab, the common case: no call to memcpy
    *end++ = separator[0];
  } else {
    std::memcpy(end, separator.data(), separator.size());
    end += separator.size();
  }
  return end;
}

void FormatPixel(TColor color, const TConvertOptions& options, std::string& out) {
  const std::string& separator = options.Separator;
  if (separator.size() <= kSeparatorRoom) {
    std::array<char, kValueCapacity + kSeparatorRoom> buffer;
    char* end = FormatPixel(color, options, buffer.data());
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  } else {
    // A separator longer than the window allows: format the value alone, then append it.
    TConvertOptions valueOnly = options;
    valueOnly.Separator.clear();
    std::array<char, kValueCapacity> buffer;
    char* end = FormatPixel(color, valueOnly, buffer.data());
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out.append(separator);
  }
}

std::string FormatPixel(TColor color, const TConvertOptions& options) {
  std::string text;
  FormatPixel(color, options, text);
  return text;
}

}  // namespace karvelin
