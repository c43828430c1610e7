#pragma once

// The main window on Win32: the picture area on the left, the output area on the right, the
// option box along the bottom. The rules and every handler are the toolkit-free form's
// (main_form.h); this class builds the controls at their places, hands them to the form through
// the control interfaces and forwards each event. One window procedure that dispatches each
// message to a small On… handler; the state lives here, reached through GWLP_USERDATA.

#include <windows.h>

#include <memory>

#include "controls.h"
#include "handles.h"
#include "main_form.h"

namespace karvelin::win32 {

class TTextArea;

class TfrmMain {
 public:
  static constexpr int kClientWidth = 501;
  static constexpr int kClientHeight = 496;
  static constexpr int kOptionHeight = 183;
  static constexpr int kSplitterWidth = 18;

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

  void CreateControls();
  HWND MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style,
                   int x, int y, int width, int height, DWORD exStyle = 0);
  void ArrangeControls();
  void LogLayout();

  // --- Message handlers ---
  void OnCommand(int id, int code);
  void OnSize();
  void OnVScroll(HWND control);
  void OnSplitterMoved(int width);
  void OnSettingChange();
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  // A click of a button, as the mouse, Space, Enter or the accelerator gives it.
  void OnButtonClick(int id);

  HWND window_;
  HINSTANCE instance_;
  TFont windowFont_;
  TFont boldFont_;
  int upDownPosition_ = 255;
  int leftWidth_ = 249;

  // --- Controls, named as the form names them ---
  HWND pnlOption = nullptr;
  HWND pnlLeft = nullptr;
  HWND ScrollBox1 = nullptr;
  HWND Splitter1 = nullptr;
  HWND pnlRight = nullptr;
  HWND Bevel1 = nullptr;
  HWND Label1 = nullptr;
  HWND Bevel2 = nullptr;
  HWND Button1 = nullptr;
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
