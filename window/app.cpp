#include <QApplication>

#include "dialogs.h"
#include "main.h"
#include "start_up.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const karvelin::TStartUp startUp(application);
  karvelin::TQtDialogs dialogs;
  karvelin::TfrmMain frmMain(dialogs);
  frmMain.CenterOnScreen();
  frmMain.show();
  return QApplication::exec();
}
