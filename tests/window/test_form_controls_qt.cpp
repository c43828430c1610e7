// The window's controls as the form drives them through a run: over the sample, with the matrix
// shown before the run reports its end, over an icon (the error box) and over an empty raster.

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

class TestFormControlsQt : public QObject {
  Q_OBJECT

 private slots:
  void ConvertsTheSample();
  void RunEndsAfterTheMatrixShows();
  void PictureWithoutPixels_data();
  void PictureWithoutPixels();
  void EmptyRasterGivesEmptyOutput();
};

void TestFormControlsQt::ConvertsTheSample() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.txtOut->setPlainText(QStringLiteral("typed by hand"));
  f.btnConvert->click();
  QVERIFY(w.Dialogs.Errors.isEmpty());

  const QString text = SavedText(f);
  QVERIFY(text.endsWith(QStringLiteral("\r\n")));
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  QCOMPARE(lines.size(), 146);  // 145 rows, each followed by CR LF
  QVERIFY(lines.last().isEmpty());
  // Row 0 of the sample is the ramp 255 - x * 255 / 283; normalized to 255 a grey pixel
  // gives its own level.
  QVERIFY(lines.first().startsWith(QStringLiteral("255\t255\t254\t253\t252\t")));
  QVERIFY(lines.first().endsWith(QStringLiteral("\t130\t")));
  QCOMPARE(lines.first().count(u'\t'), 140);
  QVERIFY(lines[144].endsWith(QStringLiteral("\t0\t")));
  QVERIFY(!text.contains(QStringLiteral("typed")));

  QVERIFY(f.btnSave->isEnabled());
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
  QCOMPARE(f.pbState->Max(), 144);
  QCOMPARE(f.pbState->Position(), 0);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // What the user sees is what Text() returns and what a save writes.
  QCOMPARE(f.txtOut->lineCount(), 146);
  QCOMPARE(f.OutputText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

  // Win RGB: white is 16777215; a second run replaces the first matrix.
  const QFont fontBefore = f.txtOut->font();
  f.RadioButton1->setChecked(true);
  f.btnConvert->click();
  QVERIFY(SavedText(f).startsWith(QStringLiteral("16777215\t16777215\t")));
  QCOMPARE(f.txtOut->lineCount(), 146);
  // The matrix arrives in a text of its own; it must show as the area's settings say.
  QCOMPARE(f.txtOut->font(), fontBefore);
  QCOMPARE(f.txtOut->tabStopDistance(), 48.0);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QTRY_VERIFY(f.txtOut->horizontalScrollBar()->maximum() > 0);
  QVERIFY(ShowsAsOneLine(*f.txtOut, 0));
}

// The output area paints the new matrix while the run is still under way: busy cursor, matrix
// status, save button as before. Only then does the run report its end.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(TfrmMain& form) : form_(form) {
    form.txtOut->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && form_.txtOut->lineCount() == 146) {
      seen_ = true;
      BusyWhenShown = QApplication::overrideCursor() != nullptr;
      StatusWhenShown = form_.lblState->text();
      SaveWhenShown = form_.btnSave->isEnabled();
    }
    return false;
  }
  bool Seen() const { return seen_; }
  bool BusyWhenShown = false;
  QString StatusWhenShown;
  bool SaveWhenShown = true;

 private:
  TfrmMain& form_;
  bool seen_ = false;
};

void TestFormControlsQt::RunEndsAfterTheMatrixShows() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  TPaintWatch watch(f);
  f.btnConvert->click();
  QVERIFY(watch.Seen());
  QVERIFY(watch.BusyWhenShown);
  QCOMPARE(watch.StatusWhenShown, QStringLiteral("Status: Umwandlung in Matrix"));
  QVERIFY(!watch.SaveWhenShown);
  // And then the end of the run.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
  QVERIFY(f.btnSave->isEnabled());
}

void TestFormControlsQt::PictureWithoutPixels_data() {
  QTest::addColumn<bool>("gray");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("output");
  QTest::newRow("grey pass first") << true << "Status: Umwandlung in Graustufen"
                                   << "kept";
  QTest::newRow("matrix only") << false << "Status: Umwandlung in Matrix"
                               << "";
}

void TestFormControlsQt::PictureWithoutPixels() {
  QFETCH(bool, gray);
  QFETCH(QString, status);
  QFETCH(QString, output);
  TWindow w;
  TfrmMain& f = w.Form;
  QApplication::setApplicationName(QStringLiteral("Prüfling"));
  f.imgIn->Picture().Assign(std::make_unique<TIcon>());
  f.imgIn->PictureChanged();
  f.txtOut->setPlainText(QStringLiteral("kept"));
  f.chkGray->setChecked(gray);
  f.btnConvert->click();  // the error must not leave the handler

  QCOMPARE(w.Dialogs.Errors,
           QStringList{QString::fromUtf8(kMsgNotABitmap.German) + QStringLiteral(".")});
  QCOMPARE(w.Dialogs.ErrorTitles, QStringList{QStringLiteral("Prüfling")});
  QCOMPARE(f.lblState->text(), status);
  QCOMPARE(f.OutputText(), output);
  QVERIFY(!f.btnSave->isEnabled());
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(f.imgIn->size(), QSize(32, 32));
}

void TestFormControlsQt::EmptyRasterGivesEmptyOutput() {
  TWindow w;
  TfrmMain& f = w.Form;
  f.txtOut->setPlainText(QStringLiteral("old"));
  f.imgIn->Picture().Assign(std::make_unique<TBitmap>());  // 0 x 0, as from an empty file
  f.imgIn->PictureChanged();
  QCOMPARE(f.imgIn->size(), QSize(140, 145));  // keeps the size of the picture before
  f.btnConvert->click();
  QVERIFY(w.Dialogs.Errors.isEmpty());
  QCOMPARE(f.OutputText(), QString());
  QVERIFY(!f.btnSave->isEnabled());
  QCOMPARE(f.lblState->text(), QStringLiteral("Status:"));
}

QTEST_MAIN(TestFormControlsQt)
#include "test_form_controls_qt.moc"
