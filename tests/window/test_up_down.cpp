// The range arrows: one step each, stopping at their ends, the edit following.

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

class TestUpDown : public QObject {
  Q_OBJECT

 private slots:
  void ArrowsStopAtTheirEnds();
};

// Each arrow steps the position by one, and the handler writes the new position into txtNorm. An
// arrow already at its end changes neither the position nor the edit and emits no Click. The block
// below shows that 32767 is the top end and 1 is the bottom end.
void TestUpDown::ArrowsStopAtTheirEnds() {
  TWindow w;
  TfrmMain& f = w.Form;
  // The spy counts only steps that moved: one down from 32767 and one up from 1. The two clicks at
  // the ends add none, so the count at the end of this block is 2.
  QSignalSpy clicks(f.UpDown1, &TUpDown::Click);
  f.UpDown1->SetPosition(32767);
  f.txtNorm->setText(QStringLiteral("unchanged"));
  f.UpDown1->UpButton()->click();
  QCOMPARE(f.UpDown1->Position(), 32767);
  QCOMPARE(f.txtNorm->text(), QStringLiteral("unchanged"));  // the handler did not run
  QCOMPARE(clicks.count(), 0);
  f.UpDown1->DownButton()->click();
  QCOMPARE(f.txtNorm->text(), QStringLiteral("32766"));

  f.UpDown1->SetPosition(1);
  f.txtNorm->setText(QStringLiteral("unchanged"));
  f.UpDown1->DownButton()->click();
  QCOMPARE(f.UpDown1->Position(), 1);
  QCOMPARE(f.txtNorm->text(), QStringLiteral("unchanged"));
  f.UpDown1->UpButton()->click();
  QCOMPARE(f.txtNorm->text(), QStringLiteral("2"));
  QCOMPARE(clicks.count(), 2);

  // Only the arrows change the range: the edit takes neither focus nor typing.
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  // Focus starts on another control, so a click that gave txtNorm the focus would show in the
  // check below.
  f.btnLoad->setFocus();
  QTest::mouseClick(f.txtNorm, Qt::LeftButton);
  QTest::keyClicks(f.txtNorm, QStringLiteral("9"));
  QCOMPARE(f.txtNorm->text(), QStringLiteral("2"));
  QVERIFY(!f.txtNorm->hasFocus());

  // Holding an arrow down repeats its step.
  QTest::mousePress(f.UpDown1->UpButton(), Qt::LeftButton);
  // QTRY_VERIFY keeps the event loop running while it polls, which lets the held button's repeat
  // fire. Starting from 2, reaching 5 takes at least three steps.
  QTRY_VERIFY(f.UpDown1->Position() >= 5);
  QTest::mouseRelease(f.UpDown1->UpButton(), Qt::LeftButton);
  // After the release the edit shows whatever position the repeats reached, so the handler ran for
  // the last step too.
  QCOMPARE(f.txtNorm->text(), QString::number(f.UpDown1->Position()));
}

QTEST_MAIN(TestUpDown)
#include "test_up_down.moc"
