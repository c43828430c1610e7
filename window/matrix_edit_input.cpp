// The output area's input: keys, mouse (selection, triple-click, dragging the selection), drops,
// the context menu and the input method, each turned into a command of the model.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

#include "matrix_edit.h"

namespace karvelin {

namespace {

// What the input method sees of the caret's line: this much either side of the caret.
constexpr TTextPos kSurrounding = 256;

// Borrows the QString's UTF-16 storage as a char16_t view without copying, so the view lasts only
// as long as that string does; each caller uses it inside the statement or while the local string
// lives.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------------------

bool TMatrixEdit::HandleMoveKey(QKeyEvent* event) {
  // Each standard key maps to one caret move, with a flag for whether the move extends the
  // selection from the anchor. Start and end of block map to the same moves as start and end of
  // line, since a line here never wraps.
  static const struct {
    QKeySequence::StandardKey Key;
    TCaretMove Move;
    bool Select;
  } kMoves[] = {
      {QKeySequence::MoveToNextChar, TCaretMove::NextChar, false},
      {QKeySequence::MoveToPreviousChar, TCaretMove::PreviousChar, false},
      {QKeySequence::MoveToNextWord, TCaretMove::NextWord, false},
      {QKeySequence::MoveToPreviousWord, TCaretMove::PreviousWord, false},
      {QKeySequence::MoveToNextLine, TCaretMove::NextLine, false},
      {QKeySequence::MoveToPreviousLine, TCaretMove::PreviousLine, false},
      {QKeySequence::MoveToNextPage, TCaretMove::NextPage, false},
      {QKeySequence::MoveToPreviousPage, TCaretMove::PreviousPage, false},
      {QKeySequence::MoveToStartOfLine, TCaretMove::LineStart, false},
      {QKeySequence::MoveToEndOfLine, TCaretMove::LineEnd, false},
      {QKeySequence::MoveToStartOfBlock, TCaretMove::LineStart, false},
      {QKeySequence::MoveToEndOfBlock, TCaretMove::LineEnd, false},
      {QKeySequence::MoveToStartOfDocument, TCaretMove::DocumentStart, false},
      {QKeySequence::MoveToEndOfDocument, TCaretMove::DocumentEnd, false},
      {QKeySequence::SelectNextChar, TCaretMove::NextChar, true},
      {QKeySequence::SelectPreviousChar, TCaretMove::PreviousChar, true},
      {QKeySequence::SelectNextWord, TCaretMove::NextWord, true},
      {QKeySequence::SelectPreviousWord, TCaretMove::PreviousWord, true},
      {QKeySequence::SelectNextLine, TCaretMove::NextLine, true},
      {QKeySequence::SelectPreviousLine, TCaretMove::PreviousLine, true},
      {QKeySequence::SelectNextPage, TCaretMove::NextPage, true},
      {QKeySequence::SelectPreviousPage, TCaretMove::PreviousPage, true},
      {QKeySequence::SelectStartOfLine, TCaretMove::LineStart, true},
      {QKeySequence::SelectEndOfLine, TCaretMove::LineEnd, true},
      {QKeySequence::SelectStartOfBlock, TCaretMove::LineStart, true},
      {QKeySequence::SelectEndOfBlock, TCaretMove::LineEnd, true},
      {QKeySequence::SelectStartOfDocument, TCaretMove::DocumentStart, true},
      {QKeySequence::SelectEndOfDocument, TCaretMove::DocumentEnd, true},
  };
  // The first entry that the key matches wins. A selecting move mirrors the new selection into the
  // selection clipboard at once, so a keyboard selection can be middle-click pasted like a mouse
  // one.
  for (const auto& move : kMoves) {
    if (!event->matches(move.Key)) continue;
    view_.Move(move.Move, move.Select);
    if (move.Select) CopyToSelectionClipboard();
    return true;
  }
  return false;
}

// The standard shortcuts are tried before the plain keys. Backspace counts only with Shift or the
// keypad flag at most, so Backspace with other modifiers falls through to the delete-word and move
// bindings below. Enter and Shift+Enter both insert "\n". Keys that nothing here takes are
// ignored, so they go on to the parent widget.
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
    model_.Backspace();
  } else if (event->matches(QKeySequence::Delete)) {
    model_.DeleteForward();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    model_.DeleteWordBack();
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    model_.DeleteWordForward();
  } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator)) {
    model_.Insert(u"\n");
  } else if (HandleMoveKey(event)) {
  } else {
    const QString typed = event->text();
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    // isPrint turns away control characters such as Tab, CR and Escape. A lone surrogate is not
    // printable, so the surrogate test lets through characters outside the BMP, which arrive as a
    // pair. Unbound Control combinations type nothing.
    if (!typed.isEmpty() && !control && (typed.front().isPrint() || typed.front().isSurrogate())) {
      model_.Type(View(typed));
    } else {
      event->ignore();
      return;
    }
  }
  event->accept();
}

// --- Mouse --------------------------------------------------------------------------------------

void TMatrixEdit::mousePressEvent(QMouseEvent* event) {
  // mouseDoubleClickEvent forwards here, and the event type tells the view which press it is. The
  // timestamp lets the view count repeated clicks. With more than one click the word or line is
  // selected at once and goes to the selection clipboard now; a single click's selection is copied
  // on release.
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    view_.ButtonDown(point.x(), point.y(), static_cast<long>(event->timestamp()),
                     (event->modifiers() & Qt::ShiftModifier) != 0,
                     event->type() == QEvent::MouseButtonDblClick);
    if (view_.Clicks() > 1) CopyToSelectionClipboard();
  } else if (event->button() == Qt::MiddleButton &&
             QGuiApplication::clipboard()->supportsSelection()) {
    // Middle-click pastes the selection clipboard on platforms that have one. The caret is moved
    // to the click point first, so the insertion lands there rather than at the old caret.
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    model_.SetCaret(positionAt(point));
    if (!text.isEmpty()) insertPlainText(text);
  }
  event->accept();
}

void TMatrixEdit::mouseMoveEvent(QMouseEvent* event) {
  // Only a move with the left button held extends the selection or drives a drag; plain hovering
  // does nothing.
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  view_.ButtonMove(point.x(), point.y());
}

void TMatrixEdit::mouseReleaseEvent(QMouseEvent* event) {
  // Whatever selection the press and moves left is copied to the selection clipboard, even when it
  // did not change.
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  view_.ButtonUp(point.x(), point.y(), (event->modifiers() & Qt::ControlModifier) != 0);
  CopyToSelectionClipboard();
}

void TMatrixEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

// popup returns at once and the menu belongs to this caller, so WA_DeleteOnClose is what frees it
// when it closes.
void TMatrixEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // From the keyboard the menu opens at the caret, as in Qt's editors.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? viewport()->mapToGlobal(cursorRect().bottomLeft())
                        : event->globalPos();
  menu->popup(at);
}

// --- Dragging and dropping ----------------------------------------------------------------------

bool TMatrixEdit::StartDrag() {
  // The view calls this when a press on the selection turns into a drag. The QDrag takes the mime
  // data. internalDrop_ is cleared first because exec runs a nested event loop, in which this
  // area's own dropEvent may set it.
  auto* mime = new QMimeData;
  mime->setText(selectedText());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  internalDrop_ = false;
  // The drag offers move and copy, with move as the default.
  const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  // Dropped elsewhere as a move: the text has left the area.
  if (action == Qt::MoveAction && !internalDrop_) model_.DeleteSelection();
  // Cleared again so that a later drag from elsewhere is not taken for one of this area's own.
  internalDrop_ = false;
  return true;
}

// Only drags that carry text are accepted; anything else never reaches dragMoveEvent as
// acceptable.
void TMatrixEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText())
    event->acceptProposedAction();
  else
    event->ignore();
}

// When the view refuses the point, or the data has no text, the drop caret is cleared through
// DragLeave so that paintEvent stops drawing it. The view is told whether the drag started in this
// area.
void TMatrixEdit::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint point = event->position().toPoint();
  if (!event->mimeData()->hasText() || !view_.DragOver(point.x(), point.y(), event->source() == this)) {
    view_.DragLeave();
    event->ignore();
    return;
  }
  // With Ctrl the selection is copied, otherwise moved (text from elsewhere is always copied
  // in; the source decides what happens there).
  event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction
                                                                  : event->proposedAction());
  event->accept();
}

void TMatrixEdit::dragLeaveEvent(QDragLeaveEvent*) {
  view_.DragLeave();
}

// For its own drag the view moves or copies the selection itself. internalDrop_ is set before
// that, even for a refused drop, so StartDrag deletes nothing afterwards. Text from elsewhere is
// inserted at the point. The focus comes here so typing goes on where the text landed.
void TMatrixEdit::dropEvent(QDropEvent* event) {
  const QPoint point = event->position().toPoint();
  const bool copy = (event->modifiers() & Qt::ControlModifier) != 0;
  if (event->source() == this) {
    internalDrop_ = true;
    if (!view_.DropOwn(point.x(), point.y(), copy)) {
      event->ignore();
      return;
    }
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
  } else {
    view_.DropText(point.x(), point.y(), View(event->mimeData()->text()));
    event->setDropAction(copy ? Qt::CopyAction : event->proposedAction());
  }
  event->accept();
  setFocus(Qt::MouseFocusReason);
}

// --- Input method -------------------------------------------------------------------------------

void TMatrixEdit::inputMethodEvent(QInputMethodEvent* event) {
  // A commit, a replacement request, or a preedit that starts over a selection edits the model. In
  // the last case the empty commit removes the selection, so the composition replaces it. By
  // default the selection is replaced; otherwise the range runs from the caret, clamped to the
  // text. Example: caret 10, replacementStart -2, replacementLength 2 and commit "é" replace units
  // 8 and 9 with "é".
  const QString commit = event->commitString();
  if (!commit.isEmpty() || event->replacementLength() > 0 ||
      (hasSelection() && !event->preeditString().isEmpty())) {
    const TTextRange selection = model_.Selection();
    TTextPos start = selection.Start;
    TTextPos length = selection.End - selection.Start;
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
      start =
          std::clamp<TTextPos>(cursorPosition() + event->replacementStart(), 0, text().Length());
      length = std::clamp<TTextPos>(event->replacementLength(), 0, text().Length() - start);
    }
    model_.Replace(start, length, View(commit));
  }
  // The preedit never enters the model; it is only kept for paintEvent, and an empty one ends the
  // composition.
  preedit_ = event->preeditString();
  viewport()->update();
  event->accept();
}

// The input method sees only the caret's line, clipped to 256 units either side of the caret, and
// every position is reported relative to `from`. Example: caret 1000 on a line from 200 to 5000
// gives from 744 and to 1256, cursor position 256 and 512 units of surrounding text. The anchor is
// clamped into that window, and the selection text is capped at 256 units, so no query copies more
// than that.
QVariant TMatrixEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  const TTextPos caret = cursorPosition();
  const TTextPos line = text().LineOf(caret);
  const TTextPos from = std::max(text().LineStart(line), caret - kSurrounding);
  const TTextPos to = std::min(text().LineEnd(line), caret + kSurrounding);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // In the area's own coordinates: the viewport sits inside the frame.
      return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(anchorPosition(), from, to) - from);
    case Qt::ImSurroundingText:
      return textRange(from, to - from);
    case Qt::ImCurrentSelection:
      return textRange(model_.Selection().Start,
                       std::min(kSurrounding, model_.Selection().End - model_.Selection().Start));
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace karvelin
