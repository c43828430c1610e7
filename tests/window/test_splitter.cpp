// The splitter between picture and output: its drag clamped to its limits, Escape cancelling it.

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

namespace {

// Presses, moves by dx and releases at dx; with escapeBeforeRelease, Escape is clicked on the
// splitter's top-level window between the move and the release.
void Drag(TSplitter* splitter, int dx, bool escapeBeforeRelease = false) {
  SendMouse(splitter, QEvent::MouseButtonPress, Qt::LeftButton, 0);
  SendMouse(splitter, QEvent::MouseMove, Qt::LeftButton, dx);
  if (escapeBeforeRelease) QTest::keyClick(splitter->window(), Qt::Key_Escape);
  SendMouse(splitter, QEvent::MouseButtonRelease, Qt::LeftButton, dx);
}

}  // namespace

class TestSplitter : public QObject {
  Q_OBJECT

 private slots:
  void SplitterClampsAndEscape();
};

void TestSplitter::SplitterClampsAndEscape() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  // The splitter shows the horizontal split cursor before any drag.
  QCOMPARE(f.Splitter1->cursor().shape(), Qt::SplitHCursor);

  SendMouse(f.Splitter1, QEvent::MouseButtonPress, Qt::LeftButton, 0);
  SendMouse(f.Splitter1, QEvent::MouseMove, Qt::LeftButton, -60);
  QCOMPARE(f.pnlLeft->width(), 249);  // nothing moves until the release
  SendMouse(f.Splitter1, QEvent::MouseButtonRelease, Qt::LeftButton, -60);
  // After the release the left panel is 249 - 60 = 189 wide.
  QCOMPARE(f.pnlLeft->width(), 189);
  // The 18-pixel splitter starts at 189, so the right panel starts at 207; 207 + 294 makes the
  // whole width 501.
  QCOMPARE(f.Splitter1->geometry(), QRect(189, 0, 18, 313));
  QCOMPARE(f.pnlRight->geometry(), QRect(207, 0, 294, 313));

  Drag(f.Splitter1, -1000);
  // A drag far left stops at a left panel width of 30.
  QCOMPARE(f.pnlLeft->width(), 30);
  Drag(f.Splitter1, +1000);
  // A drag far right stops where the right panel keeps 30: 501 - 18 - 30 = 453.
  QCOMPARE(f.pnlLeft->width(), 501 - 48);
  QCOMPARE(f.pnlRight->width(), 30);

  Drag(f.Splitter1, -100, true);  // Escape cancels; the later release does nothing
  // The width stays at 453, the width before the cancelled drag.
  QCOMPARE(f.pnlLeft->width(), 453);
  QVERIFY(!f.Splitter1->Dragging());

  // A right-button press does not start a drag.
  SendMouse(f.Splitter1, QEvent::MouseButtonPress, Qt::RightButton, 0);
  QVERIFY(!f.Splitter1->Dragging());
}

QTEST_MAIN(TestSplitter)
#include "test_splitter.moc"
