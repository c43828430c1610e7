// The option box's frame and caption as the style draws them.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "application_title.h"
#include "bitmap.h"
#include "dialogs.h"
#include "errors.h"
#include "group_box.h"
#include "image.h"
#include "main.h"
#include "matrix_edit.h"
#include "picture.h"
#include "progress_bar.h"
#include "splitter.h"
#include "start_up.h"
#include "window/window_fixture.h"

using namespace karvelin;
using namespace karvelin::test;

class TestGroupBox : public QObject {
  Q_OBJECT

 private slots:
  void OptionFrameRunsThroughTheCaption();
};

// The option box's frame: its top line through the middle of the caption line, the caption over
// it at the left; below the caption the frame goes on to the box's right edge.
void TestGroupBox::OptionFrameRunsThroughTheCaption() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  const QImage box = f.pnlOption->grab().toImage();
  const QRgb background = f.pnlOption->palette().color(QPalette::Window).rgb();
  const QFontMetrics metrics(f.pnlOption->font());
  const int top = metrics.height() / 2 - 1;  // 5 with an 11 px bold caption
  QVERIFY(top >= 4 && top < 24);
  // Well right of the caption, the first drawn row of the column is the frame's top line.
  const int x = box.width() / 2;
  int firstDrawn = -1;
  for (int y = 0; y < 24 && firstDrawn < 0; ++y)
    if (box.pixel(x, y) != background) firstDrawn = y;
  QCOMPARE(firstDrawn, top);
  const QRgb dark = f.pnlOption->palette().color(QPalette::Dark).rgb();
  QCOMPARE(box.pixel(0, top + 20), dark);
  // The caption covers the line: ink above and below it, and no frame line between its letters.
  const int captionWidth = metrics.horizontalAdvance(f.pnlOption->title());
  bool inkAbove = false;
  bool inkBelow = false;
  int lineInCaption = 0;
  for (int cx = TGroupBox::kCaptionLeft; cx < TGroupBox::kCaptionLeft + captionWidth; ++cx) {
    for (int y = 0; y < top; ++y) inkAbove |= box.pixel(cx, y) != background;
    for (int y = top + 2; y < metrics.height(); ++y) inkBelow |= box.pixel(cx, y) != background;
    if (box.pixel(cx, top) == dark) ++lineInCaption;
  }
  QVERIFY(inkAbove && inkBelow);
  QVERIFY(lineInCaption < captionWidth / 2);
}

QTEST_MAIN(TestGroupBox)
#include "test_group_box.moc"
