#pragma once

// The steps of the general number text done on the x87 unit, which runs at 64-bit precision,
// rounding to nearest even: the reference that the integer-only writer is held to. x86-64 with
// GCC or Clang only, where long double is the x87 format.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KARVELIN_HAVE_X87_REFERENCE 1

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "extended.h"

namespace karvelin::test {

inline long double ToLongDouble(const TExtended& x) {
  const std::array<std::uint8_t, 10> bytes = ExtendedToBytes(x);
  long double value = 0;
  std::memcpy(&value, bytes.data(), bytes.size());
  return value;
}

// The text of x, or nothing where the reference has no exact power of ten to scale with
// (10^(18 - E) beyond 10^27 or below 10^0: values under about 10^-9 or from 10^18 on) or x is
// not finite.
inline std::optional<std::string> ReferenceGeneralText(long double x, char separator) {
  static const std::array<long double, 28> powers = [] {
    std::array<long double, 28> p{};
    p[0] = 1;
    for (int k = 1; k < 28; ++k) p[k] = p[k - 1] * 10;
    return p;
  }();
  if (x == 0) return "0";
  if (!std::isfinite(x)) return std::nullopt;
  if (x < 0) {
    const std::optional<std::string> magnitude = ReferenceGeneralText(-x, separator);
    if (!magnitude) return std::nullopt;
    return "-" + *magnitude;
  }
  const int b = std::ilogb(x);
  int e = ((b * 19728) >> 16) + 1;
  if (18 - e < 0 || 18 - e > 27) return std::nullopt;
  long double w = std::rint(x * powers[18 - e]);
  if (w >= 1e18L) {
    w = std::rint(w / 10);
    ++e;
  }
  const auto digits18 = static_cast<std::uint64_t>(w);
  std::uint64_t first15 = digits18 / 1000;
  if ((digits18 / 100) % 10 >= 5 && ++first15 == 1000000000000000) {
    first15 = 100000000000000;
    ++e;
  }
  char d[24];
  const auto n0 = std::to_chars(d, d + sizeof d, first15).ptr - d;
  if (n0 != 15) return "<not 15 digits: " + std::string(d, n0) + ">";
  int n = 15;
  while (d[n - 1] == '0') --n;
  std::string text;
  if (e > 15 || e < -3) {
    text += d[0];
    if (n > 1) (text += separator).append(d + 1, n - 1);
    text += 'E';
    text += std::to_string(e - 1);
  } else if (e <= 0) {
    text = std::string("0") + separator + std::string(-e, '0') + std::string(d, n);
  } else {
    for (int i = 0; i < e; ++i) text += i < n ? d[i] : '0';
    if (n > e) (text += separator).append(d + e, n - e);
  }
  return text;
}

}  // namespace karvelin::test

#endif
