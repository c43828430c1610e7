#pragma once

// What screen readers see of the window's controls (MSAA): each control answers WM_GETOBJECT
// with an object whose name and role are the form's, and whose value is the control's own where
// it has one (the output area's text, the up-down's position, the progress). Everything else
// (location, focus, navigation, states) comes from the system's standard object of the window
// where it has one, from the object itself otherwise.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace karvelin::win32 {

struct TAccessibleAnswers {
  std::wstring Name;  // empty: the standard object's
  // The name now, where it changes (it takes the place of Name).
  std::function<std::wstring()> CurrentName;
  long Role = 0;  // 0: the standard object's
  // The value now; nullopt: the standard object's.
  std::function<std::optional<std::wstring>()> Value;
  // A leaf of its own (no children, its own states): the output area.
  bool Leaf = false;
};

class TAreaAccessible {
 public:
  // The object for the control's window.
  static TAreaAccessible* Create(HWND area);
  static TAreaAccessible* Create(HWND window, TAccessibleAnswers answers);
  // The answer to WM_GETOBJECT for the client object.
  virtual LRESULT Result(WPARAM wParam) = 0;
  // The window is going: the object answers nothing of it any more and is released.
  virtual void Detach() = 0;

 protected:
  ~TAreaAccessible() = default;
};

// Has `control` answer WM_GETOBJECT for its client object with `answers`, until it is destroyed.
void AnswerAccessible(HWND control, TAccessibleAnswers answers);

}  // namespace karvelin::win32
