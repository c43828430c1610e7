// The program's entry: the window, then the message loop until the window is closed.

#include <objbase.h>
#include <windows.h>

#include "event_log.h"
#include "main_window.h"
#include "number_text.h"
#include "window_proc.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  using namespace karvelin;
  using namespace karvelin::win32;
  OpenEventLog();
  // COM for the common dialogs' shell views and for handing the output area's IAccessible to
  // screen readers in other processes.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RefreshDecimalSeparator();
  TfrmMain* form = nullptr;
  try {
    form = TfrmMain::Create(instance);
  } catch (...) {
    // A start that failed says why.
    ReportCurrentException();
  }
  if (!form) {
    if (SUCCEEDED(com)) CoUninitialize();
    return 1;
  }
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
  if (SUCCEEDED(com)) CoUninitialize();
  return static_cast<int>(msg.wParam);
}
