/*
 * A scrolling plain-text area built on QAbstractScrollArea. The text lives in model_, whose layout
 * measures characters through advances_, and view_ turns the text into scroll positions, hit tests
 * and selection. The widget serves as view_'s platform: it sets the scroll bars, repaints, moves
 * the caret, uses the clipboard and runs the drag-scroll timer. It also receives the model's
 * change and caret notices and passes them on as textChanged and accessibility events. Qt's entry
 * points run inside Guarded, so an exception reaches errorHandler_ instead of the event loop.
 * ResetMetrics must run again after every font change.
 */
#include "matrix_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "accessibility.h"
#include "main_form.h"

namespace karvelin {

namespace {

// Pixels moved by one horizontal scroll-bar arrow step.
constexpr int kHorizontalStep = 20;
// Interval between drag-scroll ticks, each of which calls view_.Tick.
constexpr int kScrollTimerMs = 50;

QString MenuText(const char* text, QKeySequence::StandardKey key) {
  // The "QWidgetTextControl" context lets Qt's own translations of the standard edit menu apply.
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  const QKeySequence sequence(key);
  // The shortcut follows a tab so that the menu shows it in its own column. UnknownKey, used by
  // Delete, adds none.
  if (key != QKeySequence::UnknownKey && !sequence.isEmpty())
    label += u'\t' + sequence.toString(QKeySequence::NativeText);
  return label;
}

std::u16string_view View(const QString& text) {
  // Views the QString's UTF-16 without copying; the view is valid only while that string lives
  // unchanged.
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

double TMatrixEdit::TFontAdvances::Advance(char16_t c) const {
  return metrics_.horizontalAdvance(QChar(c));
}

double TMatrixEdit::TFontAdvances::PairAdvance(char16_t high, char16_t low) const {
  const QChar pair[] = {QChar(high), QChar(low)};
  // A surrogate pair is measured as one string, so the advance is that of the combined character,
  // not of two halves.
  return metrics_.horizontalAdvance(QString(pair, 2));
}

template <typename THandler>
bool TMatrixEdit::Guarded(THandler&& handler) noexcept {
  try {
    // Returns the handler's result. A thrown exception is reported and counts as handled (true),
    // so Qt treats the event as consumed.
    return handler();
  } catch (...) {
    ReportFailure();
    return true;
  }
}

void TMatrixEdit::ReportFailure() noexcept {
  // Building the message or running the handler may itself throw; that is swallowed to keep the
  // noexcept. Without a handler, nothing is shown.
  try {
    const std::string message = CurrentFailureMessage();
    if (errorHandler_) errorHandler_(message);
  } catch (...) {
    // Nothing is left to tell the user with; the area stays usable.
  }
}

TMatrixEdit::TMatrixEdit(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(model_), advances_(font()), view_(model_, *this, this) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  horizontalScrollBar()->setSingleStep(kHorizontalStep);
  verticalScrollBar()->setSingleStep(1);
  // Qt's start-drag distance serves both as the double-click tolerance and as the drag threshold.
  TClickSettings clicks;
  clicks.DoubleClickTime = QApplication::doubleClickInterval();
  clicks.DoubleClickDistance = QApplication::startDragDistance();
  clicks.DragDistance = QApplication::startDragDistance();
  view_.SetClickSettings(clicks);
  // Sets line height, margins and the layout's advances before anything is measured or painted.
  ResetMetrics();
  InstallAccessibility();
}

TMatrixEdit::~TMatrixEdit() = default;

// --- The text -----------------------------------------------------------------------------------

QString TMatrixEdit::textRange(TTextPos pos, TTextPos length) const {
  // Both values are clamped into the text. For example, with 10 characters, pos 8 and length 5
  // give the 2 characters 8 and 9, and a negative pos becomes 0.
  pos = std::clamp<TTextPos>(pos, 0, text().Length());
  length = std::clamp<TTextPos>(length, 0, text().Length() - pos);
  // CopyTo fills all length characters, so the buffer may start uninitialized.
  QString range(length, Qt::Uninitialized);
  text().CopyTo(pos, length, reinterpret_cast<char16_t*>(range.data()));
  return range;
}

QString TMatrixEdit::toPlainText() const {
  return textRange(0, text().Length());
}

void TMatrixEdit::setPlainText(const QString& text) {
  model_.SetText(View(text));
}

void TMatrixEdit::insertPlainText(const QString& text) {
  model_.Insert(View(text));
}

QString TMatrixEdit::selectedText() const {
  const TTextRange range = model_.Selection();
  return textRange(range.Start, range.End - range.Start);
}

void TMatrixEdit::selectAll() {
  view_.SelectAll();
  // Also offers the selection to the platform's primary selection, where one exists.
  CopyToSelectionClipboard();
}

void TMatrixEdit::cut() {
  view_.Cut();
}

void TMatrixEdit::copy() const {
  // With no selection, the clipboard keeps its contents.
  if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TMatrixEdit::paste() {
  view_.Paste();
}

void TMatrixEdit::CopyToSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hasSelection() && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

void TMatrixEdit::setTabStopDistance(qreal distance) {
  // A non-positive or unchanged distance is ignored. Otherwise tab positions change the line
  // widths, so the scroll ranges are recomputed and the whole viewport repaints.
  if (distance <= 0 || distance == tabStopDistance()) return;
  model_.Layout().SetTabStop(distance);
  view_.UpdateScrollBars();
  viewport()->update();
}

QMenu* TMatrixEdit::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled,
                       auto command) {
    QAction* action = menu->addAction(MenuText(text, key));
    action->setEnabled(enabled);
    // Each command runs inside Guarded, so a failing command goes to the error handler instead of
    // escaping from QAction::triggered.
    connect(action, &QAction::triggered, this, [this, command] {
      Guarded([&] {
        command();
        return true;
      });
    });
  };
  // Enabled states are taken once, when the menu is built.
  const TEditMenuState state = view_.MenuState();
  add("&Undo", QKeySequence::Undo, state.Undo, [this] { undo(); });
  add("&Redo", QKeySequence::Redo, state.Redo, [this] { redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, state.Cut, [this] { cut(); });
  add("&Copy", QKeySequence::Copy, state.Copy, [this] { copy(); });
  add("&Paste", QKeySequence::Paste, state.Paste, [this] { paste(); });
  add("Delete", QKeySequence::UnknownKey, state.Delete, [this] { model_.DeleteSelection(); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, state.SelectAll, [this] { selectAll(); });
  return menu;
}

// --- TViewPlatform ------------------------------------------------------------------------------

void TMatrixEdit::SetScrollBars(const TScrollBars& bars) {
  // Calling setValue makes Qt call scrollContentsBy; the flag stops that call from feeding the
  // value back into view_.ScrollTo.
  settingBars_ = true;
  QScrollBar* vertical = verticalScrollBar();
  // Text positions may exceed int, so vertical values are clamped to int's range, and the page
  // step to at least 1.
  vertical->setRange(0, static_cast<int>(std::clamp<TTextPos>(bars.VerticalMax, 0, INT_MAX)));
  vertical->setPageStep(static_cast<int>(std::clamp<TTextPos>(bars.VerticalPage, 1, INT_MAX)));
  vertical->setValue(static_cast<int>(std::clamp<TTextPos>(bars.Top, 0, INT_MAX)));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, bars.HorizontalMax);
  horizontal->setPageStep(bars.HorizontalPage);
  horizontal->setValue(bars.Left);
  settingBars_ = false;
}

void TMatrixEdit::Invalidate() {
  viewport()->update();
}

void TMatrixEdit::PlaceCaret(int, int, int) {
  // The caret is painted at cursorRect(); the input method follows it.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

std::u16string TMatrixEdit::ClipboardText() {
  const QString text = QGuiApplication::clipboard()->text();
  return std::u16string(View(text));
}

bool TMatrixEdit::ClipboardHasText() const {
  // Empty clipboard text counts as no text.
  return !QGuiApplication::clipboard()->text().isEmpty();
}

void TMatrixEdit::SetClipboardText(std::u16string_view text) {
  QGuiApplication::clipboard()->setText(
      QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

void TMatrixEdit::SetTimer(bool on) {
  // This widget is the receiver, so timerEvent tells the ticks apart by the timer's id.
  if (on)
    dragScroll_.start(kScrollTimerMs, this);
  else
    dragScroll_.stop();
}

// --- What the model tells -----------------------------------------------------------------------

void TMatrixEdit::TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) {
  emit textChanged();
  // An edit moves the caret next, and the view brings the scroll bars up to date then; only a
  // change without a caret move (an append) has them updated on its own, once the event is over.
  if (!barsQueued_) {
    // Many changes within one event queue only one update. The flag is cleared before the update
    // runs, so a change the update causes queues another.
    barsQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          barsQueued_ = false;
          Guarded([this] {
            // After a caret move the view has already updated the bars, so only stale bars are
            // recomputed.
            if (view_.ScrollBarsStale()) view_.UpdateScrollBars();
            return true;
          });
        },
        Qt::QueuedConnection);
  }
  // Tells assistive technology which range was removed and inserted.
  NotifyTextChanged(*this, pos, removed, inserted);
}

void TMatrixEdit::TextReplaced(TTextPos oldLength) {
  emit textChanged();
  // A full replacement is reported as the old length removed at 0 and the whole new text inserted.
  NotifyTextChanged(*this, 0, oldLength, text().Length());
}

void TMatrixEdit::CaretMoved(bool selectionChanged) {
  // The caret is shown at once after every move, and the blink cycle starts over.
  RestartBlink();
  NotifyCaretMoved(*this, selectionChanged);
}

void TMatrixEdit::PaintNow() noexcept {
  // The paint is synchronous: the text is on the screen when this returns.
  if (isVisible()) viewport()->repaint();
}

// --- Measuring ----------------------------------------------------------------------------------

void TMatrixEdit::ResetMetrics() {
  const QFontMetrics metrics(font());
  TViewMetrics view;
  // The line pitch of Qt's plain-text editor: the leading included.
  view.LineHeight = std::max(1, metrics.lineSpacing());
  view.Margin = kMargin;
  view.CaretWidth = 1;
  // The advance of a space, rounded up; for example, 3.6 pixels becomes 4.
  view.BreakWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(u' ')));
  ascent_ = metrics.ascent();
  advances_.SetFont(font());
  // The layout measures through advances_, which now holds the new font.
  model_.Layout().SetAdvances(&advances_);
  view_.SetMetrics(view);
}

TTextPos TMatrixEdit::positionAt(const QPoint& point) const {
  return view_.PositionAt(point.x(), point.y());
}

QRect TMatrixEdit::characterRect(TTextPos pos) const {
  pos = std::clamp<TTextPos>(pos, 0, text().Length());
  const TTextPos line = text().LineOf(pos);
  const TTextPos column = pos - text().LineStart(line);
  const TTextLayout& layout = model_.Layout();
  const double x = layout.ColumnX(line, column);
  // At a line's end there is no next column, so right equals x and the width falls back to 1.
  // Otherwise, for example, x 10.2 and right 17.0 give a width of ceil(6.8) = 7.
  const double right = column < text().LineLength(line) ? layout.ColumnX(line, column + 1) : x;
  return QRect(view_.PosX(pos), view_.LineY(line),
               std::max(1, static_cast<int>(std::ceil(right - x))), view_.Metrics().LineHeight);
}

QRect TMatrixEdit::cursorRect() const {
  QRect caret = characterRect(cursorPosition());
  // The caret is one pixel wide, at the character's left edge.
  caret.setWidth(1);
  return caret;
}

// --- View ---------------------------------------------------------------------------------------

void TMatrixEdit::RestartBlink() {
  caretShown_ = true;
  // The flash time is a full on-off cycle, so the caret toggles every half. Without focus, or with
  // a flash time of 0, the caret stays shown and does not blink.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void TMatrixEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The view is sized by the viewport, which excludes the frame and the scroll bars.
  view_.Resize(viewport()->width(), viewport()->height());
}

void TMatrixEdit::scrollContentsBy(int, int) {
  // Only user scrolling is passed to the view; during SetScrollBars the view already stands at the
  // new position.
  if (!settingBars_)
    view_.ScrollTo(verticalScrollBar()->value(), horizontalScrollBar()->value());
  viewport()->update();
}

void TMatrixEdit::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) ResetMetrics();
}

void TMatrixEdit::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TMatrixEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  // Without focus the caret is hidden, not just paused.
  caretShown_ = false;
  viewport()->update();
}

void TMatrixEdit::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    // Only the caret's rectangle, widened by a pixel on each side, is repainted.
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
  } else if (event->timerId() == dragScroll_.timerId()) {
    view_.Tick();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

// --- The guarded entries ------------------------------------------------------------------------

bool TMatrixEdit::event(QEvent* event) {
  return Guarded([&] {
    // Keys that the area answers itself are no shortcut of anybody else while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      for (const auto standard :
           {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
            QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::Delete,
            QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
            QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
            QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord})
        if (key->matches(standard)) {
          // Accepting the override makes Qt deliver the key to this area as a KeyPress instead of
          // firing a shortcut.
          event->accept();
          return true;
        }
    }
    return QAbstractScrollArea::event(event);
  });
}

bool TMatrixEdit::viewportEvent(QEvent* event) {
  // Paint and mouse events arrive through the viewport, so they are guarded as well.
  return Guarded([&] { return QAbstractScrollArea::viewportEvent(event); });
}

}  // namespace karvelin
