#include "extended.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "extended_kernel.h"

namespace karvelin {
namespace {

using kernel::kLow32;
using kernel::kTopBit;
using kernel::RoundSignificand;

// (high:low) / divisor for a normalised divisor (bit 63 set) and high < divisor, so that the
// quotient fits 64 bits. Two 64-by-32 steps with the usual correction of the estimated digit
// (Knuth's algorithm D for a two-digit divisor in base 2^32).
std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                         std::uint64_t& remainder) noexcept {
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  const std::uint64_t divisorHigh = divisor >> 32;
  const std::uint64_t divisorLow = divisor & kLow32;
  const std::uint64_t low1 = low >> 32;
  const std::uint64_t low0 = low & kLow32;

  std::uint64_t q1 = high / divisorHigh;
  std::uint64_t rest = high - q1 * divisorHigh;
  while (q1 >= base || q1 * divisorLow > ((rest << 32) | low1)) {
    --q1;
    rest += divisorHigh;
    if (rest >= base) break;
  }
  // The products wrap modulo 2^64 on purpose: the true difference is below the divisor.
  const std::uint64_t middle = (high << 32) + low1 - q1 * divisor;

  std::uint64_t q0 = middle / divisorHigh;
  rest = middle - q0 * divisorHigh;
  while (q0 >= base || q0 * divisorLow > ((rest << 32) | low0)) {
    --q0;
    rest += divisorHigh;
    if (rest >= base) break;
  }
  remainder = (middle << 32) + low0 - q0 * divisor;
  return (q1 << 32) | q0;
}

}  // namespace

TExtended ExtendedFromInt(std::int64_t value) noexcept {
  if (value == 0) return {};
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN well-defined.
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                           : static_cast<std::uint64_t>(value);
  const int shift = std::countl_zero(magnitude);
  return {magnitude << shift, 63 - shift, negative};
}

TExtended ExtendedMul(const TExtended& a, const TExtended& b) noexcept {
  if (a.Significand == 0 || b.Significand == 0) return {};
  return kernel::RoundWide(kernel::MultiplyWide(a.Significand, b.Significand),
                           std::int64_t{a.Exponent} - 63 + b.Exponent - 63,
                           a.Negative != b.Negative);
}

TExtended ExtendedDivInt(const TExtended& a, std::int64_t b) noexcept {
  assert(b != 0);
  if (b == 0 || a.Significand == 0) return {};
  const bool negative = a.Negative != (b < 0);
  const std::uint64_t magnitude =
      b < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  const int divisorShift = std::countl_zero(magnitude);
  const std::uint64_t divisor = magnitude << divisorShift;
  const int dividendShift = std::countl_zero(a.Significand);
  std::uint64_t dividend = a.Significand << dividendShift;
  // a / b = (dividend / divisor) · 2^exponent, the ratio in (1/2, 2).
  const std::int64_t exponent = std::int64_t{a.Exponent} - dividendShift - 63 + divisorShift;

  std::uint64_t remainder = 0;
  if (dividend >= divisor) {
    // Ratio in [1, 2): a leading 1, then 64 fraction bits; the last of them becomes the
    // rounding bit.
    const std::uint64_t fraction = DivideWide(dividend - divisor, 0, divisor, remainder);
    const bool roundBit = (fraction & 1) != 0;
    return RoundSignificand(kTopBit | (fraction >> 1), exponent, roundBit && remainder != 0,
                            roundBit && remainder == 0, negative);
  }
  // Ratio in (1/2, 1): 64 quotient bits, the remainder against half the divisor decides.
  const std::uint64_t quotient = DivideWide(dividend, 0, divisor, remainder);
  const std::uint64_t rest = divisor - remainder;  // remainder < divisor, so no wrap
  return RoundSignificand(quotient, exponent - 1, remainder > rest, remainder == rest, negative);
}

std::int64_t ExtendedRoundToInt(const TExtended& x) noexcept {
  return kernel::RoundToInteger(x);
}

std::array<std::uint8_t, 10> ExtendedToBytes(const TExtended& x) noexcept {
  std::array<std::uint8_t, 10> bytes{};
  if (x.Significand == 0) return bytes;
  const int lead = std::countl_zero(x.Significand);
  std::uint64_t significand = x.Significand << lead;
  std::int64_t biased = std::int64_t{x.Exponent} - lead + 16383;
  if (biased >= 0x7FFF) {
    // Too large for the format: the x87 infinity.
    significand = kTopBit;
    biased = 0x7FFF;
  } else if (biased <= 0) {
    // Below the normal range: a denormal with exponent field 0, rounded to nearest even.
    const std::int64_t shift = 1 - biased;
    if (shift >= 65) {
      significand = 0;
    } else {
      const std::uint64_t kept = shift == 64 ? 0 : significand >> shift;
      const std::uint64_t cut = shift == 64 ? significand : significand << (64 - shift);
      significand = kept + ((cut > kTopBit || (cut == kTopBit && (kept & 1))) ? 1 : 0);
    }
    biased = (significand & kTopBit) ? 1 : 0;  // rounding up may reach the smallest normal
  }
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
  const auto signAndExponent =
      static_cast<std::uint16_t>((x.Negative ? 0x8000 : 0) | static_cast<std::uint16_t>(biased));
  bytes[8] = static_cast<std::uint8_t>(signAndExponent & 0xFF);
  bytes[9] = static_cast<std::uint8_t>(signAndExponent >> 8);
  return bytes;
}

double ExtendedToDouble(const TExtended& x) noexcept {
  if (x.Significand == 0) return x.Negative ? -0.0 : 0.0;
  // The conversion to double rounds once; ldexp is exact unless the result leaves the range
  // of double.
  const double magnitude = std::ldexp(
      static_cast<double>(x.Significand),
      static_cast<int>(std::clamp<std::int64_t>(std::int64_t{x.Exponent} - 63, -20000, 20000)));
  return x.Negative ? -magnitude : magnitude;
}

TExtended ExtendedPowerOfTen(int k) noexcept {
  assert(k >= 0 && k <= 27);
  return kernel::kPowersOfTen[static_cast<std::size_t>(std::clamp(k, 0, 27))];
}

}  // namespace karvelin
