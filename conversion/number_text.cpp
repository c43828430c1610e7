#include "number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "extended_kernel.h"
#include "fifteen_digits.h"

namespace karvelin {
namespace {

constexpr std::int64_t kTenTo17 = 100'000'000'000'000'000;
constexpr std::int64_t kTenTo18 = 1'000'000'000'000'000'000;
constexpr std::int64_t kTenTo14 = 100'000'000'000'000;
constexpr std::int64_t kTenTo15 = 1'000'000'000'000'000;

// "0000" to "9999", four bytes each: integer texts are written four digits per look-up.
constexpr std::array<char, 4 * 10000> kDigitGroups = [] {
  std::array<char, 4 * 10000> groups{};
  for (int v = 0; v < 10000; ++v) {
    groups[4 * v] = static_cast<char>('0' + v / 1000);
    groups[4 * v + 1] = static_cast<char>('0' + v / 100 % 10);
    groups[4 * v + 2] = static_cast<char>('0' + v / 10 % 10);
    groups[4 * v + 3] = static_cast<char>('0' + v % 10);
  }
  return groups;
}();

// The four digits of 0 <= value < 10000, leading zeros included.
inline void WriteGroup(char* at, std::uint32_t value) noexcept {
  std::memcpy(at, kDigitGroups.data() + 4 * value, 4);
}

// The digits of 0 <= value < 10000 without leading zeros. The length comes from comparisons
// rather than a branch: normalized values of the usual ranges vary in length from pixel to pixel,
// which a branch would guess wrong a third of the time. Always writes four bytes; those past
// the text are scratch, taken from the next group in the table (the last group has length 4).
inline char* WriteLeadingGroup(char* at, std::uint32_t value) noexcept {
  const std::uint32_t length = 1 + (value >= 10) + (value >= 100) + (value >= 1000);
  std::memcpy(at, kDigitGroups.data() + 4 * value + 4 - length, 4);
  return at + length;
}

// The decimal digits of a 32-bit value in groups of four. Colour values have 8 digits far more
// often than not: two groups, whose divisions do not wait on each other.
inline char* WriteUnsigned(char* at, std::uint32_t value) noexcept {
  if (value < 10'000) return WriteLeadingGroup(at, value);
  if (value < 100'000'000) {
    at = WriteLeadingGroup(at, value / 10'000);
    WriteGroup(at, value % 10'000);
    return at + 4;
  }
  const std::uint32_t low = value % 100'000'000;
  at = WriteLeadingGroup(at, value / 100'000'000);  // 1 to 42
  WriteGroup(at, low / 10'000);
  WriteGroup(at + 4, low % 10'000);
  return at + 8;
}

// 32 bits hold every integer text of a pixel.
inline char* WriteSigned(char* at, std::int32_t value) noexcept {
  if (value < 0) {
    *at++ = '-';
    return WriteUnsigned(at, 0u - static_cast<std::uint32_t>(value));
  }
  return WriteUnsigned(at, static_cast<std::uint32_t>(value));
}

// The exponent of a general text: 64 bits, at most 20 characters.
char* WriteExponent(char* at, std::int64_t value) noexcept {
  return std::to_chars(at, at + 24, value).ptr;
}

// The 15 digits of 10^14 <= value < 10^15: three, then three groups of four. Writes 16 bytes.
// Only the portable WriteLayout below uses it.
[[maybe_unused]] inline void WriteFifteenDigits(char* at, std::uint64_t value) noexcept {
  const auto high = static_cast<std::uint32_t>(value / 100'000'000);  // 7 digits
  const auto low = static_cast<std::uint32_t>(value % 100'000'000);   // 8 digits
  // The first group's leading zero is skipped; its fourth byte is overwritten by the next one.
  std::memcpy(at, kDigitGroups.data() + 4 * (high / 10'000) + 1, 4);
  WriteGroup(at + 3, high % 10'000);
  WriteGroup(at + 7, low / 10'000);
  WriteGroup(at + 11, low % 10'000);
}

// "00" to "FF": hexadecimal texts are written a byte per look-up.
constexpr std::array<char, 2 * 256> kHexPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 2 * 256> pairs{};
  for (int v = 0; v < 256; ++v) {
    pairs[2 * v] = digits[v >> 4];
    pairs[2 * v + 1] = digits[v & 0xF];
  }
  return pairs;
}();

// Upper-case hexadecimal of the value read as unsigned, at least six digits.
inline char* WriteHexDigits(char* at, std::uint32_t value) noexcept {
  if (value <= 0xFFFFFF) {  // every HTML value
    std::memcpy(at, kHexPairs.data() + 2 * (value >> 16), 2);
    std::memcpy(at + 2, kHexPairs.data() + 2 * ((value >> 8) & 0xFF), 2);
    std::memcpy(at + 4, kHexPairs.data() + 2 * (value & 0xFF), 2);
    return at + 6;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int digits = (32 - std::countl_zero(value) + 3) / 4;
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return at + digits;
}

#if defined(__SIZEOF_INT128__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

// The 15 digits of 10^14 <= value < 10^15 held in a register, the first digit in the lowest
// byte and byte 15 zero: the layout below then shifts and merges them instead of copying bytes
// through memory, where 16-byte loads of digits just stored 4 bytes at a time would wait for
// the stores to drain.
using TDigitWord = unsigned __int128;

inline std::uint32_t GroupWord(std::uint32_t value) noexcept {
  std::uint32_t word;
  std::memcpy(&word, kDigitGroups.data() + 4 * value, 4);
  return word;
}

inline TDigitWord FifteenDigitWord(std::uint64_t value) noexcept {
  const auto high = static_cast<std::uint32_t>(value / 100'000'000);  // 7 digits
  const auto low = static_cast<std::uint32_t>(value % 100'000'000);   // 8 digits
  const std::uint32_t g0 = GroupWord(high / 10'000);  // "0ddd": its leading zero is dropped
  const std::uint32_t g1 = GroupWord(high % 10'000);
  const std::uint32_t g2 = GroupWord(low / 10'000);
  const std::uint32_t g3 = GroupWord(low % 10'000);
  const std::uint64_t first = (g0 >> 8) | (std::uint64_t{g1} << 24) | (std::uint64_t{g2} << 56);
  const std::uint64_t second = (g2 >> 8) | (std::uint64_t{g3} << 24);
  return first | (TDigitWord{second} << 64);
}

// The same word by arithmetic alone, without the table: random values would take its four
// look-ups from all over 40 KB, more than the first-level cache holds.
inline TDigitWord FifteenDigitWordArithmetic(std::uint64_t value) noexcept {
  std::array<char, sizeof(TDigitWord)> bytes;
  digits::TFifteenDigits(value).Store(bytes.data());
  TDigitWord word;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// The digits up to the last one that is not zero (the first never is).
inline std::int64_t SignificantDigits(TDigitWord digits) noexcept {
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  const std::uint64_t low = static_cast<std::uint64_t>(digits) ^ kZeros;
  const std::uint64_t high = static_cast<std::uint64_t>(digits >> 64) ^ (kZeros >> 8);
  const int lastBit = high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(low);
  return lastBit / 8 + 1;
}

// The first `split` digits (1 to 15), the separator, then the rest, in 16 bytes.
inline TDigitWord SplitDigits(TDigitWord digits, std::int64_t split, char separator) noexcept {
  const TDigitWord below = (TDigitWord{1} << (8 * split)) - 1;
  return (digits & below) | (TDigitWord{static_cast<unsigned char>(separator)} << (8 * split)) |
         ((digits & ~below) << 8);
}

inline void StoreWord(char* at, TDigitWord word) noexcept {
  std::memcpy(at, &word, sizeof word);
}

// Lays out the 15 digits of `leading` for the decimal exponent: plain notation from 0.0001 on
// and below 10^15, exponent notation otherwise, trailing zeros dropped. Stores 16 bytes at a
// time; the caller's room holds what lies past the text.
char* WriteLayoutWord(char* at, TDigitWord digits, std::int64_t decimalExponent,
                      char separator) noexcept {
  const std::int64_t count = SignificantDigits(digits);
  if (decimalExponent > 15 || decimalExponent < -3) {
    StoreWord(at, SplitDigits(digits, 1, separator));
    at += count > 1 ? count + 1 : 1;
    *at++ = 'E';
    return WriteExponent(at, decimalExponent - 1);
  }
  if (decimalExponent <= 0) {
    at[0] = '0';
    at[1] = separator;
    std::memcpy(at + 2, "000", 3);
    at += 2 - decimalExponent;
    StoreWord(at, digits);
    return at + count;
  }
  // The first E digits, zeros included where the digits ran out; the separator stands after
  // them only when digits follow.
  StoreWord(at, SplitDigits(digits, decimalExponent, separator));
  return at + (count > decimalExponent ? count + 1 : decimalExponent);
}

char* WriteLayout(char* at, std::uint64_t leading, std::int64_t decimalExponent,
                  char separator) noexcept {
  return WriteLayoutWord(at, FifteenDigitWord(leading), decimalExponent, separator);
}

// The layout of the direct path.
inline char* WriteLayoutDirect(char* at, std::uint64_t leading, std::int64_t decimalExponent,
                               char separator) noexcept {
  return WriteLayoutWord(at, FifteenDigitWordArithmetic(leading), decimalExponent, separator);
}

#else

char* WriteLayout(char* at, std::uint64_t leading, std::int64_t decimalExponent,
                  char separator) noexcept {
  // 15 digits, then room for the fixed 16-byte copies below.
  std::array<char, 32> digits{};
  WriteFifteenDigits(digits.data(), leading);
  std::int64_t count = 15;
  while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0') --count;
  const char* d = digits.data();

  // The copies move 16 bytes whatever the count and then advance by the count: the caller's
  // buffer has room for that overshoot, and the digits past the count are zeros.
  if (decimalExponent > 15 || decimalExponent < -3) {
    *at++ = d[0];
    if (count > 1) {
      *at++ = separator;
      std::memcpy(at, d + 1, 16);
      at += count - 1;
    }
    *at++ = 'E';
    return WriteExponent(at, decimalExponent - 1);
  }
  if (decimalExponent <= 0) {
    *at++ = '0';
    *at++ = separator;
    std::memcpy(at, "000", 3);
    at += -decimalExponent;
    std::memcpy(at, d, 16);
    return at + count;
  }
  // The first E digits, zeros included where the digits ran out.
  std::memcpy(at, d, 16);
  at += decimalExponent;
  if (count > decimalExponent) {
    *at++ = separator;
    std::memcpy(at, d + decimalExponent, 16);
    at += count - decimalExponent;
  }
  return at;
}

inline char* WriteLayoutDirect(char* at, std::uint64_t leading, std::int64_t decimalExponent,
                               char separator) noexcept {
  return WriteLayout(at, leading, decimalExponent, separator);
}

#endif

// A power of ten as a normalised significand and an exponent too wide for TExtended, so
// that scaling values far outside the x87 range cannot overflow.
struct TWidePower {
  std::uint64_t Significand;
  std::int64_t Exponent;
};

// a · b rounded to extended, with the exponents added in 64 bits.
TWidePower MultiplyPowers(TWidePower a, TWidePower b) noexcept {
  const TExtended product =
      kernel::RoundWide(kernel::MultiplyWide(a.Significand, b.Significand), -126, false);
  return {product.Significand, a.Exponent + b.Exponent + product.Exponent};
}

// base^count · result by repeated squaring; every product rounds once.
TWidePower RaisePower(TWidePower base, std::uint64_t count, TWidePower result) noexcept {
  while (count != 0) {
    if (count & 1) result = MultiplyPowers(result, base);
    count >>= 1;
    if (count != 0) base = MultiplyPowers(base, base);
  }
  return result;
}

TWidePower Widen(const TExtended& x) noexcept {
  return {x.Significand, x.Exponent};
}

// 10^k. Exact for 0 <= k <= 27, which covers every normalized value. Outside that span, where
// only values that no pixel yields arrive, the power is built from correctly rounded pieces;
// each rounding and squaring costs a little of the 64 bits (some 8 bits at the ends of the
// x87 range), still far below the 15 digits shown.
TWidePower PowerOfTen(std::int64_t k) noexcept {
  if (k >= 0 && k <= 27) return Widen(kernel::kPowersOfTen[static_cast<std::size_t>(k)]);
  if (k > 27) {
    return RaisePower(Widen(kernel::kPowersOfTen[27]), static_cast<std::uint64_t>(k / 27),
                      Widen(kernel::kPowersOfTen[static_cast<std::size_t>(k % 27)]));
  }
  // 10^-m = (10^-18)^(m / 18) · 10^-(m % 18), each factor the correctly rounded quotient.
  const auto m = static_cast<std::uint64_t>(-k);
  std::int64_t tenTo = 1;
  for (std::uint64_t i = 0; i < m % 18; ++i) tenTo *= 10;
  return RaisePower(Widen(ExtendedDivInt(ExtendedFromInt(1), kTenTo18)), m / 18,
                    Widen(ExtendedDivInt(ExtendedFromInt(1), tenTo)));
}

// The number of digits before the decimal point, give or take one: floor(b · log10(2)) + 1.
// Within the x87 exponent range it is 19728 / 65536 for log10(2) (the shift floors negative
// values too), which the digits depend on; beyond it, where that fraction drifts too far, a
// finer one. |b| < 2^32, so neither product leaves 64 bits.
std::int64_t DecimalExponentEstimate(std::int64_t b) noexcept {
  if (b >= -65536 && b <= 65536) return ((b * 19728) >> 16) + 1;
  return ((b * 1292913986) >> 32) + 1;
}

// The text from the 18-digit intermediate 10^17 <= w < 2^62 and the decimal exponent E with
// x ≈ 0.w · 10^E (one more when w has 19 digits).
char* WriteIntermediate(char* at, std::int64_t w, std::int64_t decimalExponent,
                        char separator) noexcept {
  // Both steps below go one way or the other at random from value to value, so they select
  // rather than branch.
  {
    // w >= 10^18: w / 10 rounded to extended, then to an integer. w < 2^62, so the quotient
    // keeps at least four fraction bits in its 64 and the first rounding moves it by 1/32 at
    // most: with fractions in tenths it can neither make nor break a tie at one half, and
    // rounding the exact quotient once gives the same integer.
    const std::int64_t quotient = w / 10;
    const std::int64_t remainder = w % 10;
    const std::int64_t tenth =
        quotient + ((remainder > 5) | ((remainder == 5) & ((quotient & 1) != 0)));
    const bool tooLong = w >= kTenTo18;
    w = tooLong ? tenth : w;
    decimalExponent += tooLong;
  }
  // The 16th digit rounds the first 15 half-up; 999…9 carries into a new first digit: "1" and
  // one place more.
  std::int64_t leading = w / 1000 + ((w / 100) % 10 >= 5);
  const bool carried = leading == kTenTo15;
  leading = carried ? kTenTo14 : leading;
  decimalExponent += carried;
  return WriteLayout(at, static_cast<std::uint64_t>(leading), decimalExponent, separator);
}

// General text of x with at most 15 significant digits. The digits come from an 18-digit
// integer whose 16th digit rounds the first 15 half-up; this double rounding now and then
// gives a last digit other than rounding x itself would, and the texts must keep it.
char* WriteGeneralText(char* at, const TExtended& x, char separator) noexcept {
  if (x.Significand == 0) {
    *at++ = '0';
    return at;
  }
  if (x.Negative) *at++ = '-';

  const int lead = std::countl_zero(x.Significand);
  const std::uint64_t significand = x.Significand << lead;
  const std::int64_t binaryExponent = std::int64_t{x.Exponent} - lead;
  std::int64_t decimalExponent = DecimalExponentEstimate(binaryExponent);

  // For every value the x87 format can hold, the estimate puts w into [10^17, 2 · 10^18) at
  // the first try. Values with wider exponents may need the estimate moved by one.
  std::int64_t w = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TWidePower power = PowerOfTen(18 - decimalExponent);
    const TExtended scaled = kernel::RoundWide(kernel::MultiplyWide(significand, power.Significand),
                                               binaryExponent - 63 + power.Exponent - 63, false);
    if (scaled.Exponent >= 62) {  // w >= 2^62 > 2 · 10^18
      ++decimalExponent;
      continue;
    }
    w = kernel::RoundToInteger(scaled);
    if (w < kTenTo17) {
      --decimalExponent;
      continue;
    }
    break;
  }
  w = std::max(w, kTenTo17);  // unreachable, but keeps 18 digits whatever happened above
  return WriteIntermediate(at, w, decimalExponent, separator);
}

// WriteGeneralText's steps for a normalised positive x whose power of ten is exact, every cut at
// a known place: the product of two 64-bit significands has 127 or 128 bits, of which the top 64
// are kept, and the estimate leaves 2 to 8 fraction bits in them. Answers nullptr where the
// estimate misses (the caller then takes the general steps), which no normalized value of a
// plain colour does.
char* WriteGeneralExactPower(char* at, const TExtended& x, char separator) noexcept {
  using kernel::kTopBit;
  using kernel::RoundByRest;
  std::int64_t decimalExponent = ((std::int64_t{x.Exponent} * 19728) >> 16) + 1;
  const std::int64_t power = 18 - decimalExponent;
  if (power < 0 || power > 27) return nullptr;
  const TExtended& ten = kernel::kPowersOfTen[static_cast<std::size_t>(power)];
  const kernel::TWide product = kernel::MultiplyWide(x.Significand, ten.Significand);
  const std::uint64_t top = product.High >> 63;
  std::uint64_t scaled =
      top != 0 ? RoundByRest(product.High, product.Low)
               : RoundByRest((product.High << 1) | (product.Low >> 63), product.Low << 1);
  const bool carried = scaled == 0;
  scaled = carried ? kTopBit : scaled;
  const std::int64_t exponent = std::int64_t{x.Exponent} + ten.Exponent +
                                static_cast<std::int64_t>(top) + static_cast<std::int64_t>(carried);
  // The general steps retry from 2^62 on and below 10^17.
  const std::int64_t fractionBits = 63 - exponent;
  if (fractionBits < 2 || fractionBits > 63) return nullptr;
  const int cut = static_cast<int>(fractionBits);
  std::uint64_t w = RoundByRest(scaled >> cut, scaled << (64 - cut));
  if (w < static_cast<std::uint64_t>(kTenTo17)) return nullptr;
  // From here as WriteIntermediate, in unsigned arithmetic: w >= 10^18 takes w / 10 rounded to
  // nearest, ties to even, and the 16th digit rounds the first 15 half-up.
  const std::uint64_t quotient = w / 10;
  const std::uint64_t remainder = w - 10 * quotient;
  const std::uint64_t tenth =
      quotient + ((remainder > 5) | ((remainder == 5) & ((quotient & 1) != 0)));
  const bool tooLong = w >= static_cast<std::uint64_t>(kTenTo18);
  w = tooLong ? tenth : w;
  decimalExponent += tooLong;
  std::uint64_t leading = (w + 500) / 1000;
  const bool overflowed = leading == static_cast<std::uint64_t>(kTenTo15);
  leading = overflowed ? static_cast<std::uint64_t>(kTenTo14) : leading;
  decimalExponent += overflowed;
  return WriteLayoutDirect(at, leading, decimalExponent, separator);
}

}  // namespace

char* WriteGeneralDirect(TTextRoom<kGeneralRoom> out, const TExtended& x, char separator) noexcept {
  if (!x.Negative && (x.Significand >> 63) != 0) {
    if (char* end = WriteGeneralExactPower(out.data(), x, separator)) return end;
  }
  return WriteGeneralText(out.data(), x, separator);
}

char* WriteDecimal(TTextRoom<kDecimalRoom> out, std::int32_t value) noexcept {
  return WriteSigned(out.data(), value);
}

char* WriteHex(TTextRoom<kHexRoom> out, std::uint32_t value) noexcept {
  return WriteHexDigits(out.data(), value);
}

char* WriteGeneral(TTextRoom<kGeneralRoom> out, const TExtended& x, char separator) noexcept {
  return WriteGeneralText(out.data(), x, separator);
}

std::string FloatToGeneralText(const TExtended& x) {
  std::array<char, kGeneralRoom> buffer;
  char* end = WriteGeneral(buffer, x, DecimalSeparator());
  return std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

}  // namespace karvelin
