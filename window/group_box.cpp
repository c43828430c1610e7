/*
 * Paints a group box's frame and title itself: an etched rectangle starting halfway down the
 * caption's line, with the title drawn over it on the window colour, in the disabled text colour
 * when the box is disabled.
 */
#include "group_box.h"

#include <QPainter>

namespace karvelin {

TGroupBox::TGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

int TGroupBox::FrameTop() const {
  // With a 16-pixel line height the frame's top is at 7.
  return fontMetrics().height() / 2 - 1;
}

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int top = FrameTop();
  // The etched frame: a light one, and over it the shadow one a pixel up and to the left.
  const int frameWidth = width() - 2;
  const int frameHeight = height() - top - 2;
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(1, top + 1, frameWidth, frameHeight);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(0, top, frameWidth, frameHeight);

  if (title().isEmpty()) return;
  const QFontMetrics metrics = fontMetrics();
  // The caption starts kCaptionLeft in and is as wide as its text with the mnemonic ampersand
  // hidden; the window-coloured fill blanks the frame behind it.
  const QRect caption(kCaptionLeft, 0,
                      metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, title()).width(),
                      metrics.height());
  painter.fillRect(caption, palette().window());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(
      caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, title());
}

}  // namespace karvelin
