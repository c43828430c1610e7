/*
 * Turns failures into reports. Checked system calls throw EWin32Error, whose text is the system's
 * message for the code followed by the call's name; GuardedMessage catches whatever a message
 * handler throws and hands it to ReportCurrentException. That goes to the reporter set by
 * SetEventErrorReporter, or without one to an error box titled from the executable's path, and a
 * flag keeps a failure during a report from opening a second one.
 */
#include "window_proc.h"

#include <exception>
#include <new>

#include "dialogs.h"
#include "event_log.h"
#include "main_form.h"

namespace karvelin::win32 {
namespace {

TEventErrorReporter reporter = nullptr;
void* reporterContext = nullptr;
bool reporting = false;

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  // Trailing line breaks, spaces and a full stop are stripped so the call's name can follow, as in
  // "Access is denied (OpenProcess)".
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) message = L"0x" + std::to_wstring(code);
  return WideToUtf8(message);
}

}  // namespace

EWin32Error::EWin32Error(const char* call, DWORD code)
    : std::runtime_error(SystemMessage(code) + " (" + call + ")"), code_(code) {}

void ThrowLastError(const char* call) {
  const DWORD code = GetLastError();
  // A call that failed without saying why still failed.
  throw EWin32Error(call, code ? code : ERROR_NOT_ENOUGH_MEMORY);
}

void SetEventErrorReporter(TEventErrorReporter newReporter, void* context) noexcept {
  reporter = newReporter;
  reporterContext = context;
}

void ReportCurrentException() noexcept {
  // A modal box pumps messages, so other handlers can fail while it is open; those failures only
  // beep.
  if (reporting) {
    MessageBeep(MB_ICONHAND);
    return;
  }
  reporting = true;
  try {
    const std::string message = CurrentFailureMessage();
    if (EventLogOpen()) LogEvent("event-failed", message);
    if (reporter) {
      reporter(reporterContext, message);
    } else {
      // Before the form is there (a failed start) or after it has gone.
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(nullptr, path, MAX_PATH);
      ShowErrorBox(nullptr, ApplicationTitle(path), Utf8ToWide(ErrorBoxText(message)));
    }
  } catch (...) {
    MessageBeep(MB_ICONHAND);
  }
  // Cleared outside the try, so even a report that threw leaves the next one possible.
  reporting = false;
}

LRESULT GuardedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT (*handle)(void* state, UINT, WPARAM, LPARAM), void* state) noexcept {
  try {
    return handle(state, message, wParam, lParam);
  } catch (...) {
    // A paint that failed must not be asked for again and again.
    if (message == WM_PAINT) ValidateRect(window, nullptr);
    ReportCurrentException();
    return 0;
  }
}

}  // namespace karvelin::win32
