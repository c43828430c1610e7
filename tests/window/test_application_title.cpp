// The application title, from the executable's name.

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

// A data-driven test: ApplicationTitle runs once for each row that ApplicationTitle_data adds.
class TestApplicationTitle : public QObject {
  Q_OBJECT

 private slots:
  void ApplicationTitle_data();
  void ApplicationTitle();
};

// In these rows the title is the file name without its folder, cut at its first dot, with the
// first character kept and the rest lowered. For example "MatrixTool.v2.exe" gives "MatrixTool"
// and then "Matrixtool", and "ÄRGER.bin" gives "Ärger". A dot in a folder name does not cut, and a
// name that starts with a dot gives an empty title.
void TestApplicationTitle::ApplicationTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("installed") << "/usr/bin/karvelin"
                             << "karvelin";
  QTest::newRow("upper case with extension") << "/opt/KARVELIN.EXE"
                                             << "Karvelin";
  QTest::newRow("cut at the first dot") << "/home/u/MatrixTool.v2.exe"
                                        << "Matrixtool";
  QTest::newRow("dot in a folder only") << "/a.b/Prog"
                                        << "Prog";
  QTest::newRow("no folder") << "ÄRGER.bin" << QString::fromUtf8("Ärger");
  QTest::newRow("leading dot") << "/x/.hidden"
                               << "";
}

void TestApplicationTitle::ApplicationTitle() {
  // QFETCH reads the current row's columns by name and type.
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(karvelin::ApplicationTitle(path), title);
}

QTEST_MAIN(TestApplicationTitle)
#include "test_application_title.moc"
