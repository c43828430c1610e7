#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>

#include "application_title.h"
#include "dialogs.h"
#include "main.h"
#include "pixel_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The program keeps no settings. Qt's own file dialog would write its folder history to the
  // user's configuration; point that at a folder that goes away when the program ends.
  QTemporaryDir scratchSettings;
  if (scratchSettings.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratchSettings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratchSettings.path());
  }
  const QString title = karvelin::ApplicationTitle(QCoreApplication::applicationFilePath());
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/karvelin.png")));
  karvelin::RefreshDecimalSeparator();

  karvelin::TQtDialogs dialogs;
  karvelin::TfrmMain frmMain(dialogs);
  frmMain.CenterOnScreen();
  frmMain.show();
  return QApplication::exec();
}
