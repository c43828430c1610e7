#pragma once

// The main window on Win32: the picture area on the left, the output area on the right, the
// option box along the bottom. The rules and every handler are the toolkit-free form's
// (main_form.h); this class builds the controls at their places, hands them to the form through
// the control interfaces and forwards each event. One window procedure that dispatches each
// message to a small On… handler; the state lives here, reached through GWLP_USERDATA.

#include <windows.h>

#include <array>
#include <memory>

#include "accessible.h"
#include "controls.h"
#include "form_layout.h"
#include "handles.h"
#include "main_form.h"

namespace karvelin::win32 {

class TTextArea;

class TfrmMain {
 public:
  // Registers the window classes; creates the window hidden and runs FormCreate. Throws
  // EWin32Error (window_proc.h) when the system refuses a class or a window.
  static TfrmMain* Create(HINSTANCE instance);
  // The state of a new window of the class (the window entry's).
  static TfrmMain* Make(HWND window, const CREATESTRUCTW& create);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND Handle() const noexcept { return window_; }
  // Shows the window centred on the screen, the focus on the first tab stop.
  void Show(int showCommand);
  // Keys the window answers itself before the dialog manager sees them: the accelerators,
  // Enter on a push button. True when the message was taken.
  bool PreTranslate(const MSG& msg);

 private:
  TfrmMain(HWND window, HINSTANCE instance);

  void MakeFonts();
  void CreateControls();
  HWND CreateControl(TFormControl which);
  HWND MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style,
                   const TRect& rect, DWORD exStyle = 0);
  HWND Control(TFormControl which) const noexcept {
    return controls_[static_cast<std::size_t>(which)];
  }
  // The controls that keep their places, at the window's dpi.
  void PlaceControls();
  // The width of the control's caption in the window font.
  int CaptionWidth(HWND control) const;
  // Every control's name, role and value for screen readers, from the form's table.
  void AnswerAccessibility();
  void ArrangeControls();
  void LogLayout();

  // --- Message handlers ---
  void OnCommand(int id, int code);
  void OnSize();
  void OnVScroll(HWND control);
  void OnSplitterMoved(int width);
  void OnSettingChange();
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  // Keeps the focused control when the window goes inactive and gives it back when it is
  // active again. True when the focus was given.
  bool OnActivate(int state, bool minimized);
  // The window moved to a screen of another dpi: fonts, places and the suggested frame.
  void OnDpiChanged(int dpi, const RECT& suggested);
  // The window's announcement object for screen readers (kAnnouncementObject).
  LRESULT OnGetAnnouncement(WPARAM wParam);
  // The up-down's keys (Up, Down), its focus frame.
  static LRESULT CALLBACK UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
  // A click of a button, as the mouse, Space, Enter or the accelerator gives it.
  void OnButtonClick(int id);

  HWND window_;
  HINSTANCE instance_;
  int dpi_;
  TFont windowFont_;
  TFont boldFont_;
  int upDownPosition_ = kRangeStart;
  int leftWidth_ = 0;
  HWND focused_ = nullptr;  // the focused control while the window is inactive
  TAreaAccessible* announcement_ = nullptr;

  // --- Controls: every one by its place in the form's table, and those the form's rules use
  // by name ---
  std::array<HWND, kFormControlCount> controls_{};
  TWin32Button btnLoad;
  TWin32Button btnSave;
  TWin32Button btnConvert;
  TWin32Edit txtSep;
  TWin32Check CheckBox1;
  TWin32Check RadioButton1;
  TWin32Check RadioButton2;
  TWin32Check RadioButton3;
  TWin32Edit txtNorm;
  TWin32UpDown UpDown1;
  TWin32Check chkRound;
  TWin32Check chkGray;
  TWin32Label lblState;
  TWin32Progress pbState;
  TWin32Picture imgIn;
  TTextArea* txtOut = nullptr;

  TWin32Platform platform_;
  std::unique_ptr<TMainForm> form_;
};

}  // namespace karvelin::win32
