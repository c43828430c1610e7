#include "number_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <iterator>
#else
#include <locale.h>
#endif

#include "support/general_text_reference.h"
#include "support/x87.h"

namespace karvelin {
namespace {

// The texts below are written for "," as the decimal separator, the German one.
class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator(','); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

std::string Decimal(std::int32_t value) {
  std::array<char, kDecimalRoom> room;
  return std::string(room.data(), WriteDecimal(room, value));
}

std::string Hex(std::uint32_t value) {
  std::array<char, kHexRoom> room;
  return std::string(room.data(), WriteHex(room, value));
}

// Every digit count the writer tells apart, at both ends: colour values of 9 and 10 digits come
// only from values with a top byte, 16777216 to 2147483647.
TEST(IntegerTextTest, PowerOfTenBoundaries) {
  struct TCase {
    std::int32_t Value;
    const char* Text;
  };
  const TCase cases[] = {
      {0, "0"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {999, "999"},
      {1000, "1000"},
      {9999, "9999"},
      {10000, "10000"},
      {99999, "99999"},
      {100000, "100000"},
      {999999, "999999"},
      {1000000, "1000000"},
      {9999999, "9999999"},
      {10000000, "10000000"},
      {16777215, "16777215"},
      {16777216, "16777216"},
      {99999999, "99999999"},
      {100000000, "100000000"},
      {999999999, "999999999"},
      {1000000000, "1000000000"},
      {1000000009, "1000000009"},
      {2147483647, "2147483647"},
      {-1, "-1"},
      {-10, "-10"},
      {-1000000000, "-1000000000"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Decimal(c.Value), c.Text) << c.Value;
}

TEST(IntegerTextTest, HexadecimalFillsToSixDigits) {
  struct TCase {
    std::uint32_t Value;
    const char* Text;
  };
  const TCase cases[] = {
      {0, "000000"},
      {0xABCDEF, "ABCDEF"},
      {0xFFFFFF, "FFFFFF"},
      {0x1000000, "1000000"},
      {0xFFFFFFF, "FFFFFFF"},
      {0x10000000, "10000000"},
      {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Hex(c.Value), c.Text) << c.Value;
}

TEST_F(NumberTextTest, GeneralTextOfOtherValues) {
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
TEST_F(NumberTextTest, GeneralTextOfExtremeExponents) {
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

#if defined(KARVELIN_HAVE_X87_REFERENCE)

// Values of every magnitude the reference can scale exactly (about 10^-9 to 10^18), with
// significands of all shapes: random, runs of ones, and just beside the powers of ten, where
// the 18-digit intermediate reaches 10^18 or the 15 digits carry.
TEST_F(NumberTextTest, AgreesWithTheX87Unit) {
  if (!test::X87HasExtendedPrecision()) GTEST_SKIP() << test::kNoX87Reference;
  std::mt19937_64 random(150815);
  int compared = 0;
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    if (i % 4 == 1) significand = ~std::uint64_t{0} << (random() % 64);
    const auto exponent = static_cast<std::int32_t>(random() % 94) - 33;
    TExtended x{significand, exponent, i % 7 == 0};
    if (i % 4 == 2) {
      // A power of ten, moved by a few units in its last place.
      const TExtended power = ExtendedPowerOfTen(static_cast<int>(random() % 18));
      const std::uint64_t offset = random() % 5;
      x = {power.Significand + offset - 2, power.Exponent, false};
      if (x.Significand < (std::uint64_t{1} << 63)) x.Significand |= std::uint64_t{1} << 63;
    }
    const std::optional<std::string> expected =
        test::ReferenceGeneralText(test::ToLongDouble(x), ',');
    if (!expected) continue;
    ++compared;
    ASSERT_EQ(FloatToGeneralText(x), *expected) << x.Significand << " " << x.Exponent;
  }
  EXPECT_GT(compared, 250000);
}

#endif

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

#else

// Sets the user's decimal symbol for one test and gives the old one back.
class TUserDecimalSymbol {
 public:
  TUserDecimalSymbol() {
    saved_ = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, old_, std::size(old_)) > 0;
  }
  ~TUserDecimalSymbol() {
    if (saved_) SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, old_);
  }
  bool Set(const wchar_t* symbol) {
    return SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol) != 0;
  }

 private:
  wchar_t old_[8] = {};
  bool saved_ = false;
};

// The regional settings of Windows hold up to three characters; only one that Windows-1252 has
// becomes the separator.
TEST(DecimalSeparatorTest, UserDecimalSymbolOfWindows) {
  const struct {
    const wchar_t* Symbol;
    char Separator;
  } kCases[] = {
      {L",", ','},         {L";", ';'},
      {L"\u00B7", '\xB7'},  // the middle dot, 0xB7 in Windows-1252
      {L"\u20AC", '\x80'},  // the euro sign, 0x80
      {L"\u066B", '.'},     // the Arabic decimal separator, not in Windows-1252
      {L",,", '.'},
  };
  TUserDecimalSymbol user;
  for (const auto& c : kCases) {
    ASSERT_TRUE(user.Set(c.Symbol));
    EXPECT_EQ(ReadRegionalDecimalSeparator(), c.Separator) << static_cast<int>(c.Symbol[0]);
  }
  ASSERT_TRUE(user.Set(L","));
  SetDecimalSeparator('.');
  RefreshDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ',');
  SetDecimalSeparator('.');
}

#endif

}  // namespace
}  // namespace karvelin
