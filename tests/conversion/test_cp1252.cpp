#include <gtest/gtest.h>

#include "cp1252.h"

namespace karvelin {
namespace {

TEST(Cp1252, ConvertsFromUtf8) {
  const struct {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"; ", "; "},
      {"\xC3\xA4\xC3\x9F", "\xE4\xDF"},          // ä ß: Latin-1 range
      {"\xE2\x82\xAC\xE2\x80\x93", "\x80\x96"},  // € and the en dash: the 0x80..0x9F block
      {"\xE2\x98\x83", "?"},                     // a snowman has no byte
      {"\xF0\x9F\x98\x80", "?"},                 // nor has a character beyond the BMP
      {"a\xC3", "a?"},                           // cut-off sequence
      {"\xC0\xAF", "??"},                        // overlong form of '/'
      {"\xED\xA0\x80", "???"},                   // an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Cp1252, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
}

TEST(Cp1252, CountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length("\xC3\xA4\xE2\x82\xAC"
                       "ab"),
            4u);
  EXPECT_EQ(Utf8Length(""), 0u);
}

// The output area's text as it is saved: line breaks of every kind become CR LF.
TEST(Cp1252, LinesFromUtf16) {
  const struct {
    const char* name;
    std::u16string_view text;
    std::string_view expected;
  } cases[] = {
      {"rows of a run", u"1\t2\t\n3\t4\t\n", "1\t2\t\r\n3\t4\t\r\n"},
      {"no final break", u"a\nb", "a\r\nb"},
      {"lone break", u"\n", "\r\n"},
      {"CR LF stays one break", u"a\r\nb", "a\r\nb"},
      {"lone CR", u"a\rb\r", "a\r\nb\r\n"},
      {"CR then CR LF", u"\r\r\n", "\r\n\r\n"},
      {"LF CR is two", u"\n\r", "\r\n\r\n"},
      {"paragraph and line separators", u"a\u2029b\u2028c", "a\r\nb\r\nc"},
      {"Western letters", u"ä€ÿŠ", "\xE4\x80\xFF\x8A"},
      {"no-break space", u"a\u00A0b",
       "a\xA0"
       "b"},
      {"not in the code page", u"Ωx", "?x"},
      {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
      {"lone surrogates", u"\xD800x\xDC00", "?x?"},
      {"high surrogate at the end", u"x\xDBFF", "x?"},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToCp1252Lines(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace karvelin
