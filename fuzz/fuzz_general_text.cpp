// The general number text of arbitrary extended values against the same steps done on the x87
// unit. Where the x87 steps cannot scale exactly (values below about 10^-9 or from 10^18 on,
// and exponents no x87 value has) the text must still be well formed and, inside the x87 range,
// read back to within the digits it shows.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "number_text.h"
#include "support/general_text_reference.h"

#if !defined(KARVELIN_HAVE_X87_REFERENCE)
#error "the general-text fuzzer needs the x87 reference (x86-64 with GCC or Clang)"
#endif

namespace {

using karvelin::TExtended;

[[noreturn]] void Fail(const TExtended& x, const std::string& text, const char* why) {
  std::fprintf(stderr, "%s: significand %016llx exponent %d negative %d text \"%s\"\n", why,
               static_cast<unsigned long long>(x.Significand), x.Exponent, x.Negative ? 1 : 0,
               text.c_str());
  std::abort();
}

// Digits, at most one separator before the exponent, at most 15 significant digits, no
// trailing zero in the fraction, an exponent without leading zeros.
void CheckForm(const TExtended& x, const std::string& text) {
  std::size_t at = text[0] == '-' ? 1 : 0;
  const std::size_t e = text.find('E');
  const std::string mantissa = text.substr(at, e == std::string::npos ? std::string::npos : e - at);
  int digits = 0;
  bool separator = false;
  for (char c : mantissa) {
    if (c == ',') {
      if (separator) Fail(x, text, "two separators");
      separator = true;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      Fail(x, text, "stray character");
    }
  }
  if (mantissa.empty() || digits == 0) Fail(x, text, "no digits");
  if (separator && (mantissa.back() == '0' || mantissa.back() == ',')) {
    Fail(x, text, "fraction ends in zero");
  }
  const std::size_t leadingZeros = mantissa.find_first_not_of("0,");
  const std::size_t significant =
      leadingZeros == std::string::npos
          ? 0
          : mantissa.size() - leadingZeros -
                (mantissa.find(',', leadingZeros) != std::string::npos ? 1 : 0);
  if (significant > 15 && (separator || e != std::string::npos)) Fail(x, text, "over 15 digits");
  if (e != std::string::npos) {
    std::size_t p = e + 1;
    if (p < text.size() && text[p] == '-') ++p;
    if (p >= text.size() || text[p] == '0' ||
        text.find_first_not_of("0123456789", p) != std::string::npos) {
      Fail(x, text, "bad exponent");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 13) return 0;
  TExtended x;
  std::memcpy(&x.Significand, data, 8);
  std::int32_t exponent = 0;
  std::memcpy(&exponent, data + 8, 4);
  x.Negative = (data[12] & 1) != 0;
  // Mostly exponents of the x87 range, now and then any 32-bit exponent at all.
  x.Exponent = (data[12] & 2) != 0 ? exponent : exponent % 16400;

  karvelin::SetDecimalSeparator(',');
  const std::string text = karvelin::FloatToGeneralText(x);
  if (text.empty() || text.size() > karvelin::kGeneralRoom) Fail(x, text, "length");
  if (x.Significand == 0) {
    if (text != "0") Fail(x, text, "zero");
    return 0;
  }
  CheckForm(x, text);

  const bool inX87Range =
      std::int64_t{x.Exponent} - std::countl_zero(x.Significand) > -16382 && x.Exponent < 16384;
  if (!inX87Range) return 0;
  const long double value = karvelin::test::ToLongDouble(x);
  const std::optional<std::string> expected = karvelin::test::ReferenceGeneralText(value, ',');
  if (expected) {
    if (text != *expected) Fail(x, text, ("x87 steps give \"" + *expected + "\"").c_str());
    return 0;
  }
  std::string readable = text;
  for (char& c : readable) {
    if (c == ',') c = '.';
  }
  const long double back = std::strtold(readable.c_str(), nullptr);
  if (std::fabs(back - value) > std::fabs(value) * 1e-14L) Fail(x, text, "reads back wrong");
  return 0;
}
