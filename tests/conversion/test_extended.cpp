/*
 * Tests the TExtended arithmetic: its 10-byte memory form, rounded multiplication, division by an
 * integer, rounding to an integer and conversion to double, plus the two wide-product kernels. The
 * cases write a value as {Significand, Exponent, Negative}, meaning Significand · 2^(Exponent −
 * 63). On x86-64 with GCC or Clang, random operands are also checked bit for bit against long
 * double arithmetic. There, ExtendedToBytes is the bridge to the hardware format.
 */
#include "extended.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "extended_kernel.h"
#include "pixel_form.h"

namespace karvelin {
namespace {

using TBytes = std::array<std::uint8_t, 10>;

// The top significand bit; {kTop, 0} is 1 and {kTop, -1} is 0.5.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

TEST(ExtendedTest, NormScaleIsTheNearestReciprocalOfWhite) {
  EXPECT_EQ(ExtendedToBytes(NormScale),
            (TBytes{0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0xE7, 0x3F}));
  // 16777215 · (2^-24 + 2^-48 + 2^-72) = 1 - 2^-72, which rounds to exactly 1.
  EXPECT_EQ(ExtendedMul(ExtendedFromInt(16777215), NormScale), ExtendedFromInt(1));
}

// The bytes follow the x87 layout: eight little-endian significand bytes, then a 15-bit exponent
// biased by 16383 with the sign in the top bit. So 1 has exponent field 0x3FFF. {kTop, 16384}
// lands on the all-ones field 0x7FFF, the infinity pattern.
TEST(ExtendedTest, BytesOfTheMemoryFormat) {
  struct TCase {
    TExtended Value;
    TBytes Bytes;
  };
  const TCase cases[] = {
      {ExtendedFromInt(0), {}},
      {ExtendedFromInt(1), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {ExtendedFromInt(-2), {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {ExtendedFromInt(std::numeric_limits<std::int64_t>::min()),
       {0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0xC0}},
      // 10^27 = 0xCECB8F27F4200F3A · 2^26, the largest power of ten that is exact.
      {ExtendedPowerOfTen(27), {0x3A, 0x0F, 0x20, 0xF4, 0x27, 0x8F, 0xCB, 0xCE, 0x58, 0x40}},
      {ExtendedPowerOfTen(0), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      // Exponent field 0: 2^-16383 is the denormal 0x4000… and 2^-16446 rounds to zero.
      {TExtended{kTop, -16383, false}, {0, 0, 0, 0, 0, 0, 0, 0x40, 0x00, 0x00}},
      {TExtended{kTop, -16446, false}, {}},
      {TExtended{kTop, 16384, false}, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
  };
  // On failure the message shows significand and exponent, since a TExtended has no printer.
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtendedToBytes(c.Value), c.Bytes) << c.Value.Significand << " " << c.Value.Exponent;
  }
}

// Products are cut from 128 bits to 64, and the signs combine by exclusive or: false times true
// gives true in the second case. A zero factor yields ExtendedFromInt(0) whatever the sign of the
// other one.
TEST(ExtendedTest, MultiplicationRoundsToNearestEven) {
  struct TCase {
    TExtended A, B, Product;
  };
  const TCase cases[] = {
      // 3 · 2^62 · (2^63 + 1): the cut-off half is a tie, the kept part odd, so it rounds up.
      {{0xC000000000000000, 0, false},
       {0x8000000000000001, 0, false},
       {0xC000000000000002, 0, false}},
      // 3 · 2^62 · (2^63 + 3): a tie again, the kept part even, so it stays.
      {{0xC000000000000000, 0, false},
       {0x8000000000000003, 0, true},
       {0xC000000000000004, 0, true}},
      // (2 - 2^-62) · (1 + 2^-63) = 2 - 2^-125: rounding up carries into a new top bit.
      {{0xFFFFFFFFFFFFFFFE, 0, false}, {0x8000000000000001, 0, false}, {kTop, 1, false}},
      // (2^64 - 1)^2 = 2^128 - 2^65 + 1: the cut-off 1 is below half.
      {{0xFFFFFFFFFFFFFFFF, 63, true},
       {0xFFFFFFFFFFFFFFFF, 63, true},
       {0xFFFFFFFFFFFFFFFE, 127, false}},
      {ExtendedFromInt(-3), ExtendedFromInt(0), ExtendedFromInt(0)},
      // Operands that were not normalised still give a normalised product: 2^-63 · 2^-63.
      {{1, 0, false}, {1, 0, false}, {kTop, -126, false}},
  };
  // The cases write products normalised, with the top bit set, and expect exactly that form.
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtendedMul(c.A, c.B), c.Product) << c.A.Significand << " * " << c.B.Significand;
  }
}

// An odd quotient of 65 bits times any divisor exceeds 64 bits, so an integer divisor never
// makes a tie; the cases probe the bits around the rounding point instead.
TEST(ExtendedTest, DivisionByAnIntegerRoundsToNearest) {
  // A negative divisor flips the sign. Dividing 1 by −2^63 gives −2^-63, which is {kTop, -63,
  // true}, as the case with the int64 minimum shows.
  struct TCase {
    TExtended A;
    std::int64_t B;
    TExtended Quotient;
  };
  const TCase cases[] = {
      {ExtendedFromInt(1), 3, {0xAAAAAAAAAAAAAAAB, -2, false}},
      {ExtendedFromInt(2), -3, {0xAAAAAAAAAAAAAAAB, -1, true}},
      {ExtendedFromInt(1), 10, {0xCCCCCCCCCCCCCCCD, -4, false}},
      {ExtendedFromInt(10), 10, ExtendedFromInt(1)},
      {ExtendedFromInt(-7), 2, {0xE000000000000000, 1, true}},
      {ExtendedFromInt(1), std::numeric_limits<std::int64_t>::min(), {kTop, -63, true}},
      // (2^64 - 1) / 2^1: exact, no rounding although every bit is set.
      {{0xFFFFFFFFFFFFFFFF, 63, false}, 2, {0xFFFFFFFFFFFFFFFF, 62, false}},
      // (2^64 - 1) / 3 = 0x5555555555555555 exactly.
      {{0xFFFFFFFFFFFFFFFF, 63, false}, 3, {0xAAAAAAAAAAAAAAAA, 62, false}},
      // (2^64 - 1) / 6 = 0x2AAAAAAAAAAAAAAA.8, which 64 bits still hold.
      {{0xFFFFFFFFFFFFFFFF, 63, false}, 6, {0xAAAAAAAAAAAAAAAA, 61, false}},
      // (2^64 - 3) / 6 = 0x2AAAAAAAAAAAAAAA.8 - 1/3: the last kept bit rounds up to …A9.
      {{0xFFFFFFFFFFFFFFFD, 63, false}, 6, {0xAAAAAAAAAAAAAAA9, 61, false}},
      {ExtendedFromInt(0), 7, ExtendedFromInt(0)},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtendedDivInt(c.A, c.B), c.Quotient) << c.A.Significand << " / " << c.B;
  }
}

// Ties go to the even integer, including near 2^63. {0xFFFFFFFFFFFFFFFF, 62, true} is −(2^63 −
// 0.5), whose even neighbour −2^63 is the int64 minimum. A positive 2^63 clamps to the int64
// maximum.
TEST(ExtendedTest, RoundingToAnIntegerBreaksTiesToEven) {
  struct TCase {
    TExtended X;
    std::int64_t Rounded;
  };
  const TCase cases[] = {
      {{kTop, -1, false}, 0},                                          // 0.5
      {{0xC000000000000000, -1, false}, 1},                            // 0.75
      {{kTop, -2, true}, 0},                                           // -0.25
      {{0xC000000000000000, 0, false}, 2},                             // 1.5
      {{0xA000000000000000, 1, false}, 2},                             // 2.5
      {{0xA000000000000000, 1, true}, -2},                             // -2.5
      {{0xE000000000000000, 1, true}, -4},                             // -3.5
      {{0x8000000000000001, 0, false}, 1},                             // 1 + 2^-63
      {{0xFFFFFFFFFFFFFFFF, 0, false}, 2},                             // 2 - 2^-63
      {{0xFFFFFFFFFFFFFFFE, 61, false}, std::int64_t{1} << 62},        // 2^62 - 0.5
      {{0xFFFFFFFFFFFFFFFA, 61, false}, (std::int64_t{1} << 62) - 2},  // 2^62 - 1.5
      {{0xFFFFFFFFFFFFFFFF, 61, false}, std::int64_t{1} << 62},        // 2^62 - 0.25
      {{0xFFFFFFFFFFFFFFFD, 62, true}, std::numeric_limits<std::int64_t>::min() + 2},
      {{0xFFFFFFFFFFFFFFFF, 62, true}, std::numeric_limits<std::int64_t>::min()},  // -(2^63 - 0.5)
      {{kTop, 63, true}, std::numeric_limits<std::int64_t>::min()},   // beyond the contract
      {{kTop, 63, false}, std::numeric_limits<std::int64_t>::max()},  // saturates
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtendedRoundToInt(c.X), c.Rounded) << c.X.Significand << " " << c.X.Exponent;
  }
}

// The double result rounds the 64-bit significand to 53 bits. For NormScale, 2^-24 + 2^-48 + 2^-72
// keeps only the first two terms.
TEST(ExtendedTest, ConversionToDouble) {
  EXPECT_EQ(ExtendedToDouble(NormScale), 5.9604648328104515e-08);
  EXPECT_EQ(ExtendedToDouble(ExtendedFromInt(-12345)), -12345.0);
  EXPECT_EQ(ExtendedToDouble(ExtendedPowerOfTen(22)), 1e22);
}

// The multiplication the compiler offers and the one made of 32-bit pieces give the same bits.
TEST(ExtendedTest, NativeAndPortableWideProductsAgree) {
  // A fixed seed keeps the million cases the same on every run.
  std::mt19937_64 random(128);
  const std::uint64_t edges[] = {0, 1, 0xFFFFFFFF, 0x100000000, kTop, ~std::uint64_t{0}};
  for (int i = 0; i < 1'000'000; ++i) {
    // The first 36 iterations pair each of the six edges with each, i/6 and i%6. Later operands
    // are shifted right by a random amount so that every bit width occurs.
    const std::uint64_t a = i < 36 ? edges[i / 6] : random() >> (random() % 64);
    const std::uint64_t b = i < 36 ? edges[i % 6] : random() >> (random() % 64);
    ASSERT_EQ(kernel::MultiplyWide(a, b), kernel::MultiplyWidePortable(a, b)) << a << " * " << b;
    // Only the low 32 bits of b feed the narrow product.
    const auto narrow = static_cast<std::uint32_t>(b);
    ASSERT_EQ(kernel::MultiplyNarrow(a, narrow), kernel::MultiplyNarrowPortable(a, narrow))
        << a << " * " << narrow;
  }
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
  EXPECT_EQ(kernel::MultiplyWide(~std::uint64_t{0}, ~std::uint64_t{0}),
            (kernel::TWide{0xFFFFFFFFFFFFFFFE, 1}));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Copies the ten bytes into the 80-bit long double of this platform. Starting from 0 leaves its
// padding bytes zero.
long double ToLongDouble(const TExtended& x) {
  const TBytes bytes = ExtendedToBytes(x);
  long double value = 0;
  std::memcpy(&value, bytes.data(), bytes.size());
  return value;
}

// The x87 unit itself, at its default 64-bit precision with rounding to nearest, decides.
TEST(ExtendedTest, AgreesWithTheX87Unit) {
  std::mt19937_64 random(20240611);
  // Significands at the edges of the normalised range, plus repeating patterns that tend to make
  // ties or long carries.
  const std::uint64_t specials[] = {kTop,
                                    kTop + 1,
                                    ~std::uint64_t{0},
                                    ~std::uint64_t{0} - 1,
                                    0xC000000000000000,
                                    0xAAAAAAAAAAAAAAAB};
  // One pick in eight takes a special; otherwise the top bit is forced so the significand is
  // normalised.
  auto randomSignificand = [&] {
    const std::uint64_t pick = random();
    if (pick % 8 == 0) return specials[(pick >> 8) % std::size(specials)];
    return random() | kTop;
  };
  // Exponents from −100 to 99 keep products and quotients far from overflow and denormals, where
  // the two sides could differ for reasons beyond rounding.
  auto randomValue = [&] {
    return TExtended{randomSignificand(), static_cast<std::int32_t>(random() % 200) - 100,
                     (random() & 1) != 0};
  };
  constexpr int kCount = 200000;
  for (int i = 0; i < kCount; ++i) {
    const TExtended a = randomValue();
    const TExtended b = randomValue();
    // The hardware product, rounded once at 64-bit precision, is the expected value.
    const long double product = ToLongDouble(a) * ToLongDouble(b);
    ASSERT_EQ(ToLongDouble(ExtendedMul(a, b)), product) << a.Significand << " * " << b.Significand;

    // Divisors of every width, 1 to 64 bits.
    const int width = 1 + static_cast<int>(random() % 63);
    // The shift leaves at most width bits, and the final OR makes the divisor odd. It can
    // therefore never be zero.
    std::int64_t divisor = static_cast<std::int64_t>(random() >> (64 - width)) | 1;
    if (random() & 1) divisor = -divisor;
    // Converting an int64 to long double is exact because the significand has 64 bits, so only the
    // division rounds.
    const long double quotient = ToLongDouble(a) / static_cast<long double>(divisor);
    ASSERT_EQ(ToLongDouble(ExtendedDivInt(a, divisor)), quotient)
        << a.Significand << " / " << divisor;

    // With exponents from −2 to 61 the magnitude stays below 2^62, inside int64. The low end adds
    // values under 1 that round to 0 or ±1.
    const TExtended near{a.Significand, static_cast<std::int32_t>(random() % 64) - 2, a.Negative};
    // llrint rounds in the current mode, by default to nearest with ties to even, the rule
    // ExtendedRoundToInt must match.
    ASSERT_EQ(ExtendedRoundToInt(near), std::llrint(ToLongDouble(near))) << near.Significand;
  }
}

#endif

}  // namespace
}  // namespace karvelin
