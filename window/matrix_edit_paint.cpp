// The output area's renderer: the view's visible runs (text between tabs, the selection over
// them, a selected line break), the caret, the input method's preedit and a drop's caret.

#include <QPaintEvent>
#include <QPainter>

#include "matrix_edit.h"

namespace karvelin {

// Only the damaged rectangle is walked; TVisibleRuns takes exclusive bounds, hence right() + 1 and
// bottom() + 1. `run` is reused, so it reallocates only when a piece is longer than any before it.
void TMatrixEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const TTextBuffer& text = this->text();
  const QRect area = event->rect();
  const QPalette& colors = palette();
  const QColor textColor = colors.color(QPalette::Text);
  const QColor highlight = colors.color(QPalette::Highlight);
  const QColor highlightText = colors.color(QPalette::HighlightedText);
  const int lineHeight = view_.Metrics().LineHeight;
  QString run;

  TVisibleRuns runs(view_, area.left(), area.top(), area.right() + 1, area.bottom() + 1);
  for (TVisibleRun piece; runs.Next(piece);) {
    // The highlight goes under every selected piece, tabs and line breaks included; only text
    // pieces go on to be drawn.
    if (piece.Selected) painter.fillRect(QRectF(piece.X, piece.Y, piece.Width, lineHeight), highlight);
    if (piece.Kind != TVisibleRun::TKind::Text) continue;
    run.resize(piece.Length);
    text.CopyTo(piece.Pos, piece.Length, reinterpret_cast<char16_t*>(run.data()));
    painter.setPen(piece.Selected ? highlightText : textColor);
    // The run's top plus the font's ascent gives the baseline.
    painter.drawText(QPointF(piece.X, piece.Y + ascent_), run);
  }

  // The preedit is drawn underlined over a box in the base colour that covers the text beneath it,
  // and the caret stays hidden while a composition is shown.
  if (!preedit_.isEmpty() && hasFocus()) {
    const QRect caret = cursorRect();
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    const double width = QFontMetricsF(underlined).horizontalAdvance(preedit_);
    painter.fillRect(QRectF(caret.x(), caret.y(), width, lineHeight), colors.color(QPalette::Base));
    painter.setPen(textColor);
    painter.drawText(QPointF(caret.x(), caret.y() + ascent_), preedit_);
  } else if (caretShown_ && hasFocus()) {
    painter.fillRect(cursorRect(), textColor);
  }
  // A negative DropCaret means no drag is over the area; otherwise a one-pixel bar marks where a
  // drop would land.
  if (view_.DropCaret() >= 0) {
    QRect drop = characterRect(view_.DropCaret());
    drop.setWidth(1);
    painter.fillRect(drop, textColor);
  }
}

}  // namespace karvelin
