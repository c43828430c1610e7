// The output area's renderer: the visible columns of the visible lines, run by run between
// tabs, the selection over them, the caret, the input method's preedit and a drop's caret.

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "matrix_edit.h"

namespace karvelin {

void TMatrixEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const TTextBuffer& text = this->text();
  const TTextLayout& layout = model_.Layout();
  const QRect area = event->rect();
  const int scrollX = horizontalScrollBar()->value();
  const TTextPos first = verticalScrollBar()->value();
  const TTextRange selection = model_.Selection();
  const QPalette& colors = palette();
  const QColor textColor = colors.color(QPalette::Text);
  const QColor highlight = colors.color(QPalette::Highlight);
  const QColor highlightText = colors.color(QPalette::HighlightedText);
  // Line coordinates of the painted columns.
  const double left = area.left() + scrollX - kMargin;
  const double right = area.right() + 1 + scrollX - kMargin;
  QString run;

  int y = TopOffset();
  for (TTextPos line = first; line < text.LineCount() && y < viewport()->height();
       ++line, y += lineHeight_) {
    if (y + lineHeight_ <= area.top()) continue;
    if (y > area.bottom()) break;
    const TTextPos start = text.LineStart(line);
    const TTextPos length = text.LineLength(line);
    // One column more on each side, for glyphs that reach beyond their advance.
    const TTextPos from = std::max<TTextPos>(0, layout.ColumnAt(line, left) - 1);
    const TTextPos to = std::min(length, layout.ColumnAt(line, right) + 1);
    const double fromX = layout.ColumnX(line, from);
    const auto toScreen = [&](double x) { return x + kMargin - scrollX; };

    // The selection's part of this line, within the painted columns; a selected line break
    // shows as the width of a blank.
    QRectF selected;
    if (selection.End > start && selection.Start <= start + length && hasSelection()) {
      const TTextPos a = std::clamp(selection.Start - start, from, to);
      const TTextPos b = std::clamp(selection.End - start, from, to);
      double ax = layout.ColumnX(line, a);
      double bx = selection.End - start > to ? right + 1 : layout.ColumnX(line, b);
      if (selection.End > start + length && to == length)
        bx += QFontMetricsF(font()).horizontalAdvance(u' ');
      if (selection.Start - start < from) ax = left - 1;
      selected = QRectF(toScreen(ax), y, bx - ax, lineHeight_);
      painter.fillRect(selected, highlight);
    }

    const auto drawRuns = [&](const QColor& color) {
      painter.setPen(color);
      double x = fromX;
      TTextPos at = from;
      while (at < to) {
        if (text.At(start + at) == u'\t') {
          x += layout.AdvanceAt(start + at, x);
          ++at;
          continue;
        }
        const double runX = x;
        TTextPos end = at;
        while (end < to && text.At(start + end) != u'\t') {
          x += layout.AdvanceAt(start + end, x);
          ++end;
        }
        run.resize(end - at);
        text.CopyTo(start + at, end - at, reinterpret_cast<char16_t*>(run.data()));
        painter.drawText(QPointF(toScreen(runX), y + ascent_), run);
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
  if (dropCaret_ >= 0) {
    QRect drop = characterRect(dropCaret_);
    drop.setWidth(1);
    painter.fillRect(drop, textColor);
  }
}

}  // namespace karvelin
