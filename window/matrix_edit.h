#pragma once

// The output area: a plain-text editor whose every repaint, keystroke and scroll step costs what
// is visible, not what the text holds. The text is one buffer with a line index (TMatrixText);
// a line is measured only as far as it is shown or the caret goes, in steps that are kept per
// line, and only the visible columns of the visible lines are drawn. Lines never wrap; Tab
// moves the focus on. Its interface follows Qt's own plain-text editor where they overlap.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <unordered_map>
#include <vector>

#include "matrix_text.h"

class QMenu;

namespace karvelin {

class TMatrixEdit : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TMatrixEdit(QWidget* parent = nullptr);
  ~TMatrixEdit() override;

  // --- The text; every line break is "\n" ---
  const TMatrixText& text() const noexcept { return text_; }
  QString toPlainText() const { return text_.ToString(); }
  // Replaces the text, the caret at its start; the undo history goes.
  void setPlainText(const QString& text);
  // Takes `text` over as it stands, without a copy; the undo history goes.
  void adoptText(TMatrixText&& text);
  // Adds `text` at the end, as no undo step; caret and selection stay.
  void appendText(const QString& text);
  // Gives the text away and is empty afterwards, without telling anybody: for a caller that
  // replaces the text soon (adoptText) and wants to write the new one into the old buffer.
  TMatrixText releaseText();
  void clear();
  bool isEmpty() const noexcept { return text_.Length() == 0; }
  qsizetype lineCount() const noexcept { return text_.LineCount(); }
  // Inserts at the caret in place of the selection, as one undo step. CR LF, a lone CR and the
  // Unicode line and paragraph separators become "\n".
  void insertPlainText(const QString& text);

  // --- Caret and selection, as positions in the text ---
  qsizetype cursorPosition() const noexcept { return caret_; }
  qsizetype anchorPosition() const noexcept { return anchor_; }
  void setSelection(qsizetype anchor, qsizetype caret);
  void setCursorPosition(qsizetype pos) { setSelection(pos, pos); }
  bool hasSelection() const noexcept { return caret_ != anchor_; }
  QString selectedText() const;
  void selectAll();

  // --- Editing commands ---
  void undo();
  void redo();
  bool isUndoAvailable() const noexcept { return !undo_.empty(); }
  bool isRedoAvailable() const noexcept { return !redo_.empty(); }
  void cut();
  void copy() const;
  void paste();

  qreal tabStopDistance() const noexcept { return tabStop_; }
  void setTabStopDistance(qreal distance);

  // The menu of the editing commands in the user's language (Qt's own translations); the
  // caller owns it.
  QMenu* createStandardContextMenu();

  // Where the caret stands, in viewport coordinates.
  QRect cursorRect() const;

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;

 private:
  // How far a line has been measured: the x of every kStride-th column up to there, and its
  // width, exact once the line is measured to its end, an estimate after an edit before that.
  struct TLineGeometry {
    std::vector<double> Stops{0.0};
    double Width = 0;
    bool Complete = false;
  };
  static constexpr qsizetype kStride = 256;

  // One undo step: at `Pos`, `Removed` gave way to `Inserted`.
  struct TEdit {
    qsizetype Pos;
    QString Removed;
    QString Inserted;
    qsizetype CaretBefore;
    qsizetype AnchorBefore;
    bool Typing;  // a typed character, which the next one may join
  };

  // --- Measuring ---
  void ResetMetrics();
  double Advance(qsizetype pos, double x) const;
  double CharAdvance(char16_t c) const;
  TLineGeometry& Geometry(qsizetype line) const;
  // Measures the line on to column `column`, or until its stops pass x = `x`.
  void Measure(qsizetype line, TLineGeometry& geometry, qsizetype column, double x) const;
  double ColumnX(qsizetype line, qsizetype column) const;
  qsizetype ColumnAt(qsizetype line, double x) const;
  double ContentWidth() const;
  int FullyVisibleLines() const;
  int TopOffset() const;
  qsizetype LineAtY(int y) const;
  qsizetype PositionAt(const QPoint& point) const;

  // --- Editing ---
  void Edit(qsizetype pos, qsizetype length, const QString& inserted, bool typing = false);
  void Apply(qsizetype pos, qsizetype length, const QString& inserted);
  void RemoveSelection();
  void Changed();
  void DeleteTo(qsizetype pos);
  static QString NormalizedBreaks(const QString& text);

  // --- Caret movement ---
  qsizetype NextWord(qsizetype pos) const;
  qsizetype PreviousWord(qsizetype pos) const;
  int CharClass(char16_t c) const;
  qsizetype VerticalMove(qsizetype pos, qsizetype lines);
  void MoveCaret(qsizetype pos, bool select, bool keepColumn = false);
  bool HandleMoveKey(QKeyEvent* event);
  void SelectWordAt(qsizetype pos);

  // --- View ---
  void UpdateScrollBars();
  void EnsureCaretVisible();
  void RestartBlink();
  void CopyToSelectionClipboard() const;

  TMatrixText text_;
  qsizetype caret_ = 0;
  qsizetype anchor_ = 0;
  double preferredX_ = -1;  // the x that Up and Down keep, -1 for the caret's own
  qreal tabStop_ = 80;
  std::vector<TEdit> undo_;
  std::vector<TEdit> redo_;

  // Metrics of the font, and the advances of the characters met so far.
  int lineHeight_ = 1;
  int ascent_ = 0;
  mutable std::vector<float> advances_;  // per UTF-16 unit; < 0 not yet measured
  mutable std::unordered_map<qsizetype, TLineGeometry> geometry_;
  mutable qsizetype longestLine_ = -1;  // -1: to be found again

  QString preedit_;  // what the input method composes, shown at the caret
  QBasicTimer blink_;
  bool caretShown_ = false;
  bool dragging_ = false;
  QBasicTimer dragScroll_;
  QPoint dragPoint_;
};

}  // namespace karvelin
