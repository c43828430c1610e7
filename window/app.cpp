/*
 * Exits with AnswerCommandLine's status when it gives one; otherwise builds the application, the
 * real dialogs and the main form, and runs Qt's event loop.
 */
#include <QApplication>

#include "dialogs.h"
#include "main.h"
#include "start_up.h"

int main(int argc, char* argv[]) {
  if (const auto status = karvelin::AnswerCommandLine(argc, argv)) return *status;
  QApplication application(argc, argv);
  const karvelin::TStartUp startUp(application);
  karvelin::TQtDialogs dialogs;
  karvelin::TfrmMain frmMain(dialogs);
  frmMain.show();
  return QApplication::exec();
}
