// The output area's text buffer: lines and contents against a plain string while the gap moves,
// and its encoding across the gap.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text_buffer.h"

using namespace karvelin;

namespace {

std::vector<std::u16string> Split(const std::u16string& text) {
  std::vector<std::u16string> lines{{}};
  for (const char16_t c : text) {
    if (c == u'\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// Inserts and removals all over the text, the gap moving every time, against a plain string.
TEST(TextBuffer, MatchesAPlainString) {
  TTextBuffer text;
  std::u16string model;
  std::uint32_t state = 7;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return static_cast<TTextPos>((state >> 8) % below);
  };
  const std::u16string pieces[] = {u"a", u"\n", u"12\t34\n5", u"\n\n", std::u16string(300, u'x')};
  for (int step = 0; step < 400; ++step) {
    const TTextPos pos = next(static_cast<std::uint32_t>(model.size() + 1));
    if (next(3) == 0 && !model.empty()) {
      const TTextPos length = next(static_cast<std::uint32_t>(model.size() - pos + 1));
      text.Remove(pos, length);
      model.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(length));
    } else {
      const std::u16string& piece = pieces[next(std::size(pieces))];
      text.Insert(pos, piece);
      model.insert(static_cast<std::size_t>(pos), piece);
    }
    if (step % 7 == 0) text.Squeeze();
    ASSERT_EQ(text.ToString(), model);
    const std::vector<std::u16string> lines = Split(model);
    ASSERT_EQ(text.LineCount(), static_cast<TTextPos>(lines.size()));
    TTextPos start = 0;
    for (TTextPos line = 0; line < static_cast<TTextPos>(lines.size()); ++line) {
      const auto length = static_cast<TTextPos>(lines[static_cast<std::size_t>(line)].size());
      ASSERT_EQ(text.LineStart(line), start);
      ASSERT_EQ(text.LineLength(line), length);
      ASSERT_EQ(text.LineOf(start + length), line);
      start += length + 1;
    }
  }
}

TEST(TextBuffer, EncodesAcrossTheGap) {
  // The gap between the two halves of a surrogate pair: still one character, one '?'.
  TTextBuffer text(u"a\U0001F600\u00A0\nb");
  text.Insert(2, u"x");
  text.Remove(2, 1);
  EXPECT_EQ(text.ToCp1252Lines(), "a?\xA0\r\nb");
  // Appending in place, as a run writes its rows.
  char16_t* room = text.BeginAppend(3);
  room[0] = u'\n';
  room[1] = u'c';
  room[2] = u'\n';
  text.EndAppend(3);
  EXPECT_EQ(text.LineCount(), 4);
  EXPECT_EQ(text.LineStart(3), text.Length());
  EXPECT_EQ(text.ToString(), u"a\U0001F600\u00A0\nb\nc\n");
  // A range handed out across the gap.
  text.Insert(1, u"-");
  std::u16string range(4, u'\0');
  text.CopyTo(0, 4, range.data());
  EXPECT_EQ(range, u"a-\U0001F600");
}

TEST(TextBuffer, NormalizesLineBreaks) {
  EXPECT_EQ(NormalizedBreaks(u"a\r\nb\rc\u2028d\u2029e\n"), u"a\nb\nc\nd\ne\n");
  EXPECT_EQ(NormalizedBreaks(u"\r\r\n"), u"\n\n");
}

}  // namespace
