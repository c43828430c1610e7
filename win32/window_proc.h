#pragma once

// The one entry of every window class of the program: it makes the window's state at
// WM_NCCREATE, keeps it in GWLP_USERDATA, hands every message to its Handle and deletes it at
// WM_NCDESTROY. Nothing that a handler throws unwinds through the system's message dispatch:
// the entry catches it (std::bad_alloc included) and reports it through the form's error box.
// Checked system calls throw EWin32Error with the system's message.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace karvelin::win32 {

// A system call that failed: what() is the system's message for its error code (in the user's
// language), followed by the call's name.
class EWin32Error : public std::runtime_error {
 public:
  EWin32Error(const char* call, DWORD code);
  DWORD Code() const noexcept { return code_; }

 private:
  DWORD code_;
};

// Throws EWin32Error for `call` with GetLastError's code.
[[noreturn]] void ThrowLastError(const char* call);
// `handle` when it is set, else ThrowLastError(call).
template <typename THandle>
THandle Checked(THandle handle, const char* call) {
  if (!handle) ThrowLastError(call);
  return handle;
}

// Who hears of a failure that escaped an event: the main window's form while it lives (its
// general error box), nullptr for a message box of the entry's own.
using TEventErrorReporter = void (*)(void* context, std::string_view message) noexcept;
void SetEventErrorReporter(TEventErrorReporter reporter, void* context) noexcept;
// Reports the exception being handled (call inside a catch block). Never throws; while one
// report's box is open, a further failure only beeps.
void ReportCurrentException() noexcept;

// The shared part of the entry: runs `handle` guarded.
LRESULT GuardedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT (*handle)(void* state, UINT, WPARAM, LPARAM), void* state) noexcept;

// The window procedure of a class whose state T is made by `Make(window, create)` at
// WM_NCCREATE (a failure there fails the creation) and answers `LRESULT Handle(UINT, WPARAM,
// LPARAM)`.
template <typename T, T* (*Make)(HWND, const CREATESTRUCTW&)>
LRESULT CALLBACK WindowEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    try {
      T* state = Make(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    } catch (...) {
      ReportCurrentException();
      return FALSE;
    }
  }
  auto* state = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete state;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return GuardedMessage(
      window, message, wParam, lParam,
      [](void* s, UINT m, WPARAM w, LPARAM l) { return static_cast<T*>(s)->Handle(m, w, l); },
      state);
}

}  // namespace karvelin::win32
