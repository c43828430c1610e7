/*
 * Looks up the per-monitor dpi functions in user32 at run time, so the program also runs where
 * they do not exist, and falls back to the screen's dpi and the older frame calculation otherwise.
 */
#include "dpi.h"

namespace karvelin::win32 {
namespace {

template <typename Function>
Function* User32(const char* name) noexcept {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

}  // namespace

int WindowDpi(HWND window) noexcept {
  using TGetDpiForWindow = UINT WINAPI(HWND);
  // The lookup runs once, on the first call; a null result selects the fallback for good.
  static TGetDpiForWindow* const forWindow = User32<TGetDpiForWindow>("GetDpiForWindow");
  if (forWindow && window) {
    // A result of 0, as for a window the function cannot resolve, also falls through to the
    // screen's dpi.
    if (const UINT dpi = forWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // With no screen DC, or a non-positive result, 96 stands in.
  return dpi > 0 ? dpi : 96;
}

RECT OuterRect(const RECT& client, DWORD style, DWORD exStyle, int dpi) noexcept {
  using TAdjust = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
  static TAdjust* const forDpi = User32<TAdjust>("AdjustWindowRectExForDpi");
  RECT outer = client;
  if (!forDpi || !forDpi(&outer, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    // Starts again from the client rectangle, so the fallback adjusts the original and not a
    // partly adjusted one.
    outer = client;
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  }
  return outer;
}

}  // namespace karvelin::win32
