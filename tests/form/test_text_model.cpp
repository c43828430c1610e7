// The output area's model as tables of command sequences with the text, caret and selection they
// leave, the undo grouping, the drag of a selection, and what the observer hears.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "text_model.h"

using namespace karvelin;

namespace {

// Every character 10 wide, a pair 20.
class TFixedAdvances : public TCharAdvances {
 public:
  double Advance(char16_t) const override { return 10; }
  double PairAdvance(char16_t, char16_t) const override { return 20; }
};

// A text with its caret as '|' and, when there is a selection, its anchor as '^'.
struct TMarked {
  std::u16string Text;
  TTextPos Caret = 0;
  TTextPos Anchor = 0;
};

TMarked Parse(std::u16string marked) {
  TMarked m;
  TTextPos anchor = -1;
  for (char16_t c : marked) {
    if (c == u'|')
      m.Caret = static_cast<TTextPos>(m.Text.size());
    else if (c == u'^')
      anchor = static_cast<TTextPos>(m.Text.size());
    else
      m.Text += c;
  }
  m.Anchor = anchor < 0 ? m.Caret : anchor;
  return m;
}

std::u16string Mark(const TTextModel& model) {
  std::u16string text = model.Text().ToString();
  const auto caret = static_cast<std::size_t>(model.Caret());
  const auto anchor = static_cast<std::size_t>(model.Anchor());
  if (anchor != caret) {
    // The later marker first, so the earlier position stays right.
    if (anchor > caret) {
      text.insert(anchor, u"^");
      text.insert(caret, u"|");
    } else {
      text.insert(caret, u"|");
      text.insert(anchor, u"^");
    }
  } else {
    text.insert(caret, u"|");
  }
  return text;
}

// One command: a name and, for typing and inserting, its text.
void RunStep(TTextModel& model, const std::string& step) {
  const std::string command = step.substr(0, step.find(':'));
  const std::string argument =
      step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
  const std::u16string text(argument.begin(), argument.end());
  const bool select = command.rfind("shift+", 0) == 0;
  const std::string move = select ? command.substr(6) : command;
  static const std::pair<const char*, TCaretMove> kMoves[] = {
      {"right", TCaretMove::NextChar},          {"left", TCaretMove::PreviousChar},
      {"ctrl+right", TCaretMove::NextWord},     {"ctrl+left", TCaretMove::PreviousWord},
      {"down", TCaretMove::NextLine},           {"up", TCaretMove::PreviousLine},
      {"pgdn", TCaretMove::NextPage},           {"pgup", TCaretMove::PreviousPage},
      {"home", TCaretMove::LineStart},          {"end", TCaretMove::LineEnd},
      {"ctrl+home", TCaretMove::DocumentStart}, {"ctrl+end", TCaretMove::DocumentEnd},
  };
  for (const auto& [name, caretMove] : kMoves)
    if (move == name) return model.Move(caretMove, select, 2);
  if (command == "type") return model.Type(text);
  if (command == "insert") return model.Insert(text);
  if (command == "enter") return model.Insert(u"\n");
  if (command == "backspace") return model.Backspace();
  if (command == "delete") return model.DeleteForward();
  if (command == "ctrl+backspace") return model.DeleteWordBack();
  if (command == "ctrl+delete") return model.DeleteWordForward();
  if (command == "undo") return model.Undo();
  if (command == "redo") return model.Redo();
  if (command == "selectall") return model.SelectAll();
  FAIL() << "unknown step " << step;
}

struct TCase {
  const char* Name;
  const char16_t* Before;
  std::vector<std::string> Steps;
  const char16_t* After;
};

const TCase kCases[] = {
    // Characters, with the surrogate rule: a pair is one step, one deletion.
    {"right", u"|ab", {"right"}, u"a|b"},
    {"right at the end", u"ab|", {"right"}, u"ab|"},
    {"left at the start", u"|ab", {"left"}, u"|ab"},
    {"right over a pair", u"|\U0001F600b", {"right"}, u"\U0001F600|b"},
    {"left over a pair", u"\U0001F600|b", {"left"}, u"|\U0001F600b"},
    {"backspace a pair", u"a\U0001F600|", {"backspace"}, u"a|"},
    {"delete a pair", u"a|\U0001F600b", {"delete"}, u"a|b"},
    // A lone half (a paste can bring one) is a character of its own: the caret steps over it
    // alone, and Backspace after it or Delete before it takes it alone.
    {"backspace after a lone low half", u"a\xDC00|", {"backspace"}, u"a|"},
    {"backspace after a lone high half", u"ab\xD800|", {"backspace"}, u"ab|"},
    {"delete before a lone high half", u"|\xD800" u"b", {"delete"}, u"|b"},
    {"delete before a lone low half", u"a|\xDC00" u"b", {"delete"}, u"a|b"},
    {"left over a lone low half", u"a\xDC00|", {"left"}, u"a|\xDC00"},
    {"right over a lone high half", u"|\xD800" u"b", {"right"}, u"\xD800|b"},
    {"halves in the wrong order", u"\xDC00\xD800|", {"backspace", "backspace"}, u"|"},
    {"right over a line break", u"a|\nb", {"right"}, u"a\n|b"},
    {"backspace joins lines", u"a\n|b", {"backspace"}, u"a|b"},
    {"delete at the end", u"ab|", {"delete"}, u"ab|"},
    // A selection collapses to its side; with Shift it grows and shrinks.
    {"right ends a selection", u"^ab|c", {"left"}, u"|abc"},
    {"left ends a selection", u"a|bc^", {"right"}, u"abc|"},
    {"shift+right grows", u"|abc", {"shift+right", "shift+right"}, u"^ab|c"},
    {"shift+left shrinks", u"^ab|c", {"shift+left"}, u"^a|bc"},
    {"typing replaces the selection", u"a^bc|d", {"type:X"}, u"aX|d"},
    {"backspace removes the selection", u"a^bc|d", {"backspace"}, u"a|d"},
    // Words: letters and digits, blanks, and the rest; a line's end is a stop of its own.
    {"ctrl+right", u"|12\t34", {"ctrl+right"}, u"12\t|34"},
    {"ctrl+right to the line's end", u"12\t|34\n5", {"ctrl+right"}, u"12\t34|\n5"},
    {"ctrl+right into the next line", u"12|\n5", {"ctrl+right"}, u"12\n|5"},
    {"ctrl+left", u"12\t34|", {"ctrl+left"}, u"12\t|34"},
    {"ctrl+left over blanks", u"12\t|34", {"ctrl+left"}, u"|12\t34"},
    {"ctrl+left at a line's start", u"1\n|2", {"ctrl+left"}, u"1|\n2"},
    {"punctuation is a word", u"|#FF;x", {"ctrl+right"}, u"#|FF;x"},
    {"ctrl+backspace", u"12\t34|", {"ctrl+backspace"}, u"12\t|"},
    {"ctrl+delete", u"|12\t34", {"ctrl+delete"}, u"|34"},
    // Lines, pages and the document; vertical moves keep their x across a short line.
    {"down keeps the column", u"ab|c\nxyz", {"down"}, u"abc\nxy|z"},
    {"down across a short line", u"abc|\nx\nlmno", {"down", "down"}, u"abc\nx\nlmn|o"},
    {"up on the first line", u"a|bc", {"up"}, u"a|bc"},
    {"down on the last line", u"a|bc", {"down"}, u"a|bc"},
    {"page down", u"|1\n2\n3\n4", {"pgdn"}, u"1\n2\n|3\n4"},
    {"page up beyond the start", u"1\n2|", {"pgup"}, u"1|\n2"},
    {"home and end", u"a\nb|c\nd", {"home"}, u"a\n|bc\nd"},
    {"end", u"a\n|bc\nd", {"end"}, u"a\nbc|\nd"},
    {"shift+end", u"a|bc\nd", {"shift+end"}, u"a^bc|\nd"},
    {"ctrl+home", u"a\nb|c", {"ctrl+home"}, u"|a\nbc"},
    {"ctrl+end with shift", u"a|\nbc", {"shift+ctrl+end"}, u"a^\nbc|"},
    {"select all", u"a|b\nc", {"selectall"}, u"^ab\nc|"},
    // Inserting: line breaks normalized.
    {"CR LF becomes one break", u"|", {"insert:a\r\nb\rc"}, u"a\nb\nc|"},
    {"enter", u"a|b", {"enter"}, u"a\n|b"},
    // Undo: typed characters go together, other edits one by one, and the caret comes back.
    {"typing is undone whole", u"|", {"type:a", "type:b", "type:c", "undo"}, u"|"},
    {"a break ends the group", u"|", {"type:a", "enter", "type:b", "undo"}, u"a\n|"},
    {"a move ends the group", u"|", {"type:a", "left", "type:b", "undo"}, u"|a"},
    {"deletions one by one", u"abc|", {"backspace", "backspace", "undo"}, u"ab|"},
    {"undo restores the selection", u"a^bc|d", {"type:X", "undo"}, u"a^bc|d"},
    {"redo", u"|", {"type:ab", "undo", "redo"}, u"ab|"},
    {"an edit drops the redo", u"|", {"type:a", "undo", "type:b", "redo"}, u"b|"},
    {"undo with nothing to undo", u"a|b", {"undo"}, u"a|b"},
};

class TextModelSteps : public testing::TestWithParam<TCase> {};

TEST_P(TextModelSteps, LeaveTextCaretAndSelection) {
  const TCase& c = GetParam();
  TFixedAdvances advances;
  TTextModel model;
  model.Layout().SetAdvances(&advances);
  const TMarked before = Parse(c.Before);
  model.SetText(before.Text);
  model.SetSelection(before.Anchor, before.Caret);
  for (const std::string& step : c.Steps) RunStep(model, step);
  EXPECT_EQ(Mark(model), std::u16string(c.After));
}

INSTANTIATE_TEST_SUITE_P(Table, TextModelSteps, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& param) {
                           std::string name = param.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Double- and triple-click selections.
TEST(TextModel, WordAndLineSelection) {
  TTextModel model;
  model.SetText(u"12\t345\t\n6\t\nlast");
  model.SelectWordAt(4);
  EXPECT_EQ(Mark(model), u"12\t^345|\t\n6\t\nlast");
  model.SelectWordAt(2);
  EXPECT_EQ(Mark(model), u"12^\t|345\t\n6\t\nlast");
  model.SelectLineAt(9);
  EXPECT_EQ(Mark(model), u"12\t345\t\n^6\t\n|last");
  // The last line has no line break to take.
  model.SelectLineAt(13);
  EXPECT_EQ(Mark(model), u"12\t345\t\n6\t\n^last|");
}

// Dragging the selection: moved (or copied with Ctrl), one undo step, the moved text selected.
TEST(TextModel, DropSelection) {
  struct TDrop {
    const char16_t* Before;
    TTextPos At;
    bool Copy;
    bool Dropped;
    const char16_t* After;
  } const drops[] = {
      {u"^ab|cd", 4, false, true, u"cd^ab|"},
      {u"ab^cd|", 0, false, true, u"^cd|ab"},
      {u"ab^cd|", 1, true, true, u"a^cd|bcd"},
      {u"^abc|d", 1, false, false, u"^abc|d"},  // inside the selection
      {u"^ab|cd", 2, false, false, u"^ab|cd"},  // at its own end: no move
      {u"^ab|\ncd", 5, false, true, u"\ncd^ab|"},
  };
  for (const TDrop& d : drops) {
    TTextModel model;
    const TMarked before = Parse(d.Before);
    model.SetText(before.Text);
    model.SetSelection(before.Anchor, before.Caret);
    EXPECT_EQ(model.DropSelection(d.At, d.Copy), d.Dropped);
    EXPECT_EQ(Mark(model), std::u16string(d.After));
    if (d.Dropped) {
      model.Undo();
      EXPECT_EQ(Mark(model), std::u16string(d.Before));
    }
  }
}

// What the observer hears of each kind of change.
TEST(TextModel, Observer) {
  struct TLog : TTextObserver {
    std::vector<std::string> Heard;
    void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override {
      Heard.push_back("changed " + std::to_string(pos) + " -" + std::to_string(removed) + " +" +
                      std::to_string(inserted));
    }
    void TextReplaced(TTextPos oldLength) override {
      Heard.push_back("replaced " + std::to_string(oldLength));
    }
    void CaretMoved(bool selectionChanged) override {
      Heard.push_back(selectionChanged ? "selection" : "caret");
    }
  } log;
  TTextModel model;
  model.SetObserver(&log);
  model.SetText(u"abc");
  model.SetSelection(0, 2);
  model.Type(u"x");
  model.Move(TCaretMove::NextChar, false);
  model.Append(u"\nrow");
  model.Clear();
  model.SetObserver(nullptr);
  EXPECT_EQ(log.Heard, (std::vector<std::string>{"replaced 0", "caret", "selection",
                                                 "changed 0 -2 +1", "selection", "caret",
                                                 "changed 2 -0 +4", "replaced 6", "caret"}));
}

TEST(TextModel, PositionsFromTheLayout) {
  TFixedAdvances advances;
  TTextModel model;
  model.Layout().SetAdvances(&advances);
  model.SetText(u"abc\nx");
  EXPECT_EQ(model.PositionAt(0, 14), 1);   // left half of 'b': before it
  EXPECT_EQ(model.PositionAt(0, 16), 2);   // right half: after it
  EXPECT_EQ(model.PositionAt(5, 100), 5);  // beyond the last line: its end
}

}  // namespace
