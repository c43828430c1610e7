// The extended arithmetic and the normalized texts, checked against results recorded on x86-64,
// where the x87 unit confirms them (test_extended, test_pixel_form). On a machine without that
// reference (64-bit ARM, a runtime at 53-bit precision) these tables are what shows the
// arithmetic exact. The inputs come from splitmix64, so every standard library draws the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extended.h"
#include "pixel_form.h"
#include "support/x87.h"

namespace karvelin {
namespace {

class TSplitMix64 {
 public:
  explicit TSplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// FNV-1a over everything the arithmetic gave, in order.
class TDigest {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) hash_ = (hash_ ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
  }
  void Add(const TExtended& x) {
    const auto bytes = ExtendedToBytes(x);
    Add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void Add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) Add(std::string(1, static_cast<char>(v >> (8 * i))));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

struct TPixelCase {
  TColor Color;
  std::int16_t Range;
};

TPixelCase NextPixel(TSplitMix64& random) {
  const std::uint64_t r = random.Next();
  // One in sixteen colours beyond the 24 bits of a pixel, as a TColor may hold.
  const auto color = static_cast<TColor>(r % 16 == 0 ? (r >> 8) & 0x7FFFFFFF : (r >> 8) & 0xFFFFFF);
  const auto range = static_cast<std::int16_t>(r % 4 == 0 ? 255 : 1 + (r >> 40) % 32767);
  return {color, range};
}

class ArithmeticTables : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator(','); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

// Says once on every target whether the x87 cross-checks ran here or the tables stand alone.
TEST(ArithmeticTablesReference, X87CrossChecksRunHere) {
  if (!test::X87HasExtendedPrecision()) GTEST_SKIP() << test::kNoX87Reference;
}

// The first recorded pixels, readable: colour, range, rounded text, fraction text.
TEST_F(ArithmeticTables, FirstNormalizedTexts) {
  struct TRow {
    TColor Color;
    std::int16_t Range;
    const char* Rounded;
    const char* Fraction;
  };
  const TRow rows[] = {
      {7654539, 255, "116", "116,342756828234"},      {8746670, 23323, "12159", "12159,2638831892"},
      {11393385, 21020, "14275", "14274,6548041496"}, {2144981, 18064, "2309", "2309,49754080162"},
      {11896965, 21034, "14916", "14915,512605042"},  {1905739, 16304, "1852", "1851,9860808841"},
      {9870047, 21862, "12861", "12861,4294752735"},  {6983365, 1840, "766", "765,8834675481"},
      {1573039927, 255, "23909", "23908,9253720001"}, {2699996, 32620, "5250", "5249,61201963496"},
      {16098715, 255, "245", "244,687352757892"},     {340711664, 255, "5179", "5178,53972307084"},
  };
  TSplitMix64 random(20261216);
  TConvertOptions rounded;
  rounded.Form = pfNormalized;
  rounded.Separator = "";
  TConvertOptions fraction = rounded;
  fraction.RoundValues = false;
  for (const TRow& row : rows) {
    const TPixelCase c = NextPixel(random);
    ASSERT_EQ(c.Color, row.Color);
    ASSERT_EQ(c.Range, row.Range);
    rounded.Range = fraction.Range = c.Range;
    EXPECT_EQ(FormatPixel(c.Color, rounded), row.Rounded) << c.Color << " range " << c.Range;
    EXPECT_EQ(FormatPixel(c.Color, fraction), row.Fraction) << c.Color << " range " << c.Range;
  }
}

// Normalized values and both texts of 200000 pixels.
TEST_F(ArithmeticTables, NormalizedPixelsDigest) {
  TSplitMix64 random(20261216);
  TConvertOptions rounded;
  rounded.Form = pfNormalized;
  rounded.Separator = "";
  TConvertOptions fraction = rounded;
  fraction.RoundValues = false;
  TDigest digest;
  for (int i = 0; i < 200000; ++i) {
    const TPixelCase c = NextPixel(random);
    rounded.Range = fraction.Range = c.Range;
    digest.Add(NormalizedValue(c.Color, c.Range));
    digest.Add(FormatPixel(c.Color, rounded));
    digest.Add(FormatPixel(c.Color, fraction));
  }
  EXPECT_EQ(digest.Value(), 17592911361162502426ull);
}

// Products, quotients by integers of every width and roundings of 200000 random operands.
TEST(ArithmeticTablesExtended, OperationsDigest) {
  TSplitMix64 random(5991678);
  auto value = [&] {
    const std::uint64_t significand = random.Next() | std::uint64_t{1} << 63;
    const std::uint64_t r = random.Next();
    return TExtended{significand, static_cast<std::int32_t>(r % 200) - 100, (r >> 8 & 1) != 0};
  };
  TDigest digest;
  for (int i = 0; i < 200000; ++i) {
    const TExtended a = value(), b = value();
    digest.Add(ExtendedMul(a, b));
    const std::uint64_t r = random.Next();
    const int width = 1 + static_cast<int>(r % 63);
    std::int64_t divisor = static_cast<std::int64_t>(random.Next() >> (64 - width)) | 1;
    if (r >> 32 & 1) divisor = -divisor;
    digest.Add(ExtendedDivInt(a, divisor));
    const TExtended near{a.Significand, static_cast<std::int32_t>(r >> 40) % 64 - 2, a.Negative};
    digest.Add(ExtendedRoundToInt(near));
  }
  EXPECT_EQ(digest.Value(), 8947643819017764655ull);
}

}  // namespace
}  // namespace karvelin
