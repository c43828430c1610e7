// Start-up in the user's language: Qt's own texts translated, the window's own German.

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

class TestStartUp : public QObject {
  Q_OBJECT

 private slots:
  void QtTextsInTheUsersLanguage();
};

// Under a German locale start-up loads Qt's German texts: the edit controls' context menus and
// the system's dialogs speak German, while the window's own texts stay as they are.
void TestStartUp::QtTextsInTheUsersLanguage() {
  // Keeps the default locale so it can be put back afterwards.
  const QLocale before;
  // Set before TStartUp is built, so start-up sees a German locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Saved because the application name is put back after the start-up object is gone.
  const QString name = QCoreApplication::applicationName();
  {
    const TStartUp startUp(*qApp);
    TWindow w;
    TfrmMain& f = w.Form;
    QStringList menuTexts;
    // txtOut is a TMatrixEdit and txtSep a QLineEdit. Both are cast to QWidget to share one list,
    // and the casts below pick the matching createStandardContextMenu.
    for (QWidget* edit : {static_cast<QWidget*>(f.txtOut), static_cast<QWidget*>(f.txtSep)}) {
      // The caller owns the menu that createStandardContextMenu returns, so it is held in a
      // unique_ptr.
      std::unique_ptr<QMenu> menu(
          qobject_cast<TMatrixEdit*>(edit)
              ? qobject_cast<TMatrixEdit*>(edit)->createStandardContextMenu()
              : qobject_cast<QLineEdit*>(edit)->createStandardContextMenu());
      for (const QAction* action : menu->actions())
        if (!action->isSeparator()) menuTexts << action->text().section(u'\t', 0, 0);
    }
    // On failure, the message lists every collected caption joined by "|".
    QVERIFY2(menuTexts.contains(QStringLiteral("&Kopieren")), qPrintable(menuTexts.join(u'|')));
    QVERIFY(!menuTexts.contains(QStringLiteral("&Copy")));
    QFileDialog open;
    open.setAcceptMode(QFileDialog::AcceptOpen);
    QCOMPARE(open.windowTitle(), QString::fromUtf8("Öffnen"));

    const QStringList captions = {f.btnLoad->text(),    f.btnSave->text(),     f.btnConvert->text(),
                                  f.Button1->text(),    f.Label1->text(),      f.lblState->text(),
                                  f.pnlOption->title(), f.RadioButton3->text()};
    // The window's own captions come out exactly as set, unchanged by the German Qt translations.
    QCOMPARE(captions,
             (QStringList{"Bitmap &laden", "Textdatei &speichern", "Konvertieren", "Schrift",
                          "Tennzeichen:", "Status:", " Optionen: ", "Normiert auf :"}));
  }
  // Restores the locale and the application name, so later tests start as before.
  QLocale::setDefault(before);
  QCoreApplication::setApplicationName(name);
  // Gone with the start-up: Qt speaks English again.
  QCOMPARE(QFileDialog::tr("Open"), QStringLiteral("Open"));
}

QTEST_MAIN(TestStartUp)
#include "test_start_up.moc"
