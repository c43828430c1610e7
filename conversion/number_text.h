#pragma once

// Number texts: decimal and hexadecimal integers and the general decimal text of an extended
// value. The writers put their text into room the caller supplies, allocate nothing and never
// consult the C locale; the room is part of each signature, as a span of fixed size, and may
// hold scratch bytes past the text's end afterwards.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "extended.h"

namespace karvelin {

// The room each writer needs. The decimal writer's longest text is "-2147483648" (11 bytes);
// the hexadecimal one's is eight digits; the general text's is "-", 15 digits, the separator,
// "E-" and the exponent, plus the fixed-size copies it makes past the end.
inline constexpr std::size_t kDecimalRoom = 12;
inline constexpr std::size_t kHexRoom = 8;
inline constexpr std::size_t kGeneralRoom = 64;

template <std::size_t N>
using TTextRoom = std::span<char, N>;

// The room of N bytes that starts at `at`.
template <std::size_t N>
constexpr TTextRoom<N> RoomAt(char* at) noexcept {
  return TTextRoom<N>(at, N);
}

// The decimal digits of the value, without leading zeros or grouping, "-" before a negative
// value. Returns the end of the text.
char* WriteDecimal(TTextRoom<kDecimalRoom> out, std::int32_t value) noexcept;

// Upper-case hexadecimal digits of the value read as unsigned, filled with leading zeros to at
// least six digits. Returns the end of the text.
char* WriteHex(TTextRoom<kHexRoom> out, std::uint32_t value) noexcept;

// x in general notation with at most 15 significant digits and `separator` as the decimal
// separator: the digits come from an 18-digit intermediate whose 16th digit rounds the first 15
// half-up. Exponent notation below 0.0001 and from 10^15 on. Returns the end of the text.
char* WriteGeneral(TTextRoom<kGeneralRoom> out, const TExtended& x, char separator) noexcept;

// WriteGeneral's text for a positive x whose decimal exponent estimate needs a power of ten from
// 10^0 to 10^27 (x from about 10^-9 to 10^18, every normalized value of a plain colour): the same
// steps in straight-line 64/128-bit integer arithmetic, without WriteGeneral's general power and
// retry. Any other x, and any value whose 18-digit intermediate the estimate misses, takes
// WriteGeneral itself, so the text is WriteGeneral's for every x.
char* WriteGeneralDirect(TTextRoom<kGeneralRoom> out, const TExtended& x, char separator) noexcept;

// WriteGeneral with the current decimal separator, as a string.
std::string FloatToGeneralText(const TExtended& x);

// --- The decimal separator ----------------------------------------------------------------

// The separator that fractional texts use now (a Windows-1252 character). "." until set.
char DecimalSeparator() noexcept;
void SetDecimalSeparator(char separator) noexcept;

// The decimal symbol of the user's regional settings (LC_ALL, LC_NUMERIC, LANG), when it is a
// single Windows-1252 character; "." otherwise or when the settings cannot be read.
char ReadRegionalDecimalSeparator();

// Reads the regional symbol and makes it the current separator. Called at start-up and
// whenever the user's settings change.
void RefreshDecimalSeparator();

}  // namespace karvelin
