#pragma once

// A bare pair of arrow buttons holding a position of its own. Unlike QSpinBox it has no text
// field: the window shows the position in a separate, read-only edit. Tab reaches it (a focus
// frame shows it), and Up and Down step it as the arrows do.

#include <QWidget>

class QFocusFrame;
class QToolButton;

namespace karvelin {

class TUpDown : public QWidget {
  Q_OBJECT

 public:
  enum TUDBtnType { btNext, btPrev };

  explicit TUpDown(QWidget* parent = nullptr);

  int Min() const noexcept { return min_; }
  int Max() const noexcept { return max_; }
  int Position() const noexcept { return position_; }
  // Sets the position, clamped to Min()..Max(), without emitting Click.
  void SetPosition(int position);
  // Sets the limits (minimum not above maximum) and clamps the position into them.
  void SetRange(int minimum, int maximum);

  QToolButton* UpButton() const noexcept { return up_; }
  QToolButton* DownButton() const noexcept { return down_; }

 signals:
  // An arrow has changed the position. Not emitted when the position is already at that end.
  void Click(karvelin::TUpDown::TUDBtnType button);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Up and Down step the position as the arrows do.
  void keyPressEvent(QKeyEvent* event) override;
  // The focus frame shows while the arrows have the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Step(int delta, TUDBtnType button);

  QToolButton* up_;
  QToolButton* down_;
  QFocusFrame* focusFrame_;
  int min_ = 1;
  int max_ = 32767;
  int position_ = 1;
};

}  // namespace karvelin
