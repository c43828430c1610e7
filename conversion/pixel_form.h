#pragma once

// The arithmetic of single pixels: the grey transform and the text of one matrix entry in each
// number form. Every function depends on its arguments alone, plus two process-wide settings:
// the decimal separator (fractional texts, number_text.h) and the system colour scheme (colour
// references).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "extended.h"
#include "number_text.h"

namespace karvelin {

// A colour laid out 0x00BBGGRR. A negative value refers to the system colour scheme's entry
// whose index is the low byte.
using TColor = std::int32_t;

enum TPixelForm : std::uint8_t { pfWinRGB, pfHtmlHex, pfNormalized };

// The conversion choices of one run.
struct TConvertOptions {
  bool GrayFirst = false;
  TPixelForm Form = pfNormalized;
  std::int16_t Range = 255;      // 1 to 32767; used by pfNormalized only
  bool RoundValues = true;       // used by pfNormalized only
  std::string Separator = "\t";  // Windows-1252, at most 10 characters, may be empty
};

// Exactly 2^-24 + 2^-48 + 2^-72: the extended value nearest to 1 / 16777215.
inline constexpr TExtended NormScale{0x8000008000008000ull, -24, false};

// The grey colour of a pixel: g = (77 R + 151 G + 28 B) >> 8 in all three channels. The top
// byte of the value is ignored; colour references are not resolved.
constexpr TColor ColorToGray(TColor color) noexcept {
  const auto v = static_cast<std::uint32_t>(color);
  const std::uint32_t s = 77 * (v & 0xFF) + 151 * ((v >> 8) & 0xFF) + 28 * ((v >> 16) & 0xFF);
  return static_cast<TColor>((s >> 8) * 65793u);
}

// A plain colour for any value: a negative value is replaced by the system colour of its low
// byte's index; every other value is returned unchanged.
TColor ResolveSystemColor(TColor color) noexcept;

// The resolved colour with red in bits 16-23 and blue in bits 0-7.
std::int32_t ColorToHtmlValue(TColor color) noexcept;

// The colour value scaled onto 0 to `range`: (C * NormScale) * range in extended arithmetic.
TExtended NormalizedValue(TColor color, std::int16_t range) noexcept;

// The value that fractional texts are written from: NormalizedValue's own steps, for a plain
// colour and a range of 1 and more done on 64/128-bit integers in one go (bench/prove_fraction
// checks every colour against NormalizedValue), for anything else NormalizedValue itself.
TExtended NormalizedValueDirect(TColor color, std::int16_t range) noexcept;

// NormalizedValue rounded to the nearest integer (never a tie). For plain colours and ranges of
// 1 and more this is the integer nearest to range * C / 16777215, got without the extended steps.
std::int32_t RoundedNormalizedValue(TColor color, std::int16_t range) noexcept;

// Appends one matrix entry (the value in options.Form, then options.Separator) to `out`.
// Allocates only when `out` must grow.
void FormatPixel(TColor color, const TConvertOptions& options, std::string& out);

// The text of one matrix entry.
std::string FormatPixel(TColor color, const TConvertOptions& options);

// The most bytes the buffer form of FormatPixel writes for these options, scratch included.
std::size_t MaxPixelTextLength(const TConvertOptions& options) noexcept;

// Writes one matrix entry at `out`, which must have room for MaxPixelTextLength(options) bytes,
// and returns the end of the entry. The run's inner loop: no allocation, no length checks.
char* FormatPixel(TColor color, const TConvertOptions& options, char* out) noexcept;

// Writes the entries of the pixels one after the other at `out`, which must have room for
// pixels.size() * MaxPixelTextLength(options) bytes, and returns the end of the last one: a row
// of the matrix, without its line break, chosen form and all in one call.
char* FormatPixels(std::span<const TColor> pixels, const TConvertOptions& options,
                   char* out) noexcept;

// --- The system colour scheme --------------------------------------------------------------

// Answers the current colour of a system colour index as a plain colour.
using TSystemColorScheme = TColor (*)(std::uint8_t index);

// The classic Windows scheme for the defined indices 0 to 30; black for any other index.
TColor ClassicSystemColor(std::uint8_t index) noexcept;

// Replaces the scheme that ResolveSystemColor asks; nullptr restores the classic one.
void SetSystemColorScheme(TSystemColorScheme scheme) noexcept;

}  // namespace karvelin
