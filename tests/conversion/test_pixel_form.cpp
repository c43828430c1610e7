#include "pixel_form.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/x87.h"

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace karvelin {
namespace {

constexpr TColor kWhite = 0xFFFFFF;

// The texts below are written for "," as the decimal separator, the German one.
class PixelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    SetSystemColorScheme(nullptr);
  }
  void TearDown() override {
    SetDecimalSeparator('.');
    SetSystemColorScheme(nullptr);
  }

  static std::string Entry(TColor color, TPixelForm form, std::int16_t range = 255,
                           bool round = true) {
    TConvertOptions options;
    options.Form = form;
    options.Range = range;
    options.RoundValues = round;
    options.Separator = "";
    return FormatPixel(color, options);
  }
};

TEST_F(PixelFormTest, EveryFormWithRange255) {
  struct TCase {
    TColor Pixel;
    const char* WinRgb;
    const char* Hex;
    const char* Rounded;
    const char* Fraction;
  };
  const TCase cases[] = {
      {0, "0", "#000000", "0", "0"},
      {1, "1", "#010000", "0", "1,51991853236667E-5"},
      {16711680, "16711680", "#0000FF", "254", "254,003921389814"},
      {0x123456, "1193046", "#563412", "18", "18,1333272536592"},
      {8421504, "8421504", "#808080", "128", "128"},
      {kWhite, "16777215", "#FFFFFF", "255", "255"},
      // A value with a top byte: unchanged in the decimal form, top byte dropped in the
      // hexadecimal one, a little beyond the range when normalized.
      {0x01000000, "16777216", "#000000", "255", "255,000015199185"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pixel);
    EXPECT_EQ(Entry(c.Pixel, pfWinRGB), c.WinRgb);
    EXPECT_EQ(Entry(c.Pixel, pfHtmlHex), c.Hex);
    EXPECT_EQ(Entry(c.Pixel, pfNormalized, 255, true), c.Rounded);
    EXPECT_EQ(Entry(c.Pixel, pfNormalized, 255, false), c.Fraction);
  }
}

TEST_F(PixelFormTest, NormalizedTexts) {
  struct TCase {
    TColor Pixel;
    std::int16_t Range;
    const char* Rounded;
    const char* Fraction;
  };
  const TCase cases[] = {
      {1, 1, "0", "5,96046483281045E-8"},
      {8421504, 100, "50", "50,1960784313725"},
      // Exponent notation starts below 0.0001.
      {6, 255, "0", "9,11951119419999E-5"},
      {7, 255, "0", "0,000106394297265667"},
      // Trailing zeros go.
      {255, 255, "0", "0,003875792257535"},
      // Rounding the exact value to 15 digits would end in 5; the 18-digit intermediate
      // rounds its 16th digit and gives 6.
      {5991678, 181, "65", "64,6408666754286"},
      // The largest value of all: 2^31 - 1 with the largest range, far beyond 2^16.
      {std::numeric_limits<TColor>::max(), 32767, "4194176", "4194176,24803932"},
      {0x01000000, 32767, "32767", "32767,0019530655"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Pixel << " range " << c.Range);
    EXPECT_EQ(Entry(c.Pixel, pfNormalized, c.Range, true), c.Rounded);
    EXPECT_EQ(Entry(c.Pixel, pfNormalized, c.Range, false), c.Fraction);
  }
}

TEST_F(PixelFormTest, FractionUsesTheCurrentSeparator) {
  SetDecimalSeparator('.');
  EXPECT_EQ(Entry(1, pfNormalized, 255, false), "1.51991853236667E-5");
  SetDecimalSeparator('\xB7');  // a middle dot, Windows-1252 byte B7
  EXPECT_EQ(Entry(1, pfNormalized, 255, false),
            "1\xB7"
            "51991853236667E-5");
}

// Several grey levels lie just below g after scaling (g = 1, 2, 4 … 128); both texts must
// still give g.
TEST_F(PixelFormTest, GreyLevelsGiveTheirLevelWithRange255) {
  for (int g = 0; g < 256; ++g) {
    const std::string level = std::to_string(g);
    EXPECT_EQ(Entry(g * 65793, pfNormalized, 255, true), level);
    EXPECT_EQ(Entry(g * 65793, pfNormalized, 255, false), level);
  }
}

TEST_F(PixelFormTest, WhiteGivesExactlyTheRange) {
  for (int range = 1; range <= 32767; ++range) {
    const std::string expected = std::to_string(range);
    ASSERT_EQ(Entry(kWhite, pfNormalized, static_cast<std::int16_t>(range), true), expected);
    ASSERT_EQ(Entry(kWhite, pfNormalized, static_cast<std::int16_t>(range), false), expected);
  }
}

TEST_F(PixelFormTest, SeparatorFollowsEveryValue) {
  TConvertOptions options;
  options.Form = pfWinRGB;
  for (const char* separator : {"; ", "\t", ""}) {
    options.Separator = separator;
    EXPECT_EQ(FormatPixel(0, options), std::string("0") + separator);
  }
  // The appending form keeps what the row already holds.
  std::string row = "12\t";
  options.Separator = "\t";
  options.Form = pfHtmlHex;
  FormatPixel(kWhite, options, row);
  options.Form = pfNormalized;
  options.RoundValues = false;
  FormatPixel(7, options, row);
  EXPECT_EQ(row, "12\t#FFFFFF\t0,000106394297265667\t");
}

TEST(ColorToGrayTest, Weights) {
  struct TCase {
    TColor Pixel;
    TColor Grey;
  };
  const TCase cases[] = {
      {0x0000FF, 0x4C4C4C},     // red: 77 · 255 >> 8 = 76
      {0x00FF00, 150 * 65793},  // green: 151 · 255 >> 8
      {0xFF0000, 27 * 65793},   // blue: 28 · 255 >> 8
      {0x123456, 58 * 65793},   // (77 · 86 + 151 · 52 + 28 · 18) >> 8 = 14978 >> 8
      {kWhite, kWhite},         //
      {0, 0},                   //
      {0x808080, 0x808080},     // a grey value stays
      {-1, kWhite},             // the top byte is ignored, no system colour is looked up
      {0x7F0000FF, 0x4C4C4C},   //
  };
  for (const TCase& c : cases) EXPECT_EQ(ColorToGray(c.Pixel), c.Grey) << c.Pixel;
}

TColor TestScheme(std::uint8_t index) {
  return 0x010203 + index;
}

TEST_F(PixelFormTest, SystemColorReferences) {
  constexpr TColor kButtonFace = static_cast<TColor>(0x8000000F);
  constexpr TColor kDesktop = static_cast<TColor>(0x80000001);
  // The low byte names the entry; the rest of the negative value does not matter.
  EXPECT_EQ(ResolveSystemColor(kButtonFace), 0xC0C0C0);
  EXPECT_EQ(ResolveSystemColor(static_cast<TColor>(0xFF12340F)), 0xC0C0C0);
  EXPECT_EQ(ResolveSystemColor(kDesktop), 0x808000);
  EXPECT_EQ(ResolveSystemColor(static_cast<TColor>(0x80000018)), 0xE1FFFF);  // tooltip
  EXPECT_EQ(ResolveSystemColor(-1), 0);  // index 255 names no entry
  EXPECT_EQ(ResolveSystemColor(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_EQ(ClassicSystemColor(31), 0);

  EXPECT_EQ(Entry(kDesktop, pfWinRGB), "8421376");
  EXPECT_EQ(Entry(kDesktop, pfHtmlHex), "#008080");
  EXPECT_EQ(Entry(kButtonFace, pfNormalized, 255, true), "192");
  EXPECT_EQ(Entry(kButtonFace, pfNormalized, 255, false), "192");
  EXPECT_EQ(ColorToGray(kButtonFace), 0x040404);  // raw red 15: 77 · 15 >> 8 = 4

  SetSystemColorScheme(&TestScheme);
  EXPECT_EQ(ResolveSystemColor(kButtonFace), 0x010212);
  EXPECT_EQ(Entry(-1, pfHtmlHex), "#020301");  // index 255: 0x010302
  SetSystemColorScheme(nullptr);
  EXPECT_EQ(ResolveSystemColor(kButtonFace), 0xC0C0C0);
}

TEST_F(PixelFormTest, GeneralTextOfOtherValues) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  struct TCase {
    TExtended X;
    const char* Text;
  };
  const TCase cases[] = {
      {ExtendedFromInt(0), "0"},
      {{0, 5, true}, "0"},
      {{0xC000000000000000, 0, true}, "-1,5"},
      {ExtendedFromInt(100), "100"},
      {ExtendedFromInt(-12345), "-12345"},
      {ExtendedDivInt(ExtendedFromInt(2469), 2), "1234,5"},
      {ExtendedFromInt(999999999999999), "999999999999999"},
      {ExtendedFromInt(1000000000000000), "1E15"},
      // 17 nines and a 5: the 16th digit carries out of the first one.
      {ExtendedFromInt(99999999999999995), "1E17"},
      {ExtendedFromInt(std::numeric_limits<std::int64_t>::min()), "-9,22337203685478E18"},
      {ExtendedDivInt(ExtendedFromInt(1), 10000), "0,0001"},
      {ExtendedMul(ExtendedPowerOfTen(27), ExtendedPowerOfTen(3)), "1E30"},
      {ExtendedDivInt(ExtendedDivInt(ExtendedFromInt(1), 1000000000000000000), 10000000000000000),
       "1E-34"},
      // Not normalised: 1 · 2^-63.
      {{1, 0, false}, "1,0842021724855E-19"},
      // The ends of the x87 range.
      {{0xFFFFFFFFFFFFFFFF, 16383, false}, "1,18973149535723E4932"},
      {{kTop, -16382, false}, "3,36210314311209E-4932"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FloatToGeneralText(c.X), c.Text) << c.X.Significand << " " << c.X.Exponent;
  }
}

// Exponents that no extended value has must still give a well-formed text.
TEST_F(PixelFormTest, GeneralTextOfExtremeExponents) {
  struct TCase {
    TExtended X;
    const char* Text;
  };
  const TCase cases[] = {
      {{std::uint64_t{1} << 63, std::numeric_limits<std::int32_t>::max(), false},
       "8,80806525841982E646456992"},
      {{std::uint64_t{1} << 63, std::numeric_limits<std::int32_t>::min(), true},
       "-5,67661552600373E-646456994"},
      {{1, std::numeric_limits<std::int32_t>::min(), false}, "6,15459888565819E-646457013"},
  };
  for (const TCase& c : cases) {
    const std::string text = FloatToGeneralText(c.X);
    // Out there the power of ten comes from some thirty roundings and squarings, which leave
    // about ten good digits; those and the exponent must hold.
    const std::string expected = c.Text;
    EXPECT_EQ(text.substr(0, 11), expected.substr(0, 11)) << text;
    EXPECT_EQ(text.substr(text.find('E')), expected.substr(expected.find('E'))) << text;
  }
}

#if !defined(_WIN32)

// Sets locale variables for one test and restores them afterwards.
class TEnvironment {
 public:
  ~TEnvironment() {
    // Backwards, so that a variable set twice gets its first value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      const auto& [name, value] = *it;
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool LocaleInstalled(const char* name) {
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

TEST(DecimalSeparatorTest, PlainLocalesAndMissingOnes) {
  TEnvironment environment;
  environment.Set("LC_ALL", "C");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), '.');
  environment.Set("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), '.');

  environment.Set("LC_ALL", "C");
  SetDecimalSeparator(',');
  RefreshDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(DecimalSeparatorTest, GermanSettings) {
  if (!LocaleInstalled("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  TEnvironment environment;
  environment.Set("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), ',');
  // LC_ALL wins over LC_NUMERIC, which wins over LANG.
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_NUMERIC", "de_DE.UTF-8");
  environment.Set("LANG", "C");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), ',');
  environment.Set("LC_ALL", "C");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), '.');

  RefreshDecimalSeparator();
  environment.Set("LC_ALL", "de_DE.UTF-8");
  RefreshDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ',');
  SetDecimalSeparator('.');
}

// Pashto writes the Arabic decimal separator U+066B, which Windows-1252 cannot hold.
TEST(DecimalSeparatorTest, SymbolOutsideTheCodePage) {
  if (!LocaleInstalled("ps_AF.UTF-8")) GTEST_SKIP() << "ps_AF.UTF-8 is not installed";
  TEnvironment environment;
  environment.Set("LC_ALL", "ps_AF.UTF-8");
  EXPECT_EQ(ReadRegionalDecimalSeparator(), '.');
}

#endif

std::array<std::uint8_t, 10> BytesOf(long double value) {
  std::array<std::uint8_t, 10> bytes;
  std::memcpy(bytes.data(), &value, bytes.size());
  return bytes;
}

// The same steps on the x87 unit, which runs at 64-bit precision, rounding to nearest even.
std::string ReferenceGeneralText(long double x, char separator) {
  static const std::array<long double, 28> powers = [] {
    std::array<long double, 28> p{};
    p[0] = 1;
    for (int k = 1; k < 28; ++k) p[k] = p[k - 1] * 10;
    return p;
  }();
  if (x == 0) return "0";
  const int b = std::ilogb(x);
  int e = ((b * 19728) >> 16) + 1;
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
  char d[16];
  const auto n0 = std::to_chars(d, d + 16, first15).ptr - d;
  EXPECT_EQ(n0, 15);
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

TEST_F(PixelFormTest, AgreesWithTheX87UnitForAMillionPixels) {
  if (!test::X87HasExtendedPrecision()) GTEST_SKIP() << test::kNoX87Reference;
  const long double normScale = 1.0L / 16777216 + 1.0L / 281474976710656.0L +
                                1.0L / 4722366482869645213696.0L;  // 2^-24 + 2^-48 + 2^-72, exact
  ASSERT_EQ(BytesOf(normScale), ExtendedToBytes(NormScale));

  std::vector<std::pair<TColor, std::int16_t>> pairs;
  const TColor colours[] = {0,        1,         2,         6,          7,         255,
                            256,      65535,     65793,     0x7FFFFF,   0x800000,  0xFFFFFE,
                            0xFFFFFF, 0x1000000, 0x1FFFFFF, 0x7FFFFFFE, 0x7FFFFFFF};
  const std::int16_t ranges[] = {1, 2, 3, 7, 10, 100, 181, 255, 256, 1000, 4096, 32766, 32767};
  for (TColor colour : colours) {
    for (std::int16_t range : ranges) pairs.emplace_back(colour, range);
  }
  std::mt19937 random(5991678);
  std::uniform_int_distribution<TColor> plain(0, 0xFFFFFF);
  std::uniform_int_distribution<TColor> any(0, std::numeric_limits<TColor>::max());
  std::uniform_int_distribution<int> rangeOf(1, 32767);
  while (pairs.size() < 1'000'000) {
    const TColor colour = pairs.size() % 16 == 0 ? any(random) : plain(random);
    pairs.emplace_back(colour,
                       static_cast<std::int16_t>(pairs.size() % 4 == 0 ? 255 : rangeOf(random)));
  }

  TConvertOptions rounded;
  rounded.Form = pfNormalized;
  rounded.Separator = "";
  TConvertOptions fraction = rounded;
  fraction.RoundValues = false;
  std::string text;
  char expected[24];
  for (const auto& [colour, range] : pairs) {
    rounded.Range = range;
    fraction.Range = range;
    const long double p = static_cast<long double>(range) * (colour * normScale);
    ASSERT_EQ(ExtendedToBytes(NormalizedValue(colour, range)), BytesOf(p))
        << colour << " range " << range;

    text.clear();
    FormatPixel(colour, rounded, text);
    const char* end = std::to_chars(expected, expected + sizeof expected, std::llrint(p)).ptr;
    ASSERT_EQ(text, std::string_view(expected, end - expected)) << colour << " range " << range;

    text.clear();
    FormatPixel(colour, fraction, text);
    ASSERT_EQ(text, ReferenceGeneralText(p, ',')) << colour << " range " << range;
  }
  RecordProperty("pairs", static_cast<int>(pairs.size()));
}

}  // namespace
}  // namespace karvelin
