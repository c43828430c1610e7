#include <QApplication>
#include <QIcon>

#include "application_title.h"
#include "dialogs.h"
#include "main.h"
#include "pixel_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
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
