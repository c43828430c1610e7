/*
 * TTextView connects a TTextModel to a TViewPlatform. It becomes the model's observer, does its
 * own work on each notification and then forwards it to the optional listener. It keeps the scroll
 * position (top_ in lines, left_ in pixels), maps viewport pixels to text positions and back, and
 * runs the mouse through the TPress states. Two flags tie the steps together: TextChanged sets
 * barsStale_ and UpdateScrollBars clears it, while keepView_ stops CaretMoved from scrolling to
 * the caret. TVisibleRuns walks the visible lines and splits each one into runs for a painter.
 */
#include "text_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace karvelin {

namespace {

// How far the scroll timer moves the view sideways per beat while selecting beyond it.
constexpr int kTickSideStep = 20;

}  // namespace

TTextView::TTextView(TTextModel& model, TViewPlatform& platform, TTextObserver* listener)
    : model_(model), platform_(platform), listener_(listener) {
  // This replaces any observer the model had; the view forwards every notification to listener_
  // instead.
  model_.SetObserver(this);
}

TTextView::~TTextView() {
  // Only unset when still this view, so an observer set later is not cut off.
  if (model_.Observer() == this) model_.SetObserver(nullptr);
}

void TTextView::SetMetrics(const TViewMetrics& metrics) {
  metrics_ = metrics;
  // LineHeight is a divisor in PageLines, LineY and PositionAt, so it is kept at least 1.
  metrics_.LineHeight = std::max(1, metrics_.LineHeight);
  UpdateScrollBars();
  PlaceCaret();
  platform_.Invalidate();
}

// --- What is shown ------------------------------------------------------------------------------

void TTextView::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  UpdateScrollBars();
  PlaceCaret();
}

TTextPos TTextView::PageLines() const noexcept {
  // Example: height 100, margin 4, line height 16 gives 96 / 16 = 6 lines; a view shorter than one
  // line still pages by 1.
  return std::max(1, (height_ - metrics_.Margin) / metrics_.LineHeight);
}

int TTextView::LineY(TTextPos line) const noexcept {
  // The top margin only shows while the first line is at the top.
  const int offset = top_ == 0 ? metrics_.Margin : 0;
  // Clamping the row count keeps the multiplication by LineHeight, and the added offset, inside
  // int range for far-off lines.
  const TTextPos rows = std::clamp<TTextPos>(line - top_, INT_MIN / 2 / metrics_.LineHeight,
                                             INT_MAX / 2 / metrics_.LineHeight);
  return offset + static_cast<int>(rows) * metrics_.LineHeight;
}

int TTextView::PosX(TTextPos pos) const {
  const TTextBuffer& text = model_.Text();
  pos = std::clamp<TTextPos>(pos, 0, text.Length());
  const TTextPos line = text.LineOf(pos);
  return static_cast<int>(
      std::floor(ScreenX(model_.Layout().ColumnX(line, pos - text.LineStart(line)))));
}

TTextPos TTextView::PositionAt(int x, int y) const {
  const int offset = y - (top_ == 0 ? metrics_.Margin : 0);
  // Rounded down, also above the first row.
  const TTextPos row = offset < 0 ? -1 - (-offset - 1) / metrics_.LineHeight
                                  : offset / metrics_.LineHeight;
  // A y above or below the text maps to the first or last line.
  const TTextPos line = std::clamp<TTextPos>(top_ + row, 0, model_.Text().LineCount() - 1);
  // The viewport x is turned into the line's layout x before the model looks it up.
  return model_.PositionAt(line, x + left_ - metrics_.Margin);
}

// --- Scrolling ----------------------------------------------------------------------------------

int TTextView::ContentWidth() const {
  // The width is capped so that adding the margins and the caret width cannot overflow int.
  const double width = std::ceil(model_.Layout().ContentWidth());
  return static_cast<int>(std::min<double>(width, INT_MAX / 2)) + 2 * metrics_.Margin +
         metrics_.CaretWidth;
}

TTextPos TTextView::MaxTop() const noexcept {
  return std::max<TTextPos>(0, model_.Text().LineCount() - PageLines());
}

int TTextView::MaxLeft() const {
  return std::max(0, ContentWidth() - width_);
}

void TTextView::UpdateScrollBars() {
  barsStale_ = false;
  // Setting a bar may show or hide it, which resizes the view and comes back here.
  if (updatingBars_) return;
  updatingBars_ = true;
  // SetScrollBars may resize the view, which changes width_ or height_, so a second pass
  // recomputes with the new size. The loop stops once the bars match what was last sent, and two
  // passes bound any show/hide back-and-forth.
  for (int pass = 0; pass < 2; ++pass) {
    TScrollBars bars;
    top_ = std::clamp<TTextPos>(top_, 0, MaxTop());
    left_ = std::clamp(left_, 0, MaxLeft());
    bars.VerticalMax = MaxTop();
    bars.VerticalPage = PageLines();
    bars.Top = top_;
    bars.HorizontalMax = MaxLeft();
    bars.HorizontalPage = width_;
    bars.Left = left_;
    if (barsSet_ && bars == bars_) break;
    bars_ = bars;
    barsSet_ = true;
    platform_.SetScrollBars(bars);
  }
  updatingBars_ = false;
}

void TTextView::ScrollTo(TTextPos top, int left) {
  // Bars left stale by an edit are brought up to date first, so MaxTop and MaxLeft reflect the
  // current text.
  if (barsStale_) UpdateScrollBars();
  top = std::clamp<TTextPos>(top, 0, MaxTop());
  left = std::clamp(left, 0, MaxLeft());
  // With no change there is no repaint and no caret placement.
  if (top == top_ && left == left_) return;
  top_ = top;
  left_ = left;
  UpdateScrollBars();
  platform_.Invalidate();
  PlaceCaret();
}

void TTextView::EnsureCaretVisible() {
  UpdateScrollBars();
  const TTextBuffer& text = model_.Text();
  const TTextPos caret = model_.Caret();
  const TTextPos line = text.LineOf(caret);
  const TTextPos page = PageLines();
  TTextPos top = top_;
  if (line < top_)
    top = line;
  else if (line >= top_ + page)
    top = line - page + 1;
  // In the content's coordinates: the caret's left edge and the room it needs on the right.
  const double x = model_.Layout().ColumnX(line, caret - text.LineStart(line)) + metrics_.Margin;
  const int jump = static_cast<int>(width_ * metrics_.SideJump);
  int left = left_;
  // Example for the right edge: left_ 0, width 200, margin 4, caret width 1, jump 0, caret x 300 +
  // 4 = 304. Then 304 + 1 + 4 > 200, so left becomes 109, which puts the caret's right edge plus
  // the margin exactly at the view's edge.
  if (x - metrics_.Margin < left_)
    left = std::max(0, static_cast<int>(std::floor(x)) - metrics_.Margin - jump);
  else if (x + metrics_.CaretWidth + metrics_.Margin > left_ + width_)
    left = static_cast<int>(std::ceil(x)) + metrics_.CaretWidth + metrics_.Margin - width_ + jump;
  ScrollTo(top, left);
  // ScrollTo places the caret only when it scrolls, so the caret is placed here as well.
  PlaceCaret();
}

void TTextView::PlaceCaret() {
  platform_.PlaceCaret(PosX(model_.Caret()), PosY(model_.Caret()), metrics_.LineHeight);
}

// --- Keys ---------------------------------------------------------------------------------------

void TTextView::Move(TCaretMove move, bool select) {
  const TTextPos page = PageLines();
  // The view scrolls before the model moves the caret by the same page, so the caret's new line is
  // usually in view already.
  if (move == TCaretMove::NextPage) ScrollTo(top_ + page, left_);
  if (move == TCaretMove::PreviousPage) ScrollTo(top_ - page, left_);
  model_.Move(move, select, page);
}

void TTextView::SetCaretKeepingView(TTextPos anchor, TTextPos caret) {
  // CaretMoved reads keepView_ while SetSelection runs; it is reset on an exception too, so later
  // moves follow the caret again.
  keepView_ = true;
  try {
    model_.SetSelection(anchor, caret);
  } catch (...) {
    keepView_ = false;
    throw;
  }
  keepView_ = false;
}

void TTextView::SelectAll() {
  SetCaretKeepingView(0, model_.Text().Length());
}

void TTextView::Copy() {
  if (model_.HasSelection()) platform_.SetClipboardText(model_.SelectedText());
}

void TTextView::Cut() {
  if (!model_.HasSelection()) return;
  Copy();
  model_.DeleteSelection();
}

void TTextView::Paste() {
  const std::u16string text = platform_.ClipboardText();
  // An empty clipboard inserts nothing and so leaves the selection in place.
  if (!text.empty()) model_.Insert(text);
}

TEditMenuState TTextView::MenuState() const {
  TEditMenuState state;
  state.Undo = model_.CanUndo();
  state.Redo = model_.CanRedo();
  state.Cut = state.Copy = state.Delete = model_.HasSelection();
  state.Paste = platform_.ClipboardHasText();
  state.SelectAll = !model_.Empty();
  return state;
}

// --- Mouse --------------------------------------------------------------------------------------

bool TTextView::OnSelection(TTextPos pos) const {
  const TTextRange selection = model_.Selection();
  // The selection's End is excluded: a position right after it is not on it.
  return model_.HasSelection() && pos >= selection.Start && pos < selection.End;
}

bool TTextView::Outside(int x, int y) const noexcept {
  return x < 0 || y < 0 || x >= width_ || y >= height_;
}

void TTextView::ButtonDown(int x, int y, long time, bool shift, bool doubleClick) {
  // The platform knows a double-click; the third click is the view's to count.
  const long since = time - lastClickTime_;
  // A third click needs the previous press to have been a double-click, within the time and
  // distance limits; since >= 0 rejects a clock that went back.
  const bool third = !doubleClick && clickCount_ == 2 && since >= 0 &&
                     since <= clicks_.DoubleClickTime &&
                     std::abs(x - lastClickX_) <= clicks_.DoubleClickDistance &&
                     std::abs(y - lastClickY_) <= clicks_.DoubleClickDistance;
  // After a triple click clickCount_ is 3, so the next click counts as 1 again.
  clickCount_ = doubleClick ? 2 : third ? 3 : 1;
  lastClickTime_ = time;
  lastClickX_ = x;
  lastClickY_ = y;
  pressX_ = mouseX_ = x;
  pressY_ = mouseY_ = y;
  const TTextPos pos = PositionAt(x, y);
  // Word and line selections set no press state, so moving the mouse afterwards changes nothing.
  press_ = TPress::None;
  if (clickCount_ == 2) {
    model_.SelectWordAt(pos);
  } else if (clickCount_ == 3) {
    model_.SelectLineAt(pos);
  } else if (!shift && OnSelection(pos)) {
    // Perhaps the start of dragging the selection; a release without a move places the caret.
    press_ = TPress::MaybeDrag;
    platform_.CaptureMouse(true);
  } else {
    model_.SetSelection(shift ? model_.Anchor() : pos, pos);
    press_ = TPress::Select;
    platform_.CaptureMouse(true);
  }
}

void TTextView::ButtonMove(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  switch (press_) {
    case TPress::None:
      return;
    case TPress::MaybeDrag:
      // Until the mouse moves DragDistance pixels (Manhattan), the press may still turn out to be
      // a plain click.
      if (std::abs(x - pressX_) + std::abs(y - pressY_) < clicks_.DragDistance) return;
      press_ = TPress::Dragging;
      if (platform_.StartDrag()) {
        // The platform's drag ran to its end (its drop came through DropOwn).
        press_ = TPress::None;
        dropCaret_ = -1;
        platform_.CaptureMouse(false);
        platform_.Invalidate();
        return;
      }
      DragOver(x, y, true);
      return;
    case TPress::Dragging:
      DragOver(x, y, true);
      return;
    case TPress::Select:
      // The scroll timer runs only while the mouse is outside the view, so it is switched on or
      // off just as the mouse crosses the edge.
      if (Outside(x, y) != timerOn_) {
        timerOn_ = !timerOn_;
        platform_.SetTimer(timerOn_);
      }
      model_.SetSelection(model_.Anchor(), PositionAt(x, y));
      return;
  }
}

void TTextView::ButtonUp(int x, int y, bool copy) {
  // The state is saved because CancelMouse resets press_.
  const TPress press = press_;
  CancelMouse();
  // A press on the selection released without a drag collapses the selection to a caret there.
  if (press == TPress::MaybeDrag) model_.SetCaret(PositionAt(x, y));
  if (press == TPress::Dragging) DropOwn(x, y, copy);
}

void TTextView::CancelMouse() {
  press_ = TPress::None;
  if (timerOn_) {
    timerOn_ = false;
    platform_.SetTimer(false);
  }
  if (dropCaret_ >= 0) DragLeave();
  platform_.CaptureMouse(false);
}

void TTextView::Tick() {
  // Only a selecting press scrolls; the timer may still beat once after the press ended.
  if (press_ != TPress::Select) return;
  TTextPos top = top_;
  int left = left_;
  if (mouseY_ < 0) --top;
  if (mouseY_ >= height_) ++top;
  if (mouseX_ < 0) left -= kTickSideStep;
  if (mouseX_ >= width_) left += kTickSideStep;
  ScrollTo(top, left);
  // keepView_ stops CaretMoved from scrolling again on top of the scroll this beat made.
  SetCaretKeepingView(model_.Anchor(), PositionAt(mouseX_, mouseY_));
}

// --- Dropping -----------------------------------------------------------------------------------

bool TTextView::DragOver(int x, int y, bool own) {
  const TTextPos pos = PositionAt(x, y);
  // Over its own selection a drag gets -1, meaning no drop there.
  const TTextPos drop = own && OnSelection(pos) ? -1 : pos;
  if (drop != dropCaret_) {
    dropCaret_ = drop;
    platform_.Invalidate();
  }
  return drop >= 0;
}

void TTextView::DragLeave() {
  dropCaret_ = -1;
  platform_.Invalidate();
}

bool TTextView::DropOwn(int x, int y, bool copy) {
  DragLeave();
  return model_.DropSelection(PositionAt(x, y), copy);
}

void TTextView::DropText(int x, int y, std::u16string_view text) {
  DragLeave();
  // The caret is set first so the insert replaces nothing; only the Insert is an undo step.
  model_.SetCaret(PositionAt(x, y));
  model_.Insert(text);
}

// --- What the model tells -----------------------------------------------------------------------

void TTextView::TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) {
  // An edit moves the caret next, and the view follows it, scroll bars first; a change without
  // a caret move (an append) leaves them to the front end's next UpdateScrollBars.
  barsStale_ = true;
  platform_.Invalidate();
  if (listener_) listener_->TextChanged(pos, removed, inserted);
}

void TTextView::TextReplaced(TTextPos oldLength) {
  // A replaced text always shows from its start, with no drop caret.
  top_ = 0;
  left_ = 0;
  dropCaret_ = -1;
  UpdateScrollBars();
  platform_.Invalidate();
  PlaceCaret();
  if (listener_) listener_->TextReplaced(oldLength);
}

void TTextView::CaretMoved(bool selectionChanged) {
  if (!keepView_) {
    EnsureCaretVisible();
  } else {
    if (barsStale_) UpdateScrollBars();
    PlaceCaret();
  }
  platform_.Invalidate();
  if (listener_) listener_->CaretMoved(selectionChanged);
}

void TTextView::PaintNow() noexcept {
  try {
    // PaintNow is noexcept, so a failure of the bars is swallowed here.
    if (barsStale_) UpdateScrollBars();
  } catch (...) {
    // The bars catch up with the next change; the text is painted all the same.
  }
  if (listener_) listener_->PaintNow();
}

// --- The runs a painter draws -------------------------------------------------------------------

TVisibleRuns::TVisibleRuns(const TTextView& view, int left, int top, int right, int bottom)
    : view_(view),
      // In line coordinates, one pixel more each side for glyphs beyond their advance.
      left_(left + view.left_ - view.metrics_.Margin - 1),
      right_(right + view.left_ - view.metrics_.Margin + 1),
      bottom_(bottom),
      line_(view.top_),
      y_(view.LineY(view.top_)) {
  // The first line that reaches below `top`.
  const int height = view.metrics_.LineHeight;
  // Whole lines above `top` are skipped: with y_ 4, top 40 and line height 16, two lines are
  // skipped and y_ becomes 36, the first line reaching below 40.
  if (top > y_) {
    const TTextPos skip = (top - y_) / height;
    line_ += skip;
    y_ += static_cast<int>(skip) * height;
  }
}

bool TVisibleRuns::StartLine() {
  const TTextBuffer& text = view_.model_.Text();
  // Iteration ends past the last line, below the rectangle, or below the view.
  if (line_ >= text.LineCount() || y_ >= bottom_ || y_ >= view_.height_) return false;
  const TTextLayout& layout = view_.model_.Layout();
  const TTextPos start = text.LineStart(line_);
  const TTextPos length = text.LineLength(line_);
  // One column more on each side, for glyphs that reach beyond their advance.
  const TTextPos from = std::max<TTextPos>(0, layout.ColumnAt(line_, left_) - 1);
  const TTextPos to = std::min(length, layout.ColumnAt(line_, right_) + 1);
  pos_ = start + from;
  end_ = start + to;
  // x_ starts at the layout x of the first painted column, so runs line up with an unclipped line.
  x_ = layout.ColumnX(line_, from);
  inLine_ = true;
  breakDone_ = false;
  return true;
}

bool TVisibleRuns::Next(TVisibleRun& run) {
  const TTextModel& model = view_.model_;
  const TTextBuffer& text = model.Text();
  const TTextLayout& layout = model.Layout();
  const TTextRange selection = model.Selection();
  const auto selected = [&](TTextPos pos) { return pos >= selection.Start && pos < selection.End; };
  for (;;) {
    if (!inLine_ && !StartLine()) return false;
    if (pos_ < end_) {
      run = {};
      run.Pos = pos_;
      run.Y = y_;
      run.Selected = selected(pos_);
      const double x = x_;
      // Each tab is a run of its own; its advance is taken at the current x.
      if (text.At(pos_) == u'\t') {
        run.Kind = TVisibleRun::TKind::Tab;
        x_ += layout.AdvanceAt(pos_, x_);
        ++pos_;
      } else {
        // Characters of one selection state and without tabs, drawn at once.
        while (pos_ < end_ && text.At(pos_) != u'\t' && selected(pos_) == run.Selected) {
          x_ += layout.AdvanceAt(pos_, x_);
          ++pos_;
        }
      }
      run.Length = pos_ - run.Pos;
      run.X = view_.ScreenX(x);
      run.Width = x_ - x;
      return true;
    }
    // A selected line break shows as a blank at the line's end, when the end is painted.
    const TTextPos lineEnd = text.LineEnd(line_);
    // The break is shown at most once per line, only when the painted part reached the line's end,
    // never after the last line, and only when the break's position is selected.
    const bool breakShown = !breakDone_ && end_ == lineEnd && line_ + 1 < text.LineCount() &&
                            selected(lineEnd);
    breakDone_ = true;
    if (breakShown) {
      run = {};
      run.Kind = TVisibleRun::TKind::LineBreak;
      run.Pos = lineEnd;
      run.Length = 1;
      run.X = view_.ScreenX(x_);
      run.Width = view_.metrics_.BreakWidth;
      run.Y = y_;
      run.Selected = true;
      return true;
    }
    // The line is done; the next call starts the following one.
    inLine_ = false;
    ++line_;
    y_ += view_.metrics_.LineHeight;
  }
}

}  // namespace karvelin
