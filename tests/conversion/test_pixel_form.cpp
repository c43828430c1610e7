#include "pixel_form.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/general_text_reference.h"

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

// Values with a top byte reach the decimal form unchanged, up to ten digits.
TEST_F(PixelFormTest, WinRgbAtPowersOfTen) {
  struct TCase {
    TColor Pixel;
    const char* Text;
  };
  const TCase cases[] = {
      {9, "9"},
      {10, "10"},
      {9999999, "9999999"},
      {10000000, "10000000"},
      {99999999, "99999999"},
      {100000000, "100000000"},
      {999999999, "999999999"},
      {1000000000, "1000000000"},
      {std::numeric_limits<TColor>::max(), "2147483647"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Entry(c.Pixel, pfWinRGB), c.Text) << c.Pixel;
}

// The row routine writes the same entries as one FormatPixel call per pixel, in every form.
TEST_F(PixelFormTest, RowOfEntries) {
  const std::vector<TColor> row = {0,
                                   1,
                                   7,
                                   255,
                                   0x123456,
                                   kWhite,
                                   5991678,
                                   0x1000000,
                                   999999999,
                                   1000000000,
                                   0x7FFFFFFF,
                                   8421504,
                                   static_cast<TColor>(0x8000000F),
                                   65793};
  struct TMix {
    TPixelForm Form;
    bool Round;
    std::int16_t Range;
    const char* Separator;
  };
  const TMix mixes[] = {{pfWinRGB, true, 255, "\t"},
                        {pfHtmlHex, true, 255, "; "},
                        {pfNormalized, true, 181, ""},
                        {pfNormalized, false, 255, "\t"},
                        {pfNormalized, false, 1, "abcdefghij"},
                        {pfNormalized, true, 32767, ","}};
  for (const TMix& mix : mixes) {
    TConvertOptions options;
    options.Form = mix.Form;
    options.RoundValues = mix.Round;
    options.Range = mix.Range;
    options.Separator = mix.Separator;
    std::string expected;
    for (const TColor colour : row) expected += FormatPixel(colour, options);
    std::vector<char> buffer(row.size() * MaxPixelTextLength(options));
    char* end = FormatPixels(row, options, buffer.data());
    EXPECT_EQ(std::string(buffer.data(), end), expected) << mix.Form << " " << mix.Separator;
    EXPECT_EQ(FormatPixels({}, options, buffer.data()), buffer.data());
  }
}

// Separators longer than the entry's scratch room take the appending path of their own; the
// buffer form has room for any separator.
TEST_F(PixelFormTest, SeparatorsOfAnyLength) {
  TConvertOptions options;
  options.Form = pfNormalized;
  options.RoundValues = false;
  for (std::size_t length : {10u, 15u, 16u, 17u, 40u}) {
    options.Separator.assign(length, ';');
    const std::string expected = "0,000106394297265667" + options.Separator;
    std::string row = "x";
    FormatPixel(7, options, row);
    EXPECT_EQ(row, "x" + expected) << length;

    std::vector<char> buffer(MaxPixelTextLength(options));
    char* end = FormatPixel(7, options, buffer.data());
    EXPECT_EQ(std::string(buffer.data(), end), expected) << length;
  }
}

// Sanitizer builds run some twenty times slower: there the all-colours part takes every 7th
// colour only, and the normal build takes them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr TColor kColourStride = 7;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr TColor kColourStride = 7;
#else
constexpr TColor kColourStride = 1;
#endif
#else
constexpr TColor kColourStride = 1;
#endif

// The rounded form takes an integer path for plain colours; the extended steps must agree with
// it for every colour at a spread of ranges, and for every range at a spread of colours.
TEST(RoundedNormalizedTest, IntegerPathEqualsTheExtendedSteps) {
  auto extended = [](TColor colour, int range) {
    return ExtendedRoundToInt(NormalizedValue(colour, static_cast<std::int16_t>(range)));
  };
  for (const int range : {1, 3, 181, 255, 4097, 32767}) {
    for (TColor colour = 0; colour <= kWhite; colour += kColourStride) {
      if (RoundedNormalizedValue(colour, static_cast<std::int16_t>(range)) !=
          extended(colour, range)) {
        FAIL() << colour << " range " << range;
      }
    }
  }
  std::vector<TColor> colours = {0, 1, 2, 0x7FFFFF, 0x800000, 0xFFFFFE, kWhite};
  for (TColor colour = 3; colour < kWhite; colour = colour * 3 + 1) colours.push_back(colour);
  for (const TColor colour : colours) {
    for (int range = 1; range <= 32767; ++range) {
      ASSERT_EQ(RoundedNormalizedValue(colour, static_cast<std::int16_t>(range)),
                extended(colour, range))
          << colour << " range " << range;
    }
  }
  // Outside the integer path: values with a top byte and ranges below 1.
  for (const TColor colour : {0x1000000, 0x7FFFFFFF, 0x123456}) {
    for (const int range : {-32768, -255, 0, 255, 32767}) {
      EXPECT_EQ(RoundedNormalizedValue(colour, static_cast<std::int16_t>(range)),
                extended(colour, range))
          << colour << " range " << range;
    }
  }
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

#if defined(KARVELIN_HAVE_X87_REFERENCE)

std::array<std::uint8_t, 10> BytesOf(long double value) {
  std::array<std::uint8_t, 10> bytes;
  std::memcpy(bytes.data(), &value, bytes.size());
  return bytes;
}

TEST_F(PixelFormTest, AgreesWithTheX87UnitForAMillionPixels) {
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
    ASSERT_EQ(text, test::ReferenceGeneralText(p, ',')) << colour << " range " << range;
  }
  RecordProperty("pairs", static_cast<int>(pairs.size()));
}

#endif

}  // namespace
}  // namespace karvelin
