#pragma once

// The inner steps of the extended arithmetic, inline so that the per-pixel number forms can
// use them without a call per step. Private to the conversion library; extended.h is the
// interface.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#include "extended.h"

namespace karvelin::kernel {

inline constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

// An unsigned 128-bit number as two halves; MSVC has no native 128-bit integer.
struct TWide {
  std::uint64_t High;
  std::uint64_t Low;

  friend constexpr bool operator==(const TWide&, const TWide&) = default;
};

// a · b from four 32 × 32-bit partial products: for compilers without a 64 × 64 → 128-bit
// multiplication, and the reference that the native ones are tested against.
constexpr TWide MultiplyWidePortable(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t a0 = a & kLow32, a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  // Each partial product is at most (2^32 - 1)^2, so the sum of three 32-bit pieces below
  // cannot overflow 64 bits.
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// a · b in one instruction where the compiler offers it: unsigned __int128 on GCC and Clang for
// 64-bit targets, _umul128 with MSVC on x64.
#if defined(__SIZEOF_INT128__)
#define KARVELIN_NATIVE_WIDE_MULTIPLY 1
constexpr TWide MultiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}
#elif defined(_MSC_VER) && defined(_M_X64)
#define KARVELIN_NATIVE_WIDE_MULTIPLY 1
inline TWide MultiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t high = 0;
  const std::uint64_t low = _umul128(a, b, &high);
  return {high, low};
}
#else
constexpr TWide MultiplyWide(std::uint64_t a, std::uint64_t b) noexcept {
  return MultiplyWidePortable(a, b);
}
#endif

// a · b for b below 2^32: two partial products instead of four.
constexpr TWide MultiplyNarrowPortable(std::uint64_t a, std::uint32_t b) noexcept {
  const std::uint64_t low = (a & kLow32) * b;
  const std::uint64_t high = (a >> 32) * b;
  const std::uint64_t sum = low + (high << 32);
  return {(high >> 32) + (sum < low ? 1 : 0), sum};
}

#if defined(KARVELIN_NATIVE_WIDE_MULTIPLY)
constexpr TWide MultiplyNarrow(std::uint64_t a, std::uint32_t b) noexcept {
  return MultiplyWide(a, b);
}
#else
constexpr TWide MultiplyNarrow(std::uint64_t a, std::uint32_t b) noexcept {
  return MultiplyNarrowPortable(a, b);
}
#endif

// Exponents are kept in 64 bits while combining, then pinned to the 32 bits of TExtended, so
// that even values far outside the x87 range never overflow a signed integer.
constexpr std::int32_t ClampExponent(std::int64_t exponent) noexcept {
  if (exponent > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (exponent < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(exponent);
}

// Rounds `significand` (bit 63 set) by the bits that were cut off, to nearest, ties to even.
// `above`/`half` tell whether the cut-off part is more than, or exactly, half a unit.
constexpr TExtended RoundSignificand(std::uint64_t significand, std::int64_t exponent, bool above,
                                     bool half, bool negative) noexcept {
  // Branch-free: which way a product rounds is as good as random, and a mispredicted branch
  // costs more than the whole multiplication.
  significand += static_cast<std::uint64_t>(above | (half & ((significand & 1) != 0)));
  if (significand == 0) {  // carried out of the top bit: 1.111…1 became 10.000…0
    significand = kTopBit;
    ++exponent;
  }
  return {significand, ClampExponent(exponent), negative};
}

// The non-zero number value · 2^scale rounded to extended, to nearest, ties to even.
constexpr TExtended RoundWide(TWide value, std::int64_t scale, bool negative) noexcept {
  if (value.High == 0) {  // fewer than 65 significant bits: move them up a whole word
    value = {value.Low, 0};
    scale -= 64;
  }
  const int lead = std::countl_zero(value.High);
  // Two shifts for the low word, so that lead = 0 never shifts by 64.
  value = {(value.High << lead) | ((value.Low >> 1) >> (63 - lead)), value.Low << lead};
  return RoundSignificand(value.High, scale + 127 - lead, value.Low > kTopBit, value.Low == kTopBit,
                          negative);
}

// n · x, rounded, for an integer n with |n| < 2^32.
constexpr TExtended MultiplyByInt(std::int64_t n, const TExtended& x) noexcept {
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  if (magnitude == 0 || x.Significand == 0) return {};
  return RoundWide(MultiplyNarrow(x.Significand, static_cast<std::uint32_t>(magnitude)),
                   std::int64_t{x.Exponent} - 63, (n < 0) != x.Negative);
}

// x rounded to the nearest integer, ties to even; saturates beyond the range of int64.
constexpr std::int64_t RoundToInteger(const TExtended& x) noexcept {
  if (x.Significand == 0) return 0;
  const int lead = std::countl_zero(x.Significand);
  const std::uint64_t significand = x.Significand << lead;
  const std::int64_t exponent = std::int64_t{x.Exponent} - lead;
  if (exponent < -1) return 0;  // |x| < 1/2
  std::uint64_t magnitude = std::numeric_limits<std::uint64_t>::max();
  if (exponent < 63) {
    const int fractionBits = static_cast<int>(63 - exponent);  // 1 … 64
    // Two shifts again, so that 64 fraction bits shift by at most 63 each.
    std::uint64_t integer = (significand >> 1) >> (fractionBits - 1);
    const std::uint64_t fraction = significand - ((integer << 1) << (fractionBits - 1));
    const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
    integer +=
        static_cast<std::uint64_t>((fraction > half) | ((fraction == half) & ((integer & 1) != 0)));
    magnitude = integer;
  }
  constexpr auto maxMagnitude =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (x.Negative) {
    if (magnitude > maxMagnitude) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude > maxMagnitude ? maxMagnitude : magnitude);
}

// The exact powers 10^0 … 10^27: 10^k = 5^k · 2^k, and 5^27 still fits 63 bits.
inline constexpr std::array<TExtended, 28> kPowersOfTen = [] {
  std::array<TExtended, 28> powers{};
  std::uint64_t five = 1;
  for (int k = 0; k < 28; ++k) {
    const int shift = std::countl_zero(five);
    powers[k] = {five << shift, 63 - shift + k, false};
    five *= 5;
  }
  return powers;
}();

// `kept` rounded by the bits that were cut off below it, given left-aligned in `rest` (bit 63
// is the half unit): to nearest, ties to even. Wraps to 0 when it carries out of 64 bits.
constexpr std::uint64_t RoundByRest(std::uint64_t kept, std::uint64_t rest) noexcept {
  return kept +
         static_cast<std::uint64_t>((rest > kTopBit) | ((rest == kTopBit) & ((kept & 1) != 0)));
}

}  // namespace karvelin::kernel
