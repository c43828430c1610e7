#pragma once

// The dots per inch a window is shown at, and the frame around a client area at a given dpi.
// The per-monitor functions come from user32 where the system has them (Windows 10 1607 and
// later); before, the screen's dpi is the one for every window.

#include <windows.h>

namespace karvelin::win32 {

int WindowDpi(HWND window) noexcept;
// The outer rectangle of a window whose client area is `client`, at `dpi`.
RECT OuterRect(const RECT& client, DWORD style, DWORD exStyle, int dpi) noexcept;

}  // namespace karvelin::win32
