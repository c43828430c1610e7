#include "matrix_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace karvelin {

namespace {

// The blank border around the text, as Qt's plain-text editor leaves it.
constexpr int kMargin = 4;
constexpr int kHorizontalStep = 20;
// Geometry of more lines than this is dropped and measured again when it is needed.
constexpr std::size_t kGeometryLimit = 4096;
// What the input method sees of the caret's line: this much either side of the caret.
constexpr qsizetype kSurrounding = 256;

bool IsBreak(QChar c) noexcept {
  return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

QString MenuText(const char* text, QKeySequence::StandardKey key) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  const QKeySequence sequence(key);
  if (key != QKeySequence::UnknownKey && !sequence.isEmpty())
    label += u'\t' + sequence.toString(QKeySequence::NativeText);
  return label;
}

}  // namespace

TMatrixEdit::TMatrixEdit(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  horizontalScrollBar()->setSingleStep(kHorizontalStep);
  verticalScrollBar()->setSingleStep(1);
  ResetMetrics();
  UpdateScrollBars();
}

TMatrixEdit::~TMatrixEdit() = default;

// --- The text -----------------------------------------------------------------------------------

QString TMatrixEdit::NormalizedBreaks(const QString& text) {
  if (std::none_of(text.begin(), text.end(), IsBreak)) return text;
  QString normal;
  normal.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    normal += IsBreak(c) ? QChar(u'\n') : c;
  }
  return normal;
}

void TMatrixEdit::setPlainText(const QString& text) {
  adoptText(TMatrixText(NormalizedBreaks(text)));
}

void TMatrixEdit::adoptText(TMatrixText&& text) {
  text_ = std::move(text);
  caret_ = anchor_ = 0;
  preferredX_ = -1;
  undo_.clear();
  redo_.clear();
  geometry_.clear();
  longestLine_ = -1;
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  Changed();
}

TMatrixText TMatrixEdit::releaseText() {
  TMatrixText text = std::move(text_);
  text_ = TMatrixText();
  caret_ = anchor_ = 0;
  preferredX_ = -1;
  undo_.clear();
  redo_.clear();
  geometry_.clear();
  longestLine_ = -1;
  viewport()->update();
  return text;
}

void TMatrixEdit::appendText(const QString& text) {
  Apply(text_.Length(), 0, NormalizedBreaks(text));
  emit textChanged();
  UpdateScrollBars();
  viewport()->update();
}

void TMatrixEdit::clear() {
  adoptText(TMatrixText());
}

void TMatrixEdit::insertPlainText(const QString& text) {
  const QString inserted = NormalizedBreaks(text);
  if (inserted.isEmpty() && !hasSelection()) return;
  const qsizetype start = std::min(caret_, anchor_);
  Edit(start, std::max(caret_, anchor_) - start, inserted);
}

void TMatrixEdit::setSelection(qsizetype anchor, qsizetype caret) {
  anchor_ = std::clamp<qsizetype>(anchor, 0, text_.Length());
  caret_ = std::clamp<qsizetype>(caret, 0, text_.Length());
  preferredX_ = -1;
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
}

QString TMatrixEdit::selectedText() const {
  const qsizetype start = std::min(caret_, anchor_);
  return text_.Mid(start, std::max(caret_, anchor_) - start);
}

void TMatrixEdit::selectAll() {
  anchor_ = 0;
  caret_ = text_.Length();
  preferredX_ = -1;
  CopyToSelectionClipboard();
  RestartBlink();
  viewport()->update();
}

// --- Editing ------------------------------------------------------------------------------------

void TMatrixEdit::Apply(qsizetype pos, qsizetype length, const QString& inserted) {
  const qsizetype line = text_.LineOf(pos);
  const qsizetype lastLine = text_.LineOf(pos + length);
  const qsizetype column = pos - text_.LineStart(line);
  const qsizetype oldLength = text_.LineLength(line);
  text_.Remove(pos, length);
  text_.Insert(pos, inserted);
  const qsizetype removedLines = lastLine - line;
  const qsizetype addedLines = std::count(inserted.begin(), inserted.end(), u'\n');

  // What was measured before the edit stays; the edited line keeps its width as an estimate
  // until it is measured again, so that an edit far inside a long line measures nothing more.
  std::unordered_map<qsizetype, TLineGeometry> kept;
  kept.reserve(geometry_.size());
  for (auto& [at, geometry] : geometry_) {
    if (at < line) {
      kept.emplace(at, std::move(geometry));
    } else if (at == line) {
      geometry.Stops.resize(static_cast<std::size_t>(column / kStride) + 1);
      if (removedLines == 0 && addedLines == 0 && oldLength > 0)
        geometry.Width = geometry.Width * static_cast<double>(text_.LineLength(line)) /
                         static_cast<double>(oldLength);
      else
        geometry.Width = 0;
      geometry.Complete = false;
      kept.emplace(at, std::move(geometry));
    } else if (at > lastLine) {
      kept.emplace(at - removedLines + addedLines, std::move(geometry));
    }
  }
  geometry_ = std::move(kept);
  longestLine_ = -1;
}

void TMatrixEdit::Edit(qsizetype pos, qsizetype length, const QString& inserted, bool typing) {
  TEdit edit{pos, text_.Mid(pos, length), inserted, caret_, anchor_, typing};
  Apply(pos, length, inserted);
  caret_ = anchor_ = pos + inserted.size();
  preferredX_ = -1;
  redo_.clear();
  // Characters typed one after the other are undone together, as in Qt's editors.
  if (typing && length == 0 && inserted != u"\n" && !undo_.empty()) {
    TEdit& last = undo_.back();
    if (last.Typing && last.Removed.isEmpty() && last.Pos + last.Inserted.size() == pos) {
      last.Inserted += inserted;
      Changed();
      return;
    }
  }
  undo_.push_back(std::move(edit));
  Changed();
}

void TMatrixEdit::RemoveSelection() {
  if (!hasSelection()) return;
  const qsizetype start = std::min(caret_, anchor_);
  Edit(start, std::max(caret_, anchor_) - start, QString());
}

void TMatrixEdit::DeleteTo(qsizetype pos) {
  if (hasSelection()) {
    RemoveSelection();
    return;
  }
  pos = std::clamp<qsizetype>(pos, 0, text_.Length());
  if (pos == caret_) return;
  const qsizetype start = std::min(pos, caret_);
  Edit(start, std::max(pos, caret_) - start, QString());
}

void TMatrixEdit::Changed() {
  emit textChanged();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
}

void TMatrixEdit::undo() {
  if (undo_.empty()) return;
  TEdit edit = std::move(undo_.back());
  undo_.pop_back();
  Apply(edit.Pos, edit.Inserted.size(), edit.Removed);
  caret_ = edit.CaretBefore;
  anchor_ = edit.AnchorBefore;
  preferredX_ = -1;
  edit.Typing = false;
  redo_.push_back(std::move(edit));
  Changed();
}

void TMatrixEdit::redo() {
  if (redo_.empty()) return;
  TEdit edit = std::move(redo_.back());
  redo_.pop_back();
  Apply(edit.Pos, edit.Removed.size(), edit.Inserted);
  caret_ = anchor_ = edit.Pos + edit.Inserted.size();
  preferredX_ = -1;
  undo_.push_back(std::move(edit));
  Changed();
}

void TMatrixEdit::cut() {
  if (!hasSelection()) return;
  copy();
  RemoveSelection();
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
  if (distance <= 0 || distance == tabStop_) return;
  tabStop_ = distance;
  geometry_.clear();
  UpdateScrollBars();
  viewport()->update();
}

QMenu* TMatrixEdit::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled,
                       void (TMatrixEdit::*command)()) {
    QAction* action = menu->addAction(MenuText(text, key));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, command);
  };
  const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
  add("&Undo", QKeySequence::Undo, isUndoAvailable(), &TMatrixEdit::undo);
  add("&Redo", QKeySequence::Redo, isRedoAvailable(), &TMatrixEdit::redo);
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, hasSelection(), &TMatrixEdit::cut);
  QAction* copyAction = menu->addAction(MenuText("&Copy", QKeySequence::Copy));
  copyAction->setEnabled(hasSelection());
  connect(copyAction, &QAction::triggered, this, [this] { copy(); });
  add("&Paste", QKeySequence::Paste, canPaste, &TMatrixEdit::paste);
  add("Delete", QKeySequence::UnknownKey, hasSelection(), &TMatrixEdit::RemoveSelection);
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !isEmpty(), &TMatrixEdit::selectAll);
  return menu;
}

// --- Measuring ----------------------------------------------------------------------------------

void TMatrixEdit::ResetMetrics() {
  const QFontMetrics metrics(font());
  // The line pitch of Qt's plain-text editor: the leading included.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  advances_.clear();
  geometry_.clear();
  longestLine_ = -1;
}

double TMatrixEdit::CharAdvance(char16_t c) const {
  if (advances_.empty()) advances_.assign(0x10000, -1.0f);
  float& advance = advances_[c];
  if (advance < 0) advance = static_cast<float>(QFontMetricsF(font()).horizontalAdvance(QChar(c)));
  return advance;
}

double TMatrixEdit::Advance(qsizetype pos, double x) const {
  const char16_t c = text_.At(pos);
  if (c == u'\t') return (std::floor(x / tabStop_) + 1) * tabStop_ - x;
  if (QChar::isHighSurrogate(c) && pos + 1 < text_.Length() &&
      QChar::isLowSurrogate(text_.At(pos + 1)))
    return QFontMetricsF(font()).horizontalAdvance(text_.Mid(pos, 2));
  if (QChar::isLowSurrogate(c) && pos > 0 && QChar::isHighSurrogate(text_.At(pos - 1))) return 0;
  return CharAdvance(c);
}

TMatrixEdit::TLineGeometry& TMatrixEdit::Geometry(qsizetype line) const {
  if (geometry_.size() >= kGeometryLimit && !geometry_.count(line)) geometry_.clear();
  return geometry_[line];
}

void TMatrixEdit::Measure(qsizetype line, TLineGeometry& geometry, qsizetype column,
                          double x) const {
  if (geometry.Complete) return;
  const qsizetype start = text_.LineStart(line);
  const qsizetype length = text_.LineLength(line);
  qsizetype at = static_cast<qsizetype>(geometry.Stops.size() - 1) * kStride;
  double cx = geometry.Stops.back();
  while (at < length && (at < column || cx <= x)) {
    const qsizetype end = std::min(length, at + kStride);
    for (; at < end; ++at) cx += Advance(start + at, cx);
    if (at % kStride == 0) geometry.Stops.push_back(cx);
  }
  if (at >= length) {
    geometry.Complete = true;
    geometry.Width = cx;
  }
}

double TMatrixEdit::ColumnX(qsizetype line, qsizetype column) const {
  TLineGeometry& geometry = Geometry(line);
  column = std::clamp<qsizetype>(column, 0, text_.LineLength(line));
  Measure(line, geometry, column, -1);
  const qsizetype stop = column / kStride;
  double x = geometry.Stops[static_cast<std::size_t>(stop)];
  const qsizetype start = text_.LineStart(line);
  for (qsizetype at = stop * kStride; at < column; ++at) x += Advance(start + at, x);
  return x;
}

qsizetype TMatrixEdit::ColumnAt(qsizetype line, double x) const {
  if (x <= 0) return 0;
  TLineGeometry& geometry = Geometry(line);
  Measure(line, geometry, 0, x);
  const auto after = std::upper_bound(geometry.Stops.begin(), geometry.Stops.end(), x);
  const auto stop = static_cast<qsizetype>(after - geometry.Stops.begin()) - 1;
  const qsizetype start = text_.LineStart(line);
  const qsizetype length = text_.LineLength(line);
  qsizetype at = std::max<qsizetype>(0, stop) * kStride;
  double cx = geometry.Stops[static_cast<std::size_t>(std::max<qsizetype>(0, stop))];
  while (at < length) {
    const double advance = Advance(start + at, cx);
    if (cx + advance / 2 > x) break;
    cx += advance;
    ++at;
  }
  if (at > 0 && at < length && QChar::isLowSurrogate(text_.At(start + at))) ++at;
  return at;
}

double TMatrixEdit::ContentWidth() const {
  if (longestLine_ < 0 || longestLine_ >= text_.LineCount()) {
    longestLine_ = 0;
    qsizetype longest = -1;
    for (qsizetype line = 0; line < text_.LineCount(); ++line)
      if (text_.LineLength(line) > longest) {
        longest = text_.LineLength(line);
        longestLine_ = line;
      }
  }
  // The longest line is measured whole once; other lines count as far as they have been
  // measured, so the range grows as wider lines come into view.
  TLineGeometry& longest = Geometry(longestLine_);
  if (!longest.Complete && longest.Width == 0)
    Measure(longestLine_, longest, text_.LineLength(longestLine_), -1);
  double width = 0;
  for (const auto& [line, geometry] : geometry_)
    width = std::max({width, geometry.Width, geometry.Stops.back()});
  return width;
}

int TMatrixEdit::FullyVisibleLines() const {
  return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

int TMatrixEdit::TopOffset() const {
  return verticalScrollBar()->value() == 0 ? kMargin : 0;
}

qsizetype TMatrixEdit::LineAtY(int y) const {
  const int offset = y - TopOffset();
  const qsizetype line = verticalScrollBar()->value() +
                         (offset < 0 ? -1 : static_cast<qsizetype>(offset / lineHeight_));
  return std::clamp<qsizetype>(line, 0, text_.LineCount() - 1);
}

qsizetype TMatrixEdit::PositionAt(const QPoint& point) const {
  const qsizetype line = LineAtY(point.y());
  const double x = point.x() + horizontalScrollBar()->value() - kMargin;
  return text_.LineStart(line) + ColumnAt(line, x);
}

QRect TMatrixEdit::cursorRect() const {
  const qsizetype line = text_.LineOf(caret_);
  const double x = ColumnX(line, caret_ - text_.LineStart(line));
  const int y = TopOffset() + static_cast<int>(line - verticalScrollBar()->value()) * lineHeight_;
  return QRect(static_cast<int>(std::floor(x)) + kMargin - horizontalScrollBar()->value(), y, 1,
               lineHeight_);
}

// --- View ---------------------------------------------------------------------------------------

void TMatrixEdit::UpdateScrollBars() {
  const int visible = FullyVisibleLines();
  QScrollBar* vertical = verticalScrollBar();
  const qsizetype lines = text_.LineCount();
  vertical->setRange(0, static_cast<int>(std::clamp<qsizetype>(lines - visible, 0, INT_MAX)));
  vertical->setPageStep(visible);

  const double content = std::ceil(ContentWidth()) + 2 * kMargin + 1;
  const double room = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, static_cast<int>(std::clamp(content - room, 0.0, double(INT_MAX))));
  horizontal->setPageStep(viewport()->width());
}

void TMatrixEdit::EnsureCaretVisible() {
  const qsizetype line = text_.LineOf(caret_);
  const double x = ColumnX(line, caret_ - text_.LineStart(line)) + kMargin;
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

void TMatrixEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QRect area = event->rect();
  const int scrollX = horizontalScrollBar()->value();
  const qsizetype first = verticalScrollBar()->value();
  const qsizetype selStart = std::min(caret_, anchor_);
  const qsizetype selEnd = std::max(caret_, anchor_);
  const QPalette& colors = palette();
  const QColor textColor = colors.color(QPalette::Text);
  const QColor highlight = colors.color(QPalette::Highlight);
  const QColor highlightText = colors.color(QPalette::HighlightedText);
  // Line coordinates of the painted columns.
  const double left = area.left() + scrollX - kMargin;
  const double right = area.right() + 1 + scrollX - kMargin;

  int y = TopOffset();
  for (qsizetype line = first; line < text_.LineCount() && y < viewport()->height();
       ++line, y += lineHeight_) {
    if (y + lineHeight_ <= area.top()) continue;
    if (y > area.bottom()) break;
    const qsizetype start = text_.LineStart(line);
    const qsizetype length = text_.LineLength(line);
    // One column more on each side, for glyphs that reach beyond their advance.
    const qsizetype from = std::max<qsizetype>(0, ColumnAt(line, left) - 1);
    const qsizetype to = std::min(length, ColumnAt(line, right) + 1);
    const double fromX = ColumnX(line, from);
    const auto toScreen = [&](double x) { return x + kMargin - scrollX; };

    // The selection's part of this line, within the painted columns; a selected line break
    // shows as the width of a blank.
    QRectF selected;
    if (selEnd > start && selStart <= start + length && hasSelection()) {
      const qsizetype a = std::clamp(selStart - start, from, to);
      const qsizetype b = std::clamp(selEnd - start, from, to);
      double ax = ColumnX(line, a);
      double bx = selEnd - start > to ? right + 1 : ColumnX(line, b);
      if (selEnd > start + length && to == length)
        bx += QFontMetricsF(font()).horizontalAdvance(u' ');
      if (selStart - start < from) ax = left - 1;
      selected = QRectF(toScreen(ax), y, bx - ax, lineHeight_);
      painter.fillRect(selected, highlight);
    }

    const auto drawRuns = [&](const QColor& color) {
      painter.setPen(color);
      double x = fromX;
      qsizetype at = from;
      while (at < to) {
        if (text_.At(start + at) == u'\t') {
          x += Advance(start + at, x);
          ++at;
          continue;
        }
        const double runX = x;
        qsizetype end = at;
        while (end < to && text_.At(start + end) != u'\t') {
          x += Advance(start + end, x);
          ++end;
        }
        painter.drawText(QPointF(toScreen(runX), y + ascent_), text_.Mid(start + at, end - at));
        at = end;
      }
    };
    drawRuns(textColor);
    if (!selected.isEmpty()) {
      painter.save();
      painter.setClipRect(selected);
      drawRuns(highlightText);
      painter.restore();
    }
  }

  if (!preedit_.isEmpty() && hasFocus()) {
    const QRect caret = cursorRect();
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    const double width = QFontMetricsF(underlined).horizontalAdvance(preedit_);
    painter.fillRect(QRectF(caret.x(), caret.y(), width, lineHeight_),
                     colors.color(QPalette::Base));
    painter.setPen(textColor);
    painter.drawText(QPointF(caret.x(), caret.y() + ascent_), preedit_);
  } else if (caretShown_ && hasFocus()) {
    painter.fillRect(cursorRect(), textColor);
  }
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
    caret_ = PositionAt(dragPoint_);
    viewport()->update();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

// --- Keys ---------------------------------------------------------------------------------------

int TMatrixEdit::CharClass(char16_t c) const {
  const QChar ch(c);
  if (ch.isSpace()) return 0;
  if (ch.isLetterOrNumber() || c == u'_' || ch.isMark()) return 1;
  return 2;
}

qsizetype TMatrixEdit::NextWord(qsizetype pos) const {
  const qsizetype end = text_.LineEnd(text_.LineOf(pos));
  if (pos >= end) return std::min(pos + 1, text_.Length());
  const int cls = CharClass(text_.At(pos));
  if (cls != 0)
    while (pos < end && CharClass(text_.At(pos)) == cls) ++pos;
  while (pos < end && CharClass(text_.At(pos)) == 0) ++pos;
  return pos;
}

qsizetype TMatrixEdit::PreviousWord(qsizetype pos) const {
  const qsizetype start = text_.LineStart(text_.LineOf(pos));
  if (pos <= start) return std::max<qsizetype>(0, pos - 1);
  while (pos > start && CharClass(text_.At(pos - 1)) == 0) --pos;
  if (pos > start) {
    const int cls = CharClass(text_.At(pos - 1));
    while (pos > start && CharClass(text_.At(pos - 1)) == cls) --pos;
  }
  return pos;
}

qsizetype TMatrixEdit::VerticalMove(qsizetype pos, qsizetype lines) {
  const qsizetype line = text_.LineOf(pos);
  if (preferredX_ < 0) preferredX_ = ColumnX(line, pos - text_.LineStart(line));
  const qsizetype target = std::clamp<qsizetype>(line + lines, 0, text_.LineCount() - 1);
  return text_.LineStart(target) + ColumnAt(target, preferredX_);
}

void TMatrixEdit::MoveCaret(qsizetype pos, bool select, bool keepColumn) {
  caret_ = std::clamp<qsizetype>(pos, 0, text_.Length());
  if (!select) anchor_ = caret_;
  if (!keepColumn) preferredX_ = -1;
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
}

bool TMatrixEdit::HandleMoveKey(QKeyEvent* event) {
  enum TMove {
    mNextChar,
    mPreviousChar,
    mNextWord,
    mPreviousWord,
    mNextLine,
    mPreviousLine,
    mNextPage,
    mPreviousPage,
    mLineStart,
    mLineEnd,
    mDocumentStart,
    mDocumentEnd
  };
  static const struct {
    QKeySequence::StandardKey Key;
    TMove Move;
    bool Select;
  } kMoves[] = {
      {QKeySequence::MoveToNextChar, mNextChar, false},
      {QKeySequence::MoveToPreviousChar, mPreviousChar, false},
      {QKeySequence::MoveToNextWord, mNextWord, false},
      {QKeySequence::MoveToPreviousWord, mPreviousWord, false},
      {QKeySequence::MoveToNextLine, mNextLine, false},
      {QKeySequence::MoveToPreviousLine, mPreviousLine, false},
      {QKeySequence::MoveToNextPage, mNextPage, false},
      {QKeySequence::MoveToPreviousPage, mPreviousPage, false},
      {QKeySequence::MoveToStartOfLine, mLineStart, false},
      {QKeySequence::MoveToEndOfLine, mLineEnd, false},
      {QKeySequence::MoveToStartOfBlock, mLineStart, false},
      {QKeySequence::MoveToEndOfBlock, mLineEnd, false},
      {QKeySequence::MoveToStartOfDocument, mDocumentStart, false},
      {QKeySequence::MoveToEndOfDocument, mDocumentEnd, false},
      {QKeySequence::SelectNextChar, mNextChar, true},
      {QKeySequence::SelectPreviousChar, mPreviousChar, true},
      {QKeySequence::SelectNextWord, mNextWord, true},
      {QKeySequence::SelectPreviousWord, mPreviousWord, true},
      {QKeySequence::SelectNextLine, mNextLine, true},
      {QKeySequence::SelectPreviousLine, mPreviousLine, true},
      {QKeySequence::SelectNextPage, mNextPage, true},
      {QKeySequence::SelectPreviousPage, mPreviousPage, true},
      {QKeySequence::SelectStartOfLine, mLineStart, true},
      {QKeySequence::SelectEndOfLine, mLineEnd, true},
      {QKeySequence::SelectStartOfBlock, mLineStart, true},
      {QKeySequence::SelectEndOfBlock, mLineEnd, true},
      {QKeySequence::SelectStartOfDocument, mDocumentStart, true},
      {QKeySequence::SelectEndOfDocument, mDocumentEnd, true},
  };
  for (const auto& move : kMoves) {
    if (!event->matches(move.Key)) continue;
    const qsizetype line = text_.LineOf(caret_);
    const qsizetype page = FullyVisibleLines();
    qsizetype pos = caret_;
    bool keepColumn = false;
    switch (move.Move) {
      case mNextChar:
        if (hasSelection() && !move.Select)
          pos = std::max(caret_, anchor_);
        else
          pos = caret_ +
                (caret_ < text_.Length() && QChar::isHighSurrogate(text_.At(caret_)) ? 2 : 1);
        break;
      case mPreviousChar:
        if (hasSelection() && !move.Select)
          pos = std::min(caret_, anchor_);
        else
          pos = caret_ - (caret_ > 1 && QChar::isLowSurrogate(text_.At(caret_ - 1)) ? 2 : 1);
        break;
      case mNextWord:
        pos = NextWord(caret_);
        break;
      case mPreviousWord:
        pos = PreviousWord(caret_);
        break;
      case mNextLine:
      case mPreviousLine:
        pos = VerticalMove(caret_, move.Move == mNextLine ? 1 : -1);
        keepColumn = true;
        break;
      case mNextPage:
      case mPreviousPage: {
        const qsizetype step = move.Move == mNextPage ? page : -page;
        pos = VerticalMove(caret_, step);
        keepColumn = true;
        QScrollBar* vertical = verticalScrollBar();
        vertical->setValue(
            static_cast<int>(std::clamp<qsizetype>(vertical->value() + step, 0, INT_MAX)));
        break;
      }
      case mLineStart:
        pos = text_.LineStart(line);
        break;
      case mLineEnd:
        pos = text_.LineEnd(line);
        break;
      case mDocumentStart:
        pos = 0;
        break;
      case mDocumentEnd:
        pos = text_.Length();
        break;
    }
    MoveCaret(pos, move.Select, keepColumn);
    if (move.Select) CopyToSelectionClipboard();
    return true;
  }
  return false;
}

bool TMatrixEdit::event(QEvent* event) {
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
        event->accept();
        return true;
      }
  }
  return QAbstractScrollArea::event(event);
}

void TMatrixEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    DeleteTo(caret_ - (caret_ > 1 && QChar::isLowSurrogate(text_.At(caret_ - 1)) ? 2 : 1));
  } else if (event->matches(QKeySequence::Delete)) {
    DeleteTo(caret_ +
             (caret_ < text_.Length() && QChar::isHighSurrogate(text_.At(caret_)) ? 2 : 1));
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    DeleteTo(PreviousWord(caret_));
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    DeleteTo(NextWord(caret_));
  } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator)) {
    insertPlainText(QStringLiteral("\n"));
  } else if (HandleMoveKey(event)) {
  } else {
    const QString typed = event->text();
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    if (!typed.isEmpty() && !control && (typed.front().isPrint() || typed.front().isSurrogate())) {
      const qsizetype start = std::min(caret_, anchor_);
      Edit(start, std::max(caret_, anchor_) - start, typed, true);
    } else {
      event->ignore();
      return;
    }
  }
  event->accept();
}

// --- Mouse --------------------------------------------------------------------------------------

void TMatrixEdit::SelectWordAt(qsizetype pos) {
  const qsizetype line = text_.LineOf(pos);
  const qsizetype start = text_.LineStart(line);
  const qsizetype end = text_.LineEnd(line);
  qsizetype from = pos;
  qsizetype to = pos;
  if (pos < end) {
    const int cls = CharClass(text_.At(pos));
    while (from > start && CharClass(text_.At(from - 1)) == cls) --from;
    while (to < end && CharClass(text_.At(to)) == cls) ++to;
  }
  anchor_ = from;
  MoveCaret(to, true);
  CopyToSelectionClipboard();
}

void TMatrixEdit::mousePressEvent(QMouseEvent* event) {
  const qsizetype pos = PositionAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    MoveCaret(pos, (event->modifiers() & Qt::ShiftModifier) != 0);
    dragging_ = true;
    dragPoint_ = event->position().toPoint();
  } else if (event->button() == Qt::MiddleButton &&
             QGuiApplication::clipboard()->supportsSelection()) {
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    MoveCaret(pos, false);
    if (!text.isEmpty()) insertPlainText(text);
  }
  event->accept();
}

void TMatrixEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  if (viewport()->rect().contains(dragPoint_))
    dragScroll_.stop();
  else if (!dragScroll_.isActive())
    dragScroll_.start(50, this);
  MoveCaret(PositionAt(dragPoint_), true);
}

void TMatrixEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    dragScroll_.stop();
    CopyToSelectionClipboard();
  }
}

void TMatrixEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SelectWordAt(PositionAt(event->position().toPoint()));
  dragging_ = false;
}

void TMatrixEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // From the keyboard the menu opens at the caret, as in Qt's editors.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? viewport()->mapToGlobal(cursorRect().bottomLeft())
                        : event->globalPos();
  menu->popup(at);
}

// --- Input method -------------------------------------------------------------------------------

void TMatrixEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = NormalizedBreaks(event->commitString());
  if (!commit.isEmpty() || event->replacementLength() > 0 ||
      (hasSelection() && !event->preeditString().isEmpty())) {
    qsizetype start = std::min(caret_, anchor_);
    qsizetype length = std::max(caret_, anchor_) - start;
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
      start = std::clamp<qsizetype>(caret_ + event->replacementStart(), 0, text_.Length());
      length = std::clamp<qsizetype>(event->replacementLength(), 0, text_.Length() - start);
    }
    Edit(start, length, commit);
  }
  preedit_ = event->preeditString();
  viewport()->update();
  event->accept();
}

QVariant TMatrixEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  const qsizetype line = text_.LineOf(caret_);
  const qsizetype from = std::max(text_.LineStart(line), caret_ - kSurrounding);
  const qsizetype to = std::min(text_.LineEnd(line), caret_ + kSurrounding);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // In the area's own coordinates: the viewport sits inside the frame.
      return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(caret_ - from);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(anchor_, from, to) - from);
    case Qt::ImSurroundingText:
      return text_.Mid(from, to - from);
    case Qt::ImCurrentSelection:
      return selectedText().left(kSurrounding);
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace karvelin
