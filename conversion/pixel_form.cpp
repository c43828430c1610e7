#include "pixel_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "extended_kernel.h"
#include "fraction_text.h"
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

// The same two products for a plain colour C from 1 to 16777215 and a range N from 1 to 32767,
// on 64-bit integers with every cut at a known place. C is moved up to 24 bits (c) and N to 15
// (n); shifts change no rounding, only the exponent. NormScale is (2^48 + 2^24 + 1) · 2^-72, so
// c · NormScale is exactly the 72 bits c·2^48 + c·2^24 + c, three copies that do not overlap;
// the extended product keeps the top 64 and rounds by the low 8 bits of c. That times n lies in
// [2^77, 2^79), of which the top 64 are kept and rounded again.
inline TExtended NormalizePlain(std::uint32_t color, std::uint32_t range) noexcept {
  using kernel::kTopBit;
  using kernel::RoundByRest;
  const int colorShift = std::countl_zero(color) - 8;
  const std::uint64_t c = std::uint64_t{color} << colorShift;
  const std::uint64_t kept = (c << 40) + (c << 16) + (c >> 8);
  const std::uint64_t t = RoundByRest(kept, c << 56);
  // Only white carries out of 64 bits: its scaled value is exactly 1.
  const bool whole = t == 0;
  const std::uint64_t scaled = whole ? kTopBit : t;
  const int scaledExponent = -1 - colorShift + static_cast<int>(whole);

  const int rangeShift = std::countl_zero(range) - 17;
  const kernel::TWide product = kernel::MultiplyWide(scaled, std::uint64_t{range} << rangeShift);
  const int cut = 14 + static_cast<int>(product.High >> 14);  // 14 or 15 bits below the 64
  std::uint64_t value =
      RoundByRest((product.High << (64 - cut)) | (product.Low >> cut), product.Low << (64 - cut));
  const bool carried = value == 0;
  value = carried ? kTopBit : value;
  return {value, cut + scaledExponent - rangeShift + static_cast<int>(carried), false};
}

// The value that the fractional text shows: the integer path for plain colours and ranges of 1
// and more, the extended steps for everything else.
inline TExtended NormalizeForText(TColor color, std::int16_t range) noexcept {
  if (color > 0 && color <= 0xFFFFFF && range > 0) {
    return NormalizePlain(static_cast<std::uint32_t>(color), static_cast<std::uint32_t>(range));
  }
  return Normalize(color, range);
}

// The fractional text: from the range's fixed-point scales where they decide it, else from the
// extended value by the integer steps.
inline char* WriteFraction(char* out, TColor color, std::int16_t range, char separator) noexcept {
  if (color > 0 && color <= 0xFFFFFF && range > 0) {
    const auto c = static_cast<std::uint32_t>(color);
    const auto n = static_cast<std::uint32_t>(range);
    if (char* end = TFractionTexts::WriteOnce(RoomAt<kGeneralRoom>(out), n, c, separator)) {
      return end;
    }
    return WriteGeneralDirect(RoomAt<kGeneralRoom>(out), NormalizePlain(c, n), separator);
  }
  return WriteGeneral(RoomAt<kGeneralRoom>(out), Normalize(color, range), separator);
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
    end = WriteFraction(end, color, options.Range, DecimalSeparator());
  }
  return WriteSeparator(end, options.Separator);
}

// A plain colour's fraction that the range's scales leave to the integer steps (one in 512),
// out of the row's loop: inlined, its registers would crowd the loop's.
[[gnu::noinline, gnu::cold]] char* WriteLeftOver(char* out, std::uint32_t color,
                                                 std::int16_t range, char decimal) noexcept {
  return WriteGeneralDirect(RoomAt<kGeneralRoom>(out),
                            NormalizePlain(color, static_cast<std::uint32_t>(range)), decimal);
}

// Fractions with the range's scales looked up once for the row, and the separator held in
// registers: through the stores of the texts the compiler would read it from memory again for
// every entry. Black, common in pictures and the one value without digits, is written here too.
template <typename TSeparator>
char* WriteFractionRow(std::span<const TColor> pixels, const TFractionTexts& texts,
                       std::int16_t range, char decimal, TSeparator separator, char* out) noexcept {
  for (const TColor color : pixels) {
    char* end = nullptr;
    if (color > 0 && color <= 0xFFFFFF) {
      const auto c = static_cast<std::uint32_t>(color);
      end = texts.Write(RoomAt<kGeneralRoom>(out), c);
      // Left to the integer steps by the scales.
      if (end == nullptr) [[unlikely]] end = WriteLeftOver(out, c, range, decimal);
    } else if (color == 0) {
      *out = '0';
      end = out + 1;
    } else {
      end = WriteFraction(out, color, range, decimal);
    }
    out = separator(end);
  }
  return out;
}

char* WriteFractionEntries(std::span<const TColor> pixels, const TConvertOptions& options,
                           char* out) noexcept {
  const char decimal = DecimalSeparator();
  if (options.Range <= 0) {
    for (const TColor color : pixels) {
      out = WriteSeparator(WriteFraction(out, color, options.Range, decimal), options.Separator);
    }
    return out;
  }
  // A copy on the stack: the thread's own would be found through its thread pointer again for
  // every entry.
  const TFractionTexts texts =
      FractionTextsOf(static_cast<std::uint32_t>(options.Range), decimal);
  const std::string_view separator = options.Separator;
  if (separator.size() == 1) {
    const char only = separator[0];
    return WriteFractionRow(pixels, texts, options.Range, decimal, [only](char* at) {
      *at = only;
      return at + 1;
    }, out);
  }
  return WriteFractionRow(pixels, texts, options.Range, decimal, [separator](char* at) {
    std::memcpy(at, separator.data(), separator.size());
    return at + separator.size();
  }, out);
}

template <TPixelForm Form, bool Round>
char* WriteEntries(std::span<const TColor> pixels, const TConvertOptions& options,
                   char* out) noexcept {
  if constexpr (Form == pfNormalized && !Round) {
    return WriteFractionEntries(pixels, options, out);
  } else {
    for (const TColor color : pixels) out = WriteEntry<Form, Round>(color, options, out);
    return out;
  }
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
