#pragma once

// A group box drawn as the home platform draws one: an etched frame whose top line runs through
// the middle of the caption line, and the caption at the left, over the frame, on the box's own
// background. Qt's styles put the frame below the caption instead.

#include <QGroupBox>

namespace karvelin {

class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr int kCaptionLeft = 8;

  explicit TGroupBox(const QString& title, QWidget* parent = nullptr);

  // The row of the frame's top line: the middle of the caption line, less one.
  int FrameTop() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace karvelin
