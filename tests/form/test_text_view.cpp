// The output area's view without a toolkit: hit testing, the caret kept in view, page moves,
// clicks counted into word and line selections, the selection dragged (moved and copied), the
// scroll timer, the editing menu's state and the runs a painter draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_view.h"

using namespace karvelin;

namespace {

// Every character 10 wide.
class TFixedAdvances : public TCharAdvances {
 public:
  double Advance(char16_t) const override { return 10; }
  double PairAdvance(char16_t, char16_t) const override { return 20; }
};

class TFakePlatform : public TViewPlatform {
 public:
  void SetScrollBars(const TScrollBars& bars) override { Bars = bars; }
  void Invalidate() override { ++Invalidated; }
  void PlaceCaret(int x, int y, int) override {
    CaretX = x;
    CaretY = y;
  }
  std::u16string ClipboardText() override { return Clipboard; }
  bool ClipboardHasText() const override { return !Clipboard.empty(); }
  void SetClipboardText(std::u16string_view text) override { Clipboard = text; }
  void SetTimer(bool on) override { Timer = on; }
  void CaptureMouse(bool on) override { Captured = on; }

  TScrollBars Bars;
  int Invalidated = 0;
  int CaretX = -1;
  int CaretY = -1;
  std::u16string Clipboard;
  bool Timer = false;
  bool Captured = false;
};

// A view 100 x 50 pixels, lines 10 high: five lines in view, ten characters a line.
struct TFixture {
  explicit TFixture(std::u16string_view text, int margin = 0, double sideJump = 0) {
    model.Layout().SetAdvances(&advances);
    model.Layout().SetTabStop(40);
    TViewMetrics metrics;
    metrics.LineHeight = 10;
    metrics.Margin = margin;
    metrics.BreakWidth = 5;
    metrics.SideJump = sideJump;
    view.SetMetrics(metrics);
    view.Resize(100, 50 + margin);
    model.SetText(text);
  }
  std::u16string Selected() const { return model.SelectedText(); }

  TFixedAdvances advances;
  TTextModel model;
  TFakePlatform platform;
  TTextView view{model, platform};
};

std::u16string Lines(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u'\n';
    text += u"line";
    text += static_cast<char16_t>(u'0' + i % 10);
  }
  return text;
}

TEST(TextView, PositionAtCountsTheMarginAndTheRowsBeyondTheText) {
  TFixture f(u"abc\nde\nfghij", 4);
  const struct {
    int X, Y;
    TTextPos Pos;
  } cases[] = {
      {4, 4, 0},      // the first character's left edge
      {18, 4, 1},     // in the right half of 'a'
      {13, 4, 1},     // just past the middle of 'a'... at 13 - 4 = 9: nearer to 'b'
      {0, 0, 0},      // in the margin
      {-50, -30, 0},  // above and left of the view: the first line's start
      {500, 14, 6},   // beyond the end of "de": its end
      {24, 24, 9},    // the third line, column 2
      {24, 900, 9},   // below the text: the last line
  };
  for (const auto& c : cases) EXPECT_EQ(f.view.PositionAt(c.X, c.Y), c.Pos) << c.X << "," << c.Y;
  // Scrolled, the margin above the first line is gone.
  TFixture g(Lines(20), 4);
  g.view.ScrollTo(3, 0);
  EXPECT_EQ(g.view.PositionAt(4, 0), g.model.Text().LineStart(3));
  EXPECT_EQ(g.view.LineY(3), 0);
}

TEST(TextView, ScrollBarsAndScrollingStayInTheirRange) {
  TFixture f(Lines(20) + u"\n" + std::u16string(30, u'x'));
  // 21 lines, 5 in view; 300 pixels of the longest line and the caret's 1 in 100.
  EXPECT_EQ(f.platform.Bars.VerticalMax, 16);
  EXPECT_EQ(f.platform.Bars.VerticalPage, 5);
  EXPECT_EQ(f.platform.Bars.HorizontalMax, 201);
  EXPECT_EQ(f.platform.Bars.HorizontalPage, 100);
  f.view.ScrollTo(100, 1000);
  EXPECT_EQ(f.view.Top(), 16);
  EXPECT_EQ(f.view.Left(), 201);
  EXPECT_EQ(f.platform.Bars.Top, 16);
  f.view.ScrollLines(-20);
  EXPECT_EQ(f.view.Top(), 0);
  // A taller view needs fewer lines of range and pulls the top back.
  f.view.ScrollTo(16, 0);
  f.view.Resize(100, 200);
  EXPECT_EQ(f.view.Top(), 1);
  EXPECT_EQ(f.platform.Bars.VerticalMax, 1);
}

TEST(TextView, TheCaretIsKeptInViewAsThePolicySays) {
  const std::u16string text = Lines(20) + u"\n" + std::u16string(40, u'x');
  const struct {
    double SideJump;
    int LeftRight;  // after the caret went to column 12 of the long line
    int LeftBack;   // after it came back to column 1
  } cases[] = {
      // Just far enough: the caret's right edge at the view's right edge, its left edge at the
      // view's left edge.
      {0, 21, 10},
      // A third of the width beyond it, as the Windows edit control goes.
      {1.0 / 3, 54, 0},
  };
  for (const auto& c : cases) {
    TFixture f(text, 0, c.SideJump);
    const TTextPos longLine = f.model.Text().LineStart(20);
    f.model.SetCaret(longLine + 12);
    EXPECT_EQ(f.view.Top(), 16);
    EXPECT_EQ(f.view.Left(), c.LeftRight) << c.SideJump;
    EXPECT_EQ(f.platform.CaretY, 40);
    EXPECT_EQ(f.platform.CaretX, 120 - c.LeftRight);
    f.model.SetCaret(longLine + 1);
    EXPECT_EQ(f.view.Left(), c.LeftBack) << c.SideJump;
    // Never beyond the end of the range.
    f.view.Move(TCaretMove::LineEnd, false);
    EXPECT_EQ(f.view.Left(), 301);
    f.view.Move(TCaretMove::DocumentStart, false);
    EXPECT_EQ(f.view.Top(), 0);
    EXPECT_EQ(f.view.Left(), 0);
    EXPECT_EQ(f.platform.CaretY, 0);
  }
}

TEST(TextView, PageMovesTakeTheViewAlongAndSelectAllLeavesIt) {
  TFixture f(Lines(20));
  f.model.SetCaret(f.model.Text().LineStart(2) + 3);
  f.view.Move(TCaretMove::NextPage, false);
  // Five lines on, the caret in the same row of the screen.
  EXPECT_EQ(f.view.Top(), 5);
  EXPECT_EQ(f.model.Caret(), f.model.Text().LineStart(7) + 3);
  f.view.Move(TCaretMove::NextPage, true);
  EXPECT_EQ(f.view.Top(), 10);
  EXPECT_EQ(f.model.Anchor(), f.model.Text().LineStart(7) + 3);
  f.view.Move(TCaretMove::PreviousPage, false);
  f.view.Move(TCaretMove::PreviousPage, false);
  f.view.Move(TCaretMove::PreviousPage, false);
  EXPECT_EQ(f.view.Top(), 0);
  EXPECT_EQ(f.model.Caret(), 3);
  f.view.ScrollTo(4, 0);
  f.view.SelectAll();
  EXPECT_EQ(f.view.Top(), 4);
  EXPECT_EQ(f.Selected(), f.model.Text().ToString());
}

TEST(TextView, ClicksCountIntoWordAndLineSelections) {
  // Each press: x, time, and whether the platform calls it a double-click; all at y = 15.
  struct TPress {
    int X;
    long Time;
    bool Double;
  };
  const struct {
    const char* Name;
    std::vector<TPress> Presses;
    std::u16string Selected;
    int Clicks;
  } cases[] = {
      {"one click", {{25, 0, false}}, u"", 1},
      {"double", {{25, 0, false}, {26, 300, true}}, u"ef", 2},
      {"triple", {{25, 0, false}, {26, 300, true}, {25, 600, false}}, u"ab ef\n", 3},
      {"a fourth click starts over",
       {{25, 0, false}, {26, 300, true}, {25, 600, false}, {25, 700, false}},
       u"",
       1},
      {"too slow for a triple", {{25, 0, false}, {26, 300, true}, {25, 801, false}}, u"", 1},
      {"too far for a triple", {{25, 0, false}, {26, 300, true}, {31, 400, false}}, u"", 1},
      {"a double-click on its own", {{42, 0, true}}, u"ef", 2},
  };
  for (const auto& c : cases) {
    TFixture f(u"xyz\nab ef\nlast");
    for (const TPress& press : c.Presses) {
      f.view.ButtonDown(press.X, 15, press.Time, false, press.Double);
      f.view.ButtonUp(press.X, 15, false);
    }
    EXPECT_EQ(f.Selected(), c.Selected) << c.Name;
    EXPECT_EQ(f.view.Clicks(), c.Clicks) << c.Name;
    EXPECT_FALSE(f.platform.Captured) << c.Name;
  }
}

TEST(TextView, PressingAndMovingSelectsAndShiftExtends) {
  TFixture f(u"0123456789\nabcdefghij");
  f.view.ButtonDown(20, 5, 0, false);
  EXPECT_TRUE(f.platform.Captured);
  f.view.ButtonMove(50, 5);
  f.view.ButtonMove(30, 15);
  f.view.ButtonUp(30, 15, false);
  EXPECT_EQ(f.Selected(), u"23456789\nabc");
  f.view.ButtonDown(10, 5, 5000, true);
  f.view.ButtonUp(10, 5, false);
  EXPECT_EQ(f.Selected(), u"1");
}

TEST(TextView, TheTimerScrollsWhileSelectingBeyondTheView) {
  TFixture f(Lines(20));
  f.view.ButtonDown(0, 5, 0, false);
  f.view.ButtonMove(10, 49);
  EXPECT_FALSE(f.platform.Timer);
  f.view.ButtonMove(10, 80);
  EXPECT_TRUE(f.platform.Timer);
  const TTextPos top = f.view.Top();
  f.view.Tick();
  f.view.Tick();
  EXPECT_EQ(f.view.Top(), top + 2);
  // The selection reaches the line under the mouse, below the view's last row.
  EXPECT_EQ(f.model.Text().LineOf(f.model.Caret()), f.view.Top() + 8);
  f.view.ButtonUp(10, 80, false);
  EXPECT_FALSE(f.platform.Timer);
  EXPECT_EQ(f.model.Anchor(), 0);
}

TEST(TextView, DraggingTheSelectionMovesOrCopiesIt) {
  const struct {
    const char* Name;
    int ToX, ToY;
    bool Copy;
    std::u16string Text;
    std::u16string Selected;
  } cases[] = {
      {"moved to the next line", 10, 15, false, u"0189\na234567bcd", u"234567"},
      {"copied with Ctrl", 10, 15, true, u"0123456789\na234567bcd", u"234567"},
      {"moved to the line's start", 0, 5, false, u"2345670189\nabcd", u"234567"},
      {"dropped on itself: stays", 40, 5, false, u"0123456789\nabcd", u"234567"},
  };
  for (const auto& c : cases) {
    TFixture f(u"0123456789\nabcd");
    f.model.SetSelection(2, 8);
    f.view.ButtonDown(30, 5, 0, false);
    f.view.ButtonMove(31, 6);  // not yet a drag
    EXPECT_LT(f.view.DropCaret(), 0) << c.Name;
    f.view.ButtonMove(c.ToX, c.ToY);
    EXPECT_TRUE(f.view.Dragging()) << c.Name;
    f.view.ButtonUp(c.ToX, c.ToY, c.Copy);
    EXPECT_EQ(f.model.Text().ToString(), c.Text) << c.Name;
    EXPECT_EQ(f.Selected(), c.Selected) << c.Name;
    EXPECT_LT(f.view.DropCaret(), 0) << c.Name;
  }
  // A press on the selection and a release without a move places the caret; one undo step
  // takes a move back whole.
  TFixture f(u"0123456789\nabcd");
  f.model.SetSelection(2, 8);
  f.view.ButtonDown(30, 5, 0, false);
  f.view.ButtonUp(30, 5, false);
  EXPECT_EQ(f.model.Caret(), 3);
  EXPECT_FALSE(f.model.HasSelection());
  f.model.SetSelection(2, 8);
  f.view.ButtonDown(30, 5, 5000, false);
  f.view.ButtonMove(10, 15);
  f.view.ButtonUp(10, 15, false);
  f.model.Undo();
  EXPECT_EQ(f.model.Text().ToString(), u"0123456789\nabcd");
}

// A platform with a drag and drop of its own: the drag runs there, its drop comes back.
TEST(TextView, APlatformDragDropsThroughTheView) {
  struct TDragPlatform : TFakePlatform {
    bool StartDrag() override {
      Over = View->DragOver(5, 15, true);
      Dropped = View->DropOwn(5, 15, false);
      return true;
    }
    TTextView* View = nullptr;
    bool Over = false;
    bool Dropped = false;
  };
  TFixedAdvances advances;
  TTextModel model;
  model.Layout().SetAdvances(&advances);
  TDragPlatform platform;
  TTextView view(model, platform);
  platform.View = &view;
  TViewMetrics metrics;
  metrics.LineHeight = 10;
  view.SetMetrics(metrics);
  view.Resize(100, 50);
  model.SetText(u"abc\nxyz");
  model.SetSelection(0, 2);
  view.ButtonDown(5, 5, 0, false);
  view.ButtonMove(5, 15);
  EXPECT_TRUE(platform.Over);
  EXPECT_TRUE(platform.Dropped);
  EXPECT_EQ(model.Text().ToString(), u"c\nxabyz");
  EXPECT_FALSE(view.Dragging());
}

TEST(TextView, TheMenuAndTheClipboardCommands) {
  TFixture f(u"abc");
  EXPECT_EQ(f.view.MenuState(), (TEditMenuState{false, false, false, false, false, false, true}));
  f.model.SetSelection(0, 2);
  f.view.Cut();
  EXPECT_EQ(f.platform.Clipboard, u"ab");
  EXPECT_EQ(f.view.MenuState(), (TEditMenuState{true, false, false, false, true, false, true}));
  f.view.Paste();
  f.view.Paste();
  EXPECT_EQ(f.model.Text().ToString(), u"ababc");
  f.model.Undo();
  f.model.SelectAll();
  EXPECT_EQ(f.view.MenuState(), (TEditMenuState{true, true, true, true, true, true, true}));
  TFixture empty(u"");
  EXPECT_FALSE(empty.view.MenuState().SelectAll);
}

std::string Describe(const TVisibleRun& run) {
  const char* kinds[] = {"text", "tab", "break"};
  return std::string(kinds[static_cast<int>(run.Kind)]) + " " + std::to_string(run.Pos) + "+" +
         std::to_string(run.Length) + " at " + std::to_string(static_cast<int>(run.X)) + "," +
         std::to_string(run.Y) + " w" + std::to_string(static_cast<int>(run.Width)) +
         (run.Selected ? " selected" : "");
}

std::vector<std::string> Runs(const TTextView& view, int left, int top, int right, int bottom) {
  std::vector<std::string> runs;
  TVisibleRuns visible(view, left, top, right, bottom);
  TVisibleRun run;
  while (visible.Next(run)) runs.push_back(Describe(run));
  return runs;
}

TEST(TextView, TheVisibleRunsSplitAtTabsAndTheSelection) {
  // Tab stops every 40 pixels.
  TFixture f(u"ab\tcd\nefgh\nij", 4);
  f.model.SetSelection(4, 8);  // "d", the break, "ef"
  EXPECT_EQ(Runs(f.view, 0, 0, 100, 54),
            (std::vector<std::string>{
                "text 0+2 at 4,4 w20",
                "tab 2+1 at 24,4 w20",
                "text 3+1 at 44,4 w10",
                "text 4+1 at 54,4 w10 selected",
                "break 5+1 at 64,4 w5 selected",
                "text 6+2 at 4,14 w20 selected",
                "text 8+2 at 24,14 w20",
                "text 11+2 at 4,24 w20",
            }));
  // Only the rows and columns in the rectangle, from the column under its left edge (rounded
  // to the nearest edge, a column before it); a selected break beyond it is not painted.
  EXPECT_EQ(Runs(f.view, 30, 14, 40, 24), (std::vector<std::string>{"text 8+2 at 24,14 w20"}));
  // Scrolled sideways and down: the columns move left, the margin above goes.
  TFixture g(Lines(10) + u"\n" + std::u16string(30, u'x'), 4);
  g.view.ScrollTo(6, 100);
  EXPECT_EQ(Runs(g.view, 0, 40, 10, 50), (std::vector<std::string>{"text 69+3 at -6,40 w30"}));
}

}  // namespace
