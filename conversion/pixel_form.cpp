#include "pixel_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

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

#if defined(__SIZEOF_INT128__)
// The same two products for a plain colour 1 to 16777215 (M), in 128-bit integers. NormScale is
// (2^48 + 2^24 + 1) · 2^-72, so C · NormScale is exactly C · (2^48 + 2^24 + 1) / 2^72: three
// copies of C that do not overlap, L + 48 bits for a C of L bits. The extended product keeps
// the top 64 of them, rounded; the range (below 2^15) then multiplies that, and the product
// (below 2^79) is rounded to 64 bits once more.
inline TExtended NormalizePlain(std::uint32_t color, std::uint32_t range) noexcept {
  using kernel::BitLength;
  using kernel::RoundOff;
  using kernel::TUint128;
  constexpr std::uint64_t kCopies = (std::uint64_t{1} << 48) + (std::uint64_t{1} << 24) + 1;
  const TUint128 exact = TUint128{color} * kCopies;
  const int colorBits = 64 - std::countl_zero(std::uint64_t{color});
  const int cut = std::max(colorBits + 48 - 64, 0);
  const TUint128 scaled = RoundOff(exact, cut);  // t = scaled · 2^(cut - 72), at most 2^64
  const TUint128 product = scaled * range;
  const int productCut = std::max(BitLength(product) - 64, 0);
  const TUint128 value = RoundOff(product, productCut);  // p = value · 2^(cut + productCut - 72)
  // Normalised: a carry may have made the value a power of two one bit longer.
  const int bits = BitLength(value);
  const std::uint64_t significand = bits > 64 ? static_cast<std::uint64_t>(value >> (bits - 64))
                                              : static_cast<std::uint64_t>(value) << (64 - bits);
  return {significand, cut + productCut - 72 + bits - 1, false};
}
#endif

// The value that the fractional text shows: the integer path for plain colours and ranges of 1
// and more, the extended steps for everything else.
inline TExtended NormalizeForText(TColor color, std::int16_t range) noexcept {
#if defined(__SIZEOF_INT128__)
  if (color > 0 && color <= 0xFFFFFF && range > 0) {
    return NormalizePlain(static_cast<std::uint32_t>(color), static_cast<std::uint32_t>(range));
  }
#endif
  return Normalize(color, range);
}

// The rounded normalized value of a plain colour C (0 to 16777215 = M) and a range N >= 1 is the
// integer nearest to N·C/M, which integer arithmetic gives exactly. Why the extended steps agree:
// NormScale = (1 - 2^-72)/M, and each of the two products rounds by a relative 2^-64 at most, so
// p = (N·C/M)(1 + d) with |d| < 2^-62, that is |p - N·C/M| < 32767 · 2^-62 < 2^-46. N·C/M, on
// the other hand, lies at least 1/(2M) > 2^-26 from every half-integer, because
// N·C/M - (k + 1/2) = (2N·C - (2k + 1)M)/(2M) and the numerator is odd, never 0. So p and N·C/M
// round to the same integer, and no tie can arise. Since M is odd, (N·C + (M - 1)/2) / M in
// integers is that nearest integer.
inline std::int32_t RoundedNormalize(TColor color, std::int16_t range) noexcept {
  const TColor c = Resolve(color);
  if (static_cast<std::uint32_t>(c) <= 0xFFFFFF && range > 0) {
    constexpr std::uint64_t kWhite = 0xFFFFFF;
    const std::uint64_t scaled =
        static_cast<std::uint64_t>(range) * static_cast<std::uint64_t>(c) + kWhite / 2;
    return static_cast<std::int32_t>(scaled / kWhite);
  }
  // Values with a top byte, and ranges outside the contract: the extended steps themselves.
  // |value| <= 129 · 32768 for every colour, so the integer fits 32 bits as promised.
  return static_cast<std::int32_t>(kernel::RoundToInteger(Normalize(color, range)));
}

inline char* WriteSeparator(char* at, const std::string& separator) noexcept {
  if (separator.size() == 1) {  // the tab, the common case: no call to memcpy
    *at++ = separator[0];
  } else {
    std::memcpy(at, separator.data(), separator.size());
    at += separator.size();
  }
  return at;
}

// One entry of a form known at compile time, so that the row routine chooses the form once.
template <TPixelForm Form, bool Round>
inline char* WriteEntry(TColor color, const TConvertOptions& options, char* out) noexcept {
  char* end = out;
  if constexpr (Form == pfWinRGB) {
    end = WriteDecimal(RoomAt<kDecimalRoom>(end), Resolve(color));
  } else if constexpr (Form == pfHtmlHex) {
    *end++ = '#';
    end = WriteHex(RoomAt<kHexRoom>(end), static_cast<std::uint32_t>(ColorToHtmlValue(color)));
  } else if constexpr (Round) {
    end = WriteDecimal(RoomAt<kDecimalRoom>(end), RoundedNormalize(color, options.Range));
  } else {
    end = WriteGeneralDirect(RoomAt<kGeneralRoom>(end), NormalizeForText(color, options.Range),
                             DecimalSeparator());
  }
  return WriteSeparator(end, options.Separator);
}

template <TPixelForm Form, bool Round>
char* WriteEntries(std::span<const TColor> pixels, const TConvertOptions& options,
                   char* out) noexcept {
  for (const TColor color : pixels) out = WriteEntry<Form, Round>(color, options, out);
  return out;
}

}  // namespace

std::int32_t ColorToHtmlValue(TColor color) noexcept {
  const auto c = static_cast<std::uint32_t>(Resolve(color));
  return static_cast<std::int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

TExtended NormalizedValue(TColor color, std::int16_t range) noexcept {
  return Normalize(color, range);
}

TExtended NormalizedValueDirect(TColor color, std::int16_t range) noexcept {
  return NormalizeForText(color, range);
}

std::size_t MaxPixelTextLength(const TConvertOptions& options) noexcept {
  return kValueCapacity + options.Separator.size();
}

char* FormatPixel(TColor color, const TConvertOptions& options, char* out) noexcept {
  switch (options.Form) {
    case pfWinRGB:
      return WriteEntry<pfWinRGB, true>(color, options, out);
    case pfHtmlHex:
      return WriteEntry<pfHtmlHex, true>(color, options, out);
    case pfNormalized:
      break;
  }
  return options.RoundValues ? WriteEntry<pfNormalized, true>(color, options, out)
                             : WriteEntry<pfNormalized, false>(color, options, out);
}

char* FormatPixels(std::span<const TColor> pixels, const TConvertOptions& options,
                   char* out) noexcept {
  switch (options.Form) {
    case pfWinRGB:
      return WriteEntries<pfWinRGB, true>(pixels, options, out);
    case pfHtmlHex:
      return WriteEntries<pfHtmlHex, true>(pixels, options, out);
    case pfNormalized:
      break;
  }
  return options.RoundValues ? WriteEntries<pfNormalized, true>(pixels, options, out)
                             : WriteEntries<pfNormalized, false>(pixels, options, out);
}

std::int32_t RoundedNormalizedValue(TColor color, std::int16_t range) noexcept {
  return RoundedNormalize(color, range);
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
