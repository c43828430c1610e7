#pragma once

// The output area for screen readers: an MSAA IAccessible whose value is the area's text, its
// role that of an editable text. Everything else (location, focus, navigation, states) comes
// from the system's standard object of the window where it has one, from the object itself
// otherwise.

#include <windows.h>

namespace karvelin::win32 {

class TAreaAccessible {
 public:
  // The object for the area's window.
  static TAreaAccessible* Create(HWND area);
  // The answer to WM_GETOBJECT for the client object.
  virtual LRESULT Result(WPARAM wParam) = 0;
  // The window is going: the object answers nothing of it any more and is released.
  virtual void Detach() = 0;

 protected:
  ~TAreaAccessible() = default;
};

}  // namespace karvelin::win32
