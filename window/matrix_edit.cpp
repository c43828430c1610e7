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

#include "accessibility.h"

namespace karvelin {

namespace {

constexpr int kHorizontalStep = 20;

QString MenuText(const char* text, QKeySequence::StandardKey key) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  const QKeySequence sequence(key);
  if (key != QKeySequence::UnknownKey && !sequence.isEmpty())
    label += u'\t' + sequence.toString(QKeySequence::NativeText);
  return label;
}

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

double TMatrixEdit::TFontAdvances::Advance(char16_t c) const {
  return metrics_.horizontalAdvance(QChar(c));
}

double TMatrixEdit::TFontAdvances::PairAdvance(char16_t high, char16_t low) const {
  const QChar pair[] = {QChar(high), QChar(low)};
  return metrics_.horizontalAdvance(QString(pair, 2));
}

TMatrixEdit::TMatrixEdit(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(model_), advances_(font()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setCursor(Qt::IBeamCursor);
  horizontalScrollBar()->setSingleStep(kHorizontalStep);
  verticalScrollBar()->setSingleStep(1);
  model_.SetObserver(this);
  ResetMetrics();
  UpdateScrollBars();
  InstallAccessibility();
}

TMatrixEdit::~TMatrixEdit() {
  model_.SetObserver(nullptr);
}

// --- The text -----------------------------------------------------------------------------------

QString TMatrixEdit::textRange(TTextPos pos, TTextPos length) const {
  pos = std::clamp<TTextPos>(pos, 0, text().Length());
  length = std::clamp<TTextPos>(length, 0, text().Length() - pos);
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
  // As in Qt's editors, selecting everything leaves the view where it is.
  keepScroll_ = true;
  model_.SelectAll();
  keepScroll_ = false;
  CopyToSelectionClipboard();
}

void TMatrixEdit::SetCaretKeepingScroll(TTextPos anchor, TTextPos caret) {
  keepScroll_ = true;
  model_.SetSelection(anchor, caret);
  keepScroll_ = false;
}

void TMatrixEdit::cut() {
  if (!hasSelection()) return;
  copy();
  model_.DeleteSelection();
}

void TMatrixEdit::copy() const {
  if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TMatrixEdit::paste() {
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) insertPlainText(text);
}

void TMatrixEdit::CopyToSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hasSelection() && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

void TMatrixEdit::setTabStopDistance(qreal distance) {
  if (distance <= 0 || distance == tabStopDistance()) return;
  model_.Layout().SetTabStop(distance);
  UpdateScrollBars();
  viewport()->update();
}

QMenu* TMatrixEdit::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled,
                       auto command) {
    QAction* action = menu->addAction(MenuText(text, key));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, command);
  };
  const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
  add("&Undo", QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
  add("&Redo", QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, hasSelection(), [this] { cut(); });
  add("&Copy", QKeySequence::Copy, hasSelection(), [this] { copy(); });
  add("&Paste", QKeySequence::Paste, canPaste, [this] { paste(); });
  add("Delete", QKeySequence::UnknownKey, hasSelection(), [this] { model_.DeleteSelection(); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !isEmpty(), [this] { selectAll(); });
  return menu;
}

// --- What the model tells -----------------------------------------------------------------------

void TMatrixEdit::TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) {
  emit textChanged();
  // An edit moves the caret next, and the view follows it, scroll bars first; only a change
  // without a caret move (an append) has them updated on its own, once the event is over.
  if (!scrollBarsStale_) {
    scrollBarsStale_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (scrollBarsStale_) UpdateScrollBars();
        },
        Qt::QueuedConnection);
  }
  viewport()->update();
  NotifyTextChanged(*this, pos, removed, inserted);
}

void TMatrixEdit::TextReplaced(TTextPos oldLength) {
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  emit textChanged();
  UpdateScrollBars();
  viewport()->update();
  NotifyTextChanged(*this, 0, oldLength, text().Length());
}

void TMatrixEdit::CaretMoved(bool selectionChanged) {
  if (!keepScroll_)
    EnsureCaretVisible();
  else if (scrollBarsStale_)
    UpdateScrollBars();
  RestartBlink();
  viewport()->update();
  NotifyCaretMoved(*this, selectionChanged);
}

void TMatrixEdit::PaintNow() noexcept {
  if (scrollBarsStale_) UpdateScrollBars();
  // The paint is synchronous: the text is on the screen when this returns.
  if (isVisible()) viewport()->repaint();
}

// --- Measuring ----------------------------------------------------------------------------------

void TMatrixEdit::ResetMetrics() {
  const QFontMetrics metrics(font());
  // The line pitch of Qt's plain-text editor: the leading included.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  advances_.SetFont(font());
  model_.Layout().SetAdvances(&advances_);
}

int TMatrixEdit::FullyVisibleLines() const {
  return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

int TMatrixEdit::TopOffset() const {
  return verticalScrollBar()->value() == 0 ? kMargin : 0;
}

TTextPos TMatrixEdit::LineAtY(int y) const {
  const int offset = y - TopOffset();
  const TTextPos line = verticalScrollBar()->value() +
                        (offset < 0 ? -1 : static_cast<TTextPos>(offset / lineHeight_));
  return std::clamp<TTextPos>(line, 0, text().LineCount() - 1);
}

TTextPos TMatrixEdit::positionAt(const QPoint& point) const {
  const double x = point.x() + horizontalScrollBar()->value() - kMargin;
  return model_.PositionAt(LineAtY(point.y()), x);
}

QRect TMatrixEdit::characterRect(TTextPos pos) const {
  pos = std::clamp<TTextPos>(pos, 0, text().Length());
  const TTextPos line = text().LineOf(pos);
  const TTextPos column = pos - text().LineStart(line);
  const TTextLayout& layout = model_.Layout();
  const double x = layout.ColumnX(line, column);
  const double right = column < text().LineLength(line) ? layout.ColumnX(line, column + 1) : x;
  const int y = TopOffset() + static_cast<int>(line - verticalScrollBar()->value()) * lineHeight_;
  const int left = static_cast<int>(std::floor(x)) + kMargin - horizontalScrollBar()->value();
  return QRect(left, y, std::max(1, static_cast<int>(std::ceil(right - x))), lineHeight_);
}

QRect TMatrixEdit::cursorRect() const {
  QRect caret = characterRect(cursorPosition());
  caret.setWidth(1);
  return caret;
}

// --- View ---------------------------------------------------------------------------------------

void TMatrixEdit::UpdateScrollBars() {
  scrollBarsStale_ = false;
  const int visible = FullyVisibleLines();
  QScrollBar* vertical = verticalScrollBar();
  const TTextPos lines = text().LineCount();
  vertical->setRange(0, static_cast<int>(std::clamp<TTextPos>(lines - visible, 0, INT_MAX)));
  vertical->setPageStep(visible);

  const double content = std::ceil(model_.Layout().ContentWidth()) + 2 * kMargin + 1;
  const double room = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, static_cast<int>(std::clamp(content - room, 0.0, double(INT_MAX))));
  horizontal->setPageStep(viewport()->width());
}

void TMatrixEdit::EnsureCaretVisible() {
  const TTextPos caret = cursorPosition();
  const TTextPos line = text().LineOf(caret);
  const double x = model_.Layout().ColumnX(line, caret - text().LineStart(line)) + kMargin;
  UpdateScrollBars();
  QScrollBar* vertical = verticalScrollBar();
  const int visible = FullyVisibleLines();
  if (line < vertical->value())
    vertical->setValue(static_cast<int>(line));
  else if (line >= vertical->value() + visible)
    vertical->setValue(static_cast<int>(line - visible + 1));
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = viewport()->width();
  if (x - kMargin < horizontal->value())
    horizontal->setValue(std::max(0, static_cast<int>(std::floor(x)) - kMargin));
  else if (x + 1 + kMargin > horizontal->value() + width)
    horizontal->setValue(static_cast<int>(std::ceil(x)) + 1 + kMargin - width);
}

void TMatrixEdit::RestartBlink() {
  caretShown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void TMatrixEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TMatrixEdit::scrollContentsBy(int, int) {
  viewport()->update();
}

void TMatrixEdit::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetMetrics();
    UpdateScrollBars();
    viewport()->update();
  }
}

void TMatrixEdit::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TMatrixEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  caretShown_ = false;
  viewport()->update();
}

void TMatrixEdit::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
  } else if (event->timerId() == dragScroll_.timerId()) {
    const QRect shown = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    if (dragPoint_.y() < shown.top()) vertical->setValue(vertical->value() - 1);
    if (dragPoint_.y() > shown.bottom()) vertical->setValue(vertical->value() + 1);
    if (dragPoint_.x() < shown.left()) horizontal->setValue(horizontal->value() - kHorizontalStep);
    if (dragPoint_.x() > shown.right()) horizontal->setValue(horizontal->value() + kHorizontalStep);
    SetCaretKeepingScroll(anchorPosition(), positionAt(dragPoint_));
  } else if (event->timerId() == tripleClick_.timerId()) {
    tripleClick_.stop();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

}  // namespace karvelin
