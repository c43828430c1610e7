// The progress bar during a run: painted at advancing positions in both passes.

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

class TestProgressBar : public QObject {
  Q_OBJECT

 private slots:
  void ProgressBarMovesDuringTheRun();
};

// The bar is painted during both passes, at positions that advance, not only at the run's
// three explicit repaints (all at 0).
void TestProgressBar::ProgressBarMovesDuringTheRun() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>(TBitmap::Create24(400, 1000)));
  f.imgIn->PictureChanged();
  f.RadioButton1->setChecked(true);
  f.chkGray->setChecked(true);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  struct TWatch : QObject {
    QList<int> Gray;
    QList<int> Matrix;
    TfrmMain* Form = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && QApplication::overrideCursor() != nullptr) {
        const bool gray = Form->lblState->text().endsWith(QStringLiteral("Graustufen"));
        (gray ? Gray : Matrix) << Form->pbState->Position();
      }
      return false;
    }
  } watch;
  watch.Form = &f;
  f.pbState->installEventFilter(&watch);
  f.btnConvert->click();
  // The matrix pass begins with its repaint at 0; a paint before it still shows the grey pass.
  const qsizetype start = watch.Matrix.indexOf(0);
  QVERIFY(start >= 0);
  watch.Matrix.remove(0, start);
  for (const QList<int>* pass : {&watch.Gray, &watch.Matrix}) {
    QList<int> moving;
    for (const int position : *pass)
      if (position > 0) moving << position;
    QVERIFY2(!moving.isEmpty(), "the bar did not move");
    QVERIFY(std::is_sorted(moving.begin(), moving.end()));
    QVERIFY(moving.last() <= 999);
  }
}

QTEST_MAIN(TestProgressBar)
#include "test_progress_bar.moc"
