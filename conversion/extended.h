#pragma once

// 80-bit extended arithmetic done exactly on 64-bit integers, so that every platform gives the
// results of an x87 unit running with a 64-bit significand and rounding to nearest, ties to even.
// Only the operations the number forms need are here.

#include <array>
#include <cstdint>

namespace karvelin {

// A finite extended value: Significand * 2^(Exponent - 63). A non-zero value is normalised
// (bit 63 of Significand set); zero has Significand 0 (Exponent and Negative are then ignored).
struct TExtended {
  std::uint64_t Significand = 0;
  std::int32_t Exponent = 0;
  bool Negative = false;

  friend constexpr bool operator==(const TExtended&, const TExtended&) = default;
};

// The exact extended value of an integer (every 64-bit integer is exact in extended).
TExtended ExtendedFromInt(std::int64_t value) noexcept;

// a * b, rounded to extended (round to nearest, ties to even).
TExtended ExtendedMul(const TExtended& a, const TExtended& b) noexcept;

// a / b for an integer divisor b != 0, rounded to extended (round to nearest, ties to even).
TExtended ExtendedDivInt(const TExtended& a, std::int64_t b) noexcept;

// x rounded to the nearest integer, ties to even. |x| must be below 2^63.
std::int64_t ExtendedRoundToInt(const TExtended& x) noexcept;

// The ten bytes of the x87 memory format, little-endian (significand, then sign and exponent).
std::array<std::uint8_t, 10> ExtendedToBytes(const TExtended& x) noexcept;

// The nearest double, for display and tests.
double ExtendedToDouble(const TExtended& x) noexcept;

// 10^k for 0 <= k <= 27, all exact in extended.
TExtended ExtendedPowerOfTen(int k) noexcept;

}  // namespace karvelin
