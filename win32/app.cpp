// The program's entry: the window, then the message loop until the window is closed.

#include <windows.h>

#include "event_log.h"
#include "main_window.h"
#include "number_text.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  using namespace karvelin;
  using namespace karvelin::win32;
  OpenEventLog();
  RefreshDecimalSeparator();
  TfrmMain* form = TfrmMain::Create(instance);
  if (!form) return 1;
  form->Show(showCommand);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (form && IsWindow(form->Handle())) {
      if (form->PreTranslate(msg)) continue;
      if (IsDialogMessageW(form->Handle(), &msg)) continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
