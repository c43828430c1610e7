#pragma once

// The output area's view, free of any toolkit: what part of the text is shown (the top line and
// the horizontal offset), the caret-visible policy, hit testing, page moves, the mouse (click
// counting, selecting by dragging, dragging the selection to move or copy it), the context menu's
// state and the runs a painter draws. A front end implements TViewPlatform (scroll bars,
// invalidating, the caret, the clipboard, a timer), turns its events into the view's and the
// model's commands and draws what TVisibleRuns hands it; nothing else of the area is its own.
//
// Coordinates are the viewport's pixels; a line's x is its layout's (0 at the line's start).

#include <string>
#include <string_view>

#include "text_model.h"

namespace karvelin {

// What the view sets the scroll bars to: vertical in lines, horizontal in pixels; each bar runs
// from 0 to its maximum, its thumb a page long.
struct TScrollBars {
  TTextPos VerticalMax = 0;
  TTextPos VerticalPage = 1;
  TTextPos Top = 0;
  int HorizontalMax = 0;
  int HorizontalPage = 0;
  int Left = 0;
  friend bool operator==(const TScrollBars&, const TScrollBars&) = default;
};

// Which commands of the editing menu can run now.
struct TEditMenuState {
  bool Undo = false;
  bool Redo = false;
  bool Cut = false;
  bool Copy = false;
  bool Paste = false;
  bool Delete = false;
  bool SelectAll = false;
  friend bool operator==(const TEditMenuState&, const TEditMenuState&) = default;
};

// What the view needs of its platform.
class TViewPlatform {
 public:
  virtual ~TViewPlatform() = default;
  virtual void SetScrollBars(const TScrollBars& bars) = 0;
  // The whole area is to be painted again.
  virtual void Invalidate() = 0;
  // The caret's place (after a move or a scroll), `height` pixels tall from (x, y).
  virtual void PlaceCaret(int x, int y, int height) = 0;
  // The clipboard's text (empty when it holds none); may throw.
  virtual std::u16string ClipboardText() = 0;
  virtual bool ClipboardHasText() const = 0;
  virtual void SetClipboardText(std::u16string_view text) = 0;
  // The timer that scrolls while the mouse selects beyond the area: on, it calls Tick() every
  // few tens of milliseconds.
  virtual void SetTimer(bool on) = 0;
  // The mouse stays the area's while a button is down (even beyond it).
  virtual void CaptureMouse(bool on) { (void)on; }
  // Dragging the selection began: a platform with a drag and drop of its own runs it and
  // returns true (its drop comes back through DragOver/Drop); false lets the view drag within
  // the area itself.
  virtual bool StartDrag() { return false; }
};

// The fixed measures of a view.
struct TViewMetrics {
  int LineHeight = 1;
  // The blank border left of the text, and above it while the first line is at the top.
  int Margin = 0;
  int CaretWidth = 1;
  // The width of a selected line break.
  int BreakWidth = 3;
  // When the caret leaves the view sideways, the view goes this share of its width beyond it
  // (0: just far enough).
  double SideJump = 0;
};

// The mouse's settings of the system.
struct TClickSettings {
  // How soon and how near (pixels each way) a third click follows a double-click.
  long DoubleClickTime = 500;  // milliseconds
  int DoubleClickDistance = 4;
  int DragDistance = 4;  // pixels (Manhattan) before a press on the selection drags it
};

// One piece of a painted line: a run of characters of one selection state, a tab's blank, or a
// selected line break. The painter fills Selected pieces with the highlight and draws the text
// of Text pieces at (X, Y), in viewport coordinates.
struct TVisibleRun {
  enum class TKind { Text, Tab, LineBreak };
  TKind Kind = TKind::Text;
  TTextPos Pos = 0;  // the first character's position in the text
  TTextPos Length = 0;
  double X = 0;
  double Width = 0;
  int Y = 0;
  bool Selected = false;
};

class TTextView;

// The runs that reach into a rectangle of the viewport, line by line, left to right.
class TVisibleRuns {
 public:
  TVisibleRuns(const TTextView& view, int left, int top, int right, int bottom);
  bool Next(TVisibleRun& run);

 private:
  bool StartLine();

  const TTextView& view_;
  double left_;
  double right_;
  int bottom_;
  TTextPos line_;
  int y_;
  TTextPos pos_ = 0;
  TTextPos end_ = 0;  // where this line's painted part ends
  double x_ = 0;
  bool inLine_ = false;
  bool breakDone_ = false;
};

class TTextView : private TTextObserver {
 public:
  // The view of `model`, which it observes, telling `listener` (may be null) of every change
  // after its own work.
  TTextView(TTextModel& model, TViewPlatform& platform, TTextObserver* listener = nullptr);
  ~TTextView() override;
  TTextView(const TTextView&) = delete;
  TTextView& operator=(const TTextView&) = delete;

  TTextModel& Model() noexcept { return model_; }
  const TTextModel& Model() const noexcept { return model_; }
  const TViewMetrics& Metrics() const noexcept { return metrics_; }
  void SetMetrics(const TViewMetrics& metrics);
  void SetClickSettings(const TClickSettings& settings) noexcept { clicks_ = settings; }

  // --- What is shown ---
  void Resize(int width, int height);
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  TTextPos Top() const noexcept { return top_; }
  int Left() const noexcept { return left_; }
  // Lines that fit whole into the view (at least 1): the page of page moves.
  TTextPos PageLines() const noexcept;
  // The y of the top of `line` (may be outside the view).
  int LineY(TTextPos line) const noexcept;
  // The viewport x of a line's x.
  double ScreenX(double x) const noexcept { return x + metrics_.Margin - left_; }
  // The viewport x of the left edge of the character at `pos`, and the y of its line.
  int PosX(TTextPos pos) const;
  int PosY(TTextPos pos) const { return LineY(model_.Text().LineOf(pos)); }
  // The position under (x, y): the nearest character edge in the line at y (lines above or below
  // the text count as the first or last).
  TTextPos PositionAt(int x, int y) const;

  // --- Scrolling ---
  void ScrollTo(TTextPos top, int left);
  void ScrollLines(TTextPos lines) { ScrollTo(top_ + lines, left_); }
  // Brings the caret into view, as the metrics' policy says.
  void EnsureCaretVisible();
  void UpdateScrollBars();
  bool ScrollBarsStale() const noexcept { return barsStale_; }

  // --- Keys ---
  // A caret move of the keys; a page move takes the view a page along too, the caret keeping
  // its place on the screen.
  void Move(TCaretMove move, bool select);
  // Selects everything, the view staying where it is.
  void SelectAll();
  void Cut();
  void Copy();
  void Paste();
  TEditMenuState MenuState() const;

  // --- Mouse ---
  // A press of the main button at `time` (milliseconds, the platform's clock): one click places
  // the caret (with `shift` it extends the selection), a press on the selection may start
  // dragging it; a double-click (the platform's `doubleClick`) selects the word, and a click
  // soon after it at its place the line.
  void ButtonDown(int x, int y, long time, bool shift, bool doubleClick = false);
  // The mouse moved with the main button down.
  void ButtonMove(int x, int y);
  // The main button came up; `copy`: Ctrl was held (a dragged selection is copied, not moved).
  void ButtonUp(int x, int y, bool copy);
  // The mouse is lost to someone else (capture taken, a system drag over).
  void CancelMouse();
  // The scroll timer's beat while selecting beyond the view.
  void Tick();
  // The clicks of the last press: 1, 2 or 3.
  int Clicks() const noexcept { return clickCount_; }
  bool Dragging() const noexcept { return press_ == TPress::Dragging; }

  // --- Dropping (the platform's drag and drop, or the view's own drag) ---
  // A drag over (x, y): whether it may drop there (not inside the dragged selection when it is
  // `own`); shows the drop caret.
  bool DragOver(int x, int y, bool own);
  void DragLeave();
  // Drops the area's own selection at (x, y), moved or copied; false when it stays where it is.
  bool DropOwn(int x, int y, bool copy);
  // Drops `text` from elsewhere at (x, y).
  void DropText(int x, int y, std::u16string_view text);
  // Where a drop would go, -1 for none.
  TTextPos DropCaret() const noexcept { return dropCaret_; }

 private:
  friend class TVisibleRuns;
  enum class TPress { None, Select, MaybeDrag, Dragging };

  // --- TTextObserver ---
  void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override;
  void TextReplaced(TTextPos oldLength) override;
  void CaretMoved(bool selectionChanged) override;
  void PaintNow() noexcept override;

  int ContentWidth() const;
  TTextPos MaxTop() const noexcept;
  int MaxLeft() const;
  void PlaceCaret();
  void SetCaretKeepingView(TTextPos anchor, TTextPos caret);
  bool OnSelection(TTextPos pos) const;
  bool Outside(int x, int y) const noexcept;

  TTextModel& model_;
  TViewPlatform& platform_;
  TTextObserver* listener_;
  TViewMetrics metrics_;
  TClickSettings clicks_;
  int width_ = 0;
  int height_ = 0;
  TTextPos top_ = 0;
  int left_ = 0;
  bool keepView_ = false;  // the caret moves without the view following it
  bool barsStale_ = false;
  bool updatingBars_ = false;
  TScrollBars bars_;
  bool barsSet_ = false;

  TPress press_ = TPress::None;
  int pressX_ = 0;
  int pressY_ = 0;
  int mouseX_ = 0;
  int mouseY_ = 0;
  long lastClickTime_ = 0;
  int lastClickX_ = 0;
  int lastClickY_ = 0;
  int clickCount_ = 0;
  bool timerOn_ = false;
  TTextPos dropCaret_ = -1;
};

}  // namespace karvelin
