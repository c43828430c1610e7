#pragma once

// The main window on Win32: the picture area on the left, the output area on the right, the
// option box along the bottom, and the handlers of every user action. One window procedure that
// dispatches each message to a small On… handler; the state lives here, reached through
// GWLP_USERDATA.

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "area_text.h"
#include "conversion_run.h"
#include "handles.h"
#include "picture.h"
#include "pixel_form.h"

namespace karvelin::win32 {

class TTextArea;

class TfrmMain : public TConversionView {
 public:
  static constexpr int kClientWidth = 501;
  static constexpr int kClientHeight = 496;
  static constexpr int kOptionHeight = 183;
  static constexpr int kSplitterWidth = 18;

  // Registers the window classes; creates the window hidden, runs FormCreate.
  static TfrmMain* Create(HINSTANCE instance);
  HWND Handle() const noexcept { return window_; }
  // Shows the window centred on the screen, the focus on the first tab stop.
  void Show(int showCommand);
  // Keys the window answers itself before the dialog manager sees them: the accelerators,
  // Enter on a push button. True when the message was taken.
  bool PreTranslate(const MSG& msg);

  // --- Handlers, one per user action ---
  void FormCreate();
  void CheckBox1Click();
  void UpDown1Click();
  void btnConvertClick();
  void btnLoadClick();
  void btnSaveClick();
  void Button1Click();
  void txtOutExit();

  // --- TConversionView ---
  void SetStatus(std::string_view text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void RepaintProgress() override;
  void SetBusyCursor(bool on) override;
  void SetSaveEnabled(bool on) override;
  TOutputLines& Lines() override { return *lines_; }

 private:
  explicit TfrmMain(HWND window, HINSTANCE instance);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  HWND MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style,
                   int x, int y, int width, int height, DWORD exStyle = 0);
  void ArrangeControls();
  void LogLayout();
  void PictureChanged();
  void UpdateRadioTabStops();
  TConvertOptions ConvertOptions() const;
  bool Checked(HWND button) const;

  // --- Message handlers ---
  void OnCommand(int id, int code, HWND control);
  void OnSize();
  void OnVScroll(HWND control);
  void OnSplitterMoved(int width);
  void OnSettingChange();
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);

  // Runs a handler as the message loop calls it: no exception gets through; each one reaches the
  // general error box instead.
  template <typename F>
  void Guarded(F handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowError(&error);
    } catch (...) {
      ShowError(nullptr);
    }
  }
  void ShowError(const std::exception* error);

  HWND window_;
  HINSTANCE instance_;
  TFont windowFont_;
  TFont boldFont_;
  TPicture picture_;
  std::unique_ptr<TAreaLines> lines_;
  std::wstring openFileName_;
  std::wstring saveFileName_;
  int upDownPosition_ = 255;
  int leftWidth_ = 249;
  bool busy_ = false;

 public:
  // --- Controls, named as the form names them ---
  HWND pnlOption = nullptr;
  HWND pnlLeft = nullptr;
  HWND ScrollBox1 = nullptr;
  HWND imgIn = nullptr;
  HWND Splitter1 = nullptr;
  HWND pnlRight = nullptr;
  TTextArea* txtOut = nullptr;
  HWND btnLoad = nullptr;
  HWND btnSave = nullptr;
  HWND btnConvert = nullptr;
  HWND pbState = nullptr;
  HWND lblState = nullptr;
  HWND Bevel1 = nullptr;
  HWND Label1 = nullptr;
  HWND txtSep = nullptr;
  HWND CheckBox1 = nullptr;
  HWND Button1 = nullptr;
  HWND Bevel2 = nullptr;
  HWND RadioButton1 = nullptr;
  HWND RadioButton2 = nullptr;
  HWND RadioButton3 = nullptr;
  HWND txtNorm = nullptr;
  HWND UpDown1 = nullptr;
  HWND chkRound = nullptr;
  HWND chkGray = nullptr;
};

}  // namespace karvelin::win32
