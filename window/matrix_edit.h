#pragma once

// The output area's Qt shell over its toolkit-free model (TTextModel): the scroll area, painting,
// Qt's events turned into the model's commands, the clipboard, drag and drop, the input method
// and the accessibility interfaces. Every repaint, keystroke and scroll step costs what is
// visible, not what the text holds. Lines never wrap; Tab moves the focus on. Its interface
// follows Qt's own plain-text editor where they overlap.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFontMetricsF>
#include <QString>

#include "model_lines.h"
#include "text_model.h"

class QMenu;

namespace karvelin {

class TMatrixEdit : public QAbstractScrollArea, private TTextObserver {
  Q_OBJECT

 public:
  explicit TMatrixEdit(QWidget* parent = nullptr);
  ~TMatrixEdit() override;

  TTextModel& model() noexcept { return model_; }
  const TTextModel& model() const noexcept { return model_; }
  // The lines a conversion run writes and a save reads.
  TModelLines& lines() noexcept { return lines_; }
  const TModelLines& lines() const noexcept { return lines_; }

  // --- The text; every line break is "\n" ---
  const TTextBuffer& text() const noexcept { return model_.Text(); }
  QString toPlainText() const;
  // Replaces the text, the caret at its start; the undo history goes.
  void setPlainText(const QString& text);
  void clear() { model_.Clear(); }
  bool isEmpty() const noexcept { return model_.Empty(); }
  TTextPos lineCount() const noexcept { return text().LineCount(); }
  // Inserts at the caret in place of the selection, as one undo step. CR LF, a lone CR and the
  // Unicode line and paragraph separators become "\n".
  void insertPlainText(const QString& text);
  // `length` units from `pos` as a QString, copied once.
  QString textRange(TTextPos pos, TTextPos length) const;

  // --- Caret and selection, as positions in the text ---
  TTextPos cursorPosition() const noexcept { return model_.Caret(); }
  TTextPos anchorPosition() const noexcept { return model_.Anchor(); }
  void setSelection(TTextPos anchor, TTextPos caret) { model_.SetSelection(anchor, caret); }
  void setCursorPosition(TTextPos pos) { setSelection(pos, pos); }
  bool hasSelection() const noexcept { return model_.HasSelection(); }
  QString selectedText() const;
  void selectAll();

  // --- Editing commands ---
  void undo() { model_.Undo(); }
  void redo() { model_.Redo(); }
  bool isUndoAvailable() const noexcept { return model_.CanUndo(); }
  bool isRedoAvailable() const noexcept { return model_.CanRedo(); }
  void cut();
  void copy() const;
  void paste();

  qreal tabStopDistance() const noexcept { return model_.Layout().TabStop(); }
  void setTabStopDistance(qreal distance);

  // The menu of the editing commands in the user's language (Qt's own translations); the
  // caller owns it.
  QMenu* createStandardContextMenu();

  // Where the caret stands, in viewport coordinates.
  QRect cursorRect() const;
  // The rectangle of the character at `pos`, in viewport coordinates.
  QRect characterRect(TTextPos pos) const;
  // The position under `point` (viewport coordinates).
  TTextPos positionAt(const QPoint& point) const;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 signals:
  void textChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;

 private:
  // The blank border around the text, as Qt's plain-text editor leaves it.
  static constexpr int kMargin = 4;

  // The font's advances for the layout.
  class TFontAdvances : public TCharAdvances {
   public:
    explicit TFontAdvances(const QFont& font) : metrics_(font) {}
    void SetFont(const QFont& font) { metrics_ = QFontMetricsF(font); }
    double Advance(char16_t c) const override;
    double PairAdvance(char16_t high, char16_t low) const override;

   private:
    QFontMetricsF metrics_;
  };

  // --- TTextObserver ---
  void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override;
  void TextReplaced(TTextPos oldLength) override;
  void CaretMoved(bool selectionChanged) override;
  void PaintNow() noexcept override;

  // --- View ---
  void ResetMetrics();
  int FullyVisibleLines() const;
  int TopOffset() const;
  TTextPos LineAtY(int y) const;
  void UpdateScrollBars();
  void EnsureCaretVisible();
  void RestartBlink();
  void CopyToSelectionClipboard() const;
  // Moves the caret (or the selection's end) to `pos` without scrolling to it.
  void SetCaretKeepingScroll(TTextPos anchor, TTextPos caret);

  // --- Input (matrix_edit_input.cpp) ---
  bool HandleMoveKey(QKeyEvent* event);
  bool OnSelection(TTextPos pos) const;
  void StartDrag();

  TTextModel model_;
  TModelLines lines_;
  TFontAdvances advances_;
  int lineHeight_ = 1;
  int ascent_ = 0;
  bool keepScroll_ = false;       // the caret moves without the view following it
  bool scrollBarsStale_ = false;  // the text changed since the scroll bars were set

  QString preedit_;  // what the input method composes, shown at the caret
  QBasicTimer blink_;
  bool caretShown_ = false;
  // Mouse: a press on the selection may start a drag; a third click within the double-click
  // time selects the line.
  enum class TPress { None, Select, MaybeDrag } press_ = TPress::None;
  QPoint pressPoint_;
  QBasicTimer dragScroll_;
  QPoint dragPoint_;
  QBasicTimer tripleClick_;
  QPoint doubleClickPoint_;
  TTextPos dropCaret_ = -1;    // where a drag over the area would drop, -1 for none
  bool internalDrop_ = false;  // the running drag of the selection ended inside the area
};

}  // namespace karvelin
