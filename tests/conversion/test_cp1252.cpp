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

}  // namespace
}  // namespace karvelin
