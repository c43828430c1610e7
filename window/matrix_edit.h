#pragma once

// The output area's Qt shell over its toolkit-free model (TTextModel): the scroll area, painting,
// Qt's events turned into the model's commands, the clipboard, drag and drop, the input method
// and the accessibility interfaces. Every repaint, keystroke and scroll step costs what is
// visible, not what the text holds. Lines never wrap; Tab moves the focus on. Its interface
// follows Qt's own plain-text editor where they overlap. What is shown, the caret policy, the
// mouse and the runs to paint are the toolkit-free view's (text_view.h). Every event handler is
// guarded: a failure in one (an allocation in a large paste) reaches the error box that
// setEventErrorHandler names, and the area goes on.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFontMetricsF>
#include <QString>
#include <functional>
#include <string_view>

#include "model_lines.h"
#include "text_model.h"
#include "text_view.h"

class QMenu;

namespace karvelin {

class TMatrixEdit : public QAbstractScrollArea, private TViewPlatform, private TTextObserver {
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

  // Who hears of a failure that escaped one of the area's event handlers (its message in UTF-8,
  // empty when it had none): the window's general error box. Without one it is only dropped.
  void setEventErrorHandler(std::function<void(std::string_view)> handler) {
    errorHandler_ = std::move(handler);
  }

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
  // The guarded entries: every event of the area and of its viewport passes one of them.
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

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

  // --- TViewPlatform ---
  void SetScrollBars(const TScrollBars& bars) override;
  void Invalidate() override;
  void PlaceCaret(int x, int y, int height) override;
  std::u16string ClipboardText() override;
  bool ClipboardHasText() const override;
  void SetClipboardText(std::u16string_view text) override;
  void SetTimer(bool on) override;
  bool StartDrag() override;

  // --- TTextObserver: what the window and screen readers hear ---
  void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override;
  void TextReplaced(TTextPos oldLength) override;
  void CaretMoved(bool selectionChanged) override;
  void PaintNow() noexcept override;

  void ResetMetrics();
  void RestartBlink();
  void CopyToSelectionClipboard() const;
  bool HandleMoveKey(QKeyEvent* event);
  // Runs `handler`: what escapes it goes to the error handler, not into Qt's dispatch; true then.
  template <typename THandler>
  bool Guarded(THandler&& handler) noexcept;
  void ReportFailure() noexcept;

  TTextModel model_;
  TModelLines lines_;
  TFontAdvances advances_;
  TTextView view_;
  int ascent_ = 0;
  bool settingBars_ = false;  // the view sets the bars: their moves are no scrolling of the user's
  bool barsQueued_ = false;   // a check of the bars after the event is on its way

  QString preedit_;  // what the input method composes, shown at the caret
  QBasicTimer blink_;
  bool caretShown_ = false;
  QBasicTimer dragScroll_;
  bool internalDrop_ = false;  // the running drag of the selection ended inside the area
  std::function<void(std::string_view)> errorHandler_;
};

}  // namespace karvelin
