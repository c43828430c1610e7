// The output area's lines: what reaches the model, the bytes of its text, and the capacity rule
// at its boundaries, the same table the core's lines pass.

#include <gtest/gtest.h>

#include "errors.h"
#include "model_lines.h"
#include "support/line_capacity_cases.h"
#include "text_model.h"

using namespace karvelin;

namespace {

// The observer's paint request, as the run uses it.
class TPaintCounter : public TTextObserver {
 public:
  void TextChanged(TTextPos, TTextPos, TTextPos) override {}
  void TextReplaced(TTextPos) override {}
  void CaretMoved(bool) override {}
  void PaintNow() noexcept override { ++Paints; }
  int Paints = 0;
};

TEST(ModelLines, KeepsEveryCharacter) {
  TTextModel model;
  TModelLines lines(model);
  lines.BeginUpdate();
  lines.Clear();
  lines.Add(
      "a\xA0"
      "b\x80\t");  // no-break space and euro sign
  lines.Add("");
  EXPECT_TRUE(model.Empty());  // nothing reaches the model during a run
  lines.EndUpdate();
  EXPECT_EQ(lines.Text(),
            "a\xA0"
            "b\x80\t\r\n\r\n");
  EXPECT_EQ(model.Text().ToString(), u"a\u00A0b\u20AC\t\n\n");
  EXPECT_EQ(lines.TextLength(), 9u);
  lines.Clear();
  EXPECT_EQ(lines.Text(), "");
}

TEST(ModelLines, Capacity) {
  TTextModel model;
  TModelLines lines(model, 10);
  lines.BeginUpdate();
  lines.Clear();
  lines.Add("12345");  // 7 of 10
  EXPECT_THROW(lines.Add("6789"), EOutOfResources);
  lines.EndUpdate();
  // What the area took of the failing line stays, and shows.
  EXPECT_EQ(lines.Text(), "12345\r\n678");
  EXPECT_EQ(model.Text().ToString(), u"12345\n678");
  try {
    lines.Add("x");
    FAIL() << "the full area took another line";
  } catch (const EOutOfResources& error) {
    EXPECT_STREQ(error.what(), kMsgLineInsertFailed);
  }
}

class ModelLinesCapacity : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ModelLinesCapacity, Boundaries) {
  const auto [index, inRun] = GetParam();
  const test::TLineCapacityCase& c = test::kLineCapacityCases[index];
  SCOPED_TRACE(c.Name);
  TTextModel model;
  TModelLines lines(model, c.Capacity);
  // During a run the lines collect apart from the model; outside one they go straight in.
  if (inRun) lines.BeginUpdate();
  lines.Clear();
  if (!c.Before.empty()) lines.Add(c.Before);
  bool threw = false;
  try {
    lines.Add(c.Line);
  } catch (const EOutOfResources&) {
    threw = true;
  }
  if (inRun) lines.EndUpdate();
  EXPECT_EQ(threw, !c.Fits);
  EXPECT_EQ(lines.Text(), std::string(c.Kept));
  EXPECT_EQ(lines.TextLength(), c.Kept.size());
  EXPECT_LE(lines.TextLength(), c.Capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelLinesCapacity,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(test::kLineCapacityCases))),
                     testing::Bool()));

TEST(ModelLines, HalfLineBreakGoesWithAnEdit) {
  TTextModel model;
  TModelLines lines(model, 5);
  EXPECT_THROW(lines.Add("abcd"), EOutOfResources);
  EXPECT_EQ(lines.Text(), "abcd\r");
  EXPECT_EQ(model.Text().ToString(), u"abcd");
  // The CR shows as nothing; once the user edits the text, the text is what the area shows.
  model.SetCaret(model.Text().Length());
  model.Insert(u"e");
  EXPECT_EQ(lines.Text(), "abcde");
  EXPECT_EQ(lines.TextLength(), 5u);
}

// A run writes its lines where the previous text was: what the user typed and its undo history
// are gone, during the run nothing of it counts, and a run that ends after the Clear leaves an
// empty area.
TEST(ModelLines, ARunReplacesTheEditedText) {
  TTextModel model;
  TModelLines lines(model);
  lines.Add("12\t34\t");
  model.SetCaret(2);
  model.Insert(u"typed");
  EXPECT_TRUE(model.CanUndo());

  lines.BeginUpdate();
  lines.Reserve(100);
  lines.Clear();
  EXPECT_EQ(lines.Text(), "");
  EXPECT_EQ(lines.TextLength(), 0u);
  lines.Add("5\t");
  lines.Add("6\t");
  EXPECT_EQ(lines.Text(), "5\t\r\n6\t\r\n");
  lines.EndUpdate();
  EXPECT_EQ(model.Text().ToString(), u"5\t\n6\t\n");
  EXPECT_EQ(model.Text().LineCount(), 3);
  EXPECT_FALSE(model.CanUndo());

  lines.BeginUpdate();
  lines.Clear();
  lines.EndUpdate();
  EXPECT_TRUE(model.Empty());
  EXPECT_EQ(lines.Text(), "");
}

// Show hands the lines over during the run and has the area paint them at once.
TEST(ModelLines, ShowPaintsWhatTheRunWrote) {
  TTextModel model;
  TPaintCounter observer;
  model.SetObserver(&observer);
  TModelLines lines(model);
  lines.BeginUpdate();
  lines.Clear();
  lines.Add("1");
  lines.Show();
  EXPECT_EQ(observer.Paints, 1);
  EXPECT_EQ(model.Text().ToString(), u"1\n");
  lines.Add("2");
  lines.EndUpdate();
  EXPECT_EQ(model.Text().ToString(), u"1\n2\n");
  EXPECT_EQ(lines.Text(), "1\r\n2\r\n");
  model.SetObserver(nullptr);
}

}  // namespace
