// The output area's layout with fixed advances: column <-> x with tabs and surrogate pairs, long
// lines across the measuring stride, and measures that survive edits.

#include <gtest/gtest.h>

#include <string>

#include "text_model.h"

using namespace karvelin;

namespace {

// Digits 7 wide, everything else 5; a pair 12. Counts the questions.
class TFixedAdvances : public TCharAdvances {
 public:
  double Advance(char16_t c) const override {
    ++Asked;
    return c >= u'0' && c <= u'9' ? 7 : 5;
  }
  double PairAdvance(char16_t, char16_t) const override { return 12; }
  mutable int Asked = 0;
};

struct TLayoutRig {
  explicit TLayoutRig(std::u16string_view text) {
    model.Layout().SetAdvances(&advances);
    model.Layout().SetTabStop(32);
    model.SetText(text);
  }
  TFixedAdvances advances;
  TTextModel model;
  TTextLayout& Layout() { return model.Layout(); }
};

TEST(TextLayout, ColumnsAndX) {
  TLayoutRig rig(u"12\tab\U0001F600c\t9");
  struct TColumn {
    TTextPos Column;
    double X;
  } const columns[] = {
      {0, 0},   {1, 7},  {2, 14}, {3, 32},  // the tab reaches the next stop
      {4, 37},  {5, 42}, {7, 54},           // the pair counts whole at its high half
      {8, 59},  {9, 64},                    // the second tab: from 59 to the stop at 64
      {10, 71},
  };
  for (const TColumn& c : columns) {
    EXPECT_EQ(rig.Layout().ColumnX(0, c.Column), c.X) << c.Column;
    EXPECT_EQ(rig.Layout().ColumnAt(0, c.X), c.Column) << c.X;
  }
  // Halfway through a character decides; never inside the pair.
  EXPECT_EQ(rig.Layout().ColumnAt(0, 3.4), 0);
  EXPECT_EQ(rig.Layout().ColumnAt(0, 3.6), 1);
  EXPECT_EQ(rig.Layout().ColumnAt(0, 47), 5);
  EXPECT_EQ(rig.Layout().ColumnAt(0, 49), 7);
  EXPECT_EQ(rig.Layout().ColumnAt(0, 1000), 10);
  EXPECT_EQ(rig.Layout().ColumnAt(0, -5), 0);
}

// A line many strides long is measured as far as asked, and the advances are asked once each.
TEST(TextLayout, LongLines) {
  const std::u16string line(3000, u'1');
  TLayoutRig rig(line + u"\nab");
  EXPECT_EQ(rig.Layout().ColumnX(0, 2999), 2999 * 7);
  EXPECT_EQ(rig.Layout().ColumnAt(0, 1000 * 7), 1000);
  EXPECT_EQ(rig.Layout().ColumnX(1, 2), 10);
  EXPECT_EQ(rig.advances.Asked, 3);  // '1', 'a', 'b'
  EXPECT_EQ(rig.Layout().ContentWidth(), 3000 * 7);
}

// An edit early in a long line keeps the measures before it; those after it are measured anew.
TEST(TextLayout, MeasuresSurviveEdits) {
  const std::u16string line(1000, u'a');
  TLayoutRig rig(line + u"\n" + line);
  EXPECT_EQ(rig.Layout().ColumnX(1, 1000), 5000);
  rig.model.SetCaret(1001 + 600);
  rig.model.Type(u"12");  // two wider characters in the second line
  EXPECT_EQ(rig.Layout().ColumnX(1, 600), 3000);
  EXPECT_EQ(rig.Layout().ColumnX(1, 1002), 5014);
  rig.model.SetCaret(0);
  rig.model.Insert(u"x\n");  // a line before it: the line moves down
  EXPECT_EQ(rig.Layout().ColumnX(2, 1002), 5014);
  EXPECT_EQ(rig.Layout().ColumnX(0, 1), 5);
  // A font change asks again.
  rig.Layout().Reset();
  const int asked = rig.advances.Asked;
  EXPECT_EQ(rig.Layout().ColumnX(0, 1), 5);
  EXPECT_EQ(rig.advances.Asked, asked + 1);
}

}  // namespace
