#pragma once

// Whether this machine can serve as the reference for the extended arithmetic: long double is
// the x87's 80-bit format and the unit computes with its full 64-bit significand (a runtime
// that sets it to 53 bits, as some do, would make the reference round like double).

#include <limits>

namespace karvelin::test {

inline bool X87HasExtendedPrecision() {
  if (std::numeric_limits<long double>::digits != 64) return false;
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-63L;  // the last bit of a 64-bit significand at 1
  const long double sum = one + tiny;
  return sum - one == tiny;
}

inline constexpr const char* kNoX87Reference =
    "no x87 with a 64-bit significand here: the arithmetic is checked against the recorded "
    "tables (test_arithmetic_tables) instead";

}  // namespace karvelin::test
