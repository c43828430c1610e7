#include "main_window.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accessible.h"
#include "control_ids.h"
#include "dialogs.h"
#include "dpi.h"
#include "event_log.h"
#include "form_layout.h"
#include "geometry.h"
#include "number_text.h"
#include "panels.h"
#include "text_area.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The window font of the form: its face at a character height in pixels. Throws EWin32Error
// when the system makes none.
HFONT FormFont(const wchar_t* face, int pixelHeight, int weight) {
  return Checked(CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, face),
                 "CreateFontW");
}

HICON ProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

bool IsButtonClass(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return lstrcmpiW(name, WC_BUTTONW) == 0;
}

}  // namespace

TfrmMain* TfrmMain::Create(HINSTANCE instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowEntry<TfrmMain, &TfrmMain::Make>;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainClass;
  // The program's icon, the first of its resources, in the sizes the system shows.
  wc.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
  wc.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError("RegisterClassExW");
  RegisterPanelClasses(instance);
  TTextArea::Register(instance);

  const std::wstring caption = Utf8ToWide(kFormCaption);
  HWND window =
      CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) ThrowLastError("CreateWindowExW");
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  try {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(wc.hIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(wc.hIconSm));
    // The client area of the form at the window's dpi.
    const RECT outer = OuterRect(
        {0, 0, Scaled(kClientSize.Width, form->dpi_), Scaled(kClientSize.Height, form->dpi_)},
        kWindowStyle, WS_EX_CONTROLPARENT, form->dpi_);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    form->CreateControls();
    form->ArrangeControls();
  } catch (...) {
    DestroyWindow(window);
    throw;
  }
  form->form_->RunGuarded([form] { form->form_->FormCreate(); });
  return form;
}

TfrmMain::TfrmMain(HWND window, HINSTANCE instance)
    : window_(window), instance_(instance), dpi_(WindowDpi(window)) {
  MakeFonts();
  leftWidth_ = Scaled(Spec(TFormControl::pnlLeft).Rect.Width, dpi_);
  platform_.Attach(window);
}

TfrmMain* TfrmMain::Make(HWND window, const CREATESTRUCTW& create) {
  return new TfrmMain(window, create.hInstance);
}

void TfrmMain::MakeFonts() {
  const std::wstring face = Utf8ToWide(kWindowFontFace);
  const int height = Scaled(kWindowFontHeight, dpi_);
  // Both made before either is replaced: a failure keeps the fonts the controls have.
  TFont window(FormFont(face.c_str(), height, FW_NORMAL));
  TFont bold(FormFont(face.c_str(), height, FW_BOLD));
  windowFont_ = std::move(window);
  boldFont_ = std::move(bold);
}

LRESULT TfrmMain::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_VSCROLL:
      OnVScroll(reinterpret_cast<HWND>(lParam));
      return 0;
    case kSplitterMoved:
      OnSplitterMoved(static_cast<int>(wParam));
      return 0;
    case WM_SETTINGCHANGE:
      OnSettingChange();
      break;
    case WM_SETCURSOR:
      return OnSetCursor(wParam, lParam);
    case WM_ACTIVATE:
      if (OnActivate(LOWORD(wParam), HIWORD(wParam) != 0)) return 0;
      break;
    case WM_GETOBJECT:
      if (static_cast<LONG>(lParam) == kAnnouncementObject) return OnGetAnnouncement(wParam);
      break;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // At once and without a question; the text is discarded.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // The form goes before its controls.
      SetEventErrorReporter(nullptr, nullptr);
      form_.reset();
      if (announcement_) announcement_->Detach();
      announcement_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// The three areas follow the window as aligned panels do: the option box keeps its height along
// the bottom, the picture area keeps its width, the output area takes whatever is left.
void TfrmMain::ArrangeControls() {
  RECT client{};
  GetClientRect(window_, &client);
  const TAreaLayout layout =
      karvelin::ArrangeControls({client.right, client.bottom}, leftWidth_, dpi_);
  constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  const auto place = [](HWND control, const TRect& r) {
    SetWindowPos(control, nullptr, r.Left, r.Top, r.Width, r.Height, flags);
  };
  place(Control(TFormControl::pnlOption), layout.pnlOption);
  place(Control(TFormControl::pnlLeft), layout.pnlLeft);
  place(Control(TFormControl::Splitter1), layout.Splitter1);
  place(Control(TFormControl::pnlRight), layout.pnlRight);
  place(Control(TFormControl::ScrollBox1), layout.ScrollBox1);
  place(Control(TFormControl::txtOut), layout.txtOut);
}

void TfrmMain::Show(int showCommand) {
  // Centred by the outer size, at least at the screen's top-left corner.
  RECT outer{};
  GetWindowRect(window_, &outer);
  const TPoint at =
      WindowPosition({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                     {outer.right - outer.left, outer.bottom - outer.top});
  SetWindowPos(window_, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(btnLoad.Handle());
  focused_ = btnLoad.Handle();
  LogLayout();
  LogEvent("ready");
}

void TfrmMain::LogLayout() {
  if (!EventLogOpen()) return;
  RECT client{};
  GetClientRect(window_, &client);
  RECT outer{};
  GetWindowRect(window_, &outer);
  char details[128];
  // The window's icons and its class's, large and small (Wine answers neither question across
  // processes, so the test reads them here).
  const bool icons = SendMessageW(window_, WM_GETICON, ICON_BIG, 0) != 0 &&
                     SendMessageW(window_, WM_GETICON, ICON_SMALL, 0) != 0 &&
                     GetClassLongPtrW(window_, GCLP_HICON) != 0 &&
                     GetClassLongPtrW(window_, GCLP_HICONSM) != 0;
  std::snprintf(details, sizeof details, "client=%ldx%ld outer=%ld,%ld,%ldx%ld dpi=%d icons=%d",
                client.right, client.bottom, outer.left, outer.top, outer.right - outer.left,
                outer.bottom - outer.top, dpi_, icons ? 1 : 0);
  LogEvent("layout", details);
}

// --- Keys the window answers itself ---------------------------------------------------------

bool TfrmMain::PreTranslate(const MSG& msg) {
  if (SplitterPreTranslate(msg)) return true;
  if (!msg.hwnd || GetAncestor(msg.hwnd, GA_ROOT) != window_) return false;
  HWND focus = GetFocus();
  const bool focusOnButton =
      focus && IsButtonClass(focus) && GetAncestor(focus, GA_ROOT) == window_;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    // A focused push button takes Enter as a click; there is no default button.
    if (!focusOnButton) return false;
    const LONG_PTR type = GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return false;
    SendMessageW(focus, BM_CLICK, 0, 0);
    return true;
  }
  const bool alt = msg.message == WM_SYSCHAR;
  if (!alt && msg.message != WM_CHAR) return false;
  const auto c = static_cast<wchar_t>(msg.wParam);
  const auto letter = static_cast<wchar_t>(static_cast<unsigned>(c) | 0x20u);
  TWin32Button* button =
      letter == static_cast<wchar_t>(Spec(TFormControl::btnLoad).Accelerator)   ? &btnLoad
      : letter == static_cast<wchar_t>(Spec(TFormControl::btnSave).Accelerator) ? &btnSave
                                                                                : nullptr;
  if (!button) return false;
  // The letter alone counts only where it cannot be typed: on a button, check box or radio.
  if (!alt && !focusOnButton) return false;
  // The handler runs without the focus moving; a disabled button ignores its letter, and with
  // Alt the letter is nobody's.
  if (button->Enabled()) {
    LogEvent("accelerator", button == &btnLoad ? "btnLoad" : "btnSave");
    OnButtonClick(GetDlgCtrlID(button->Handle()));
    return true;
  }
  return alt;
}

// --- Message handlers -------------------------------------------------------------------------

void TfrmMain::OnCommand(int id, int code) {
  if (!form_) return;
  if (id == idTxtOut && code == EN_KILLFOCUS) {
    form_->RunGuarded([this] { form_->txtOutExit(); });
    return;
  }
  if (code == BN_CLICKED) OnButtonClick(id);
}

void TfrmMain::OnButtonClick(int id) {
  TMainForm& form = *form_;
  switch (id) {
    case idBtnLoad:
      form.RunGuarded([&form] { form.btnLoadClick(); });
      if (platform_.Chosen()) LogEvent(btnConvert.Enabled() ? "load-ok" : "load-failed");
      break;
    case idBtnSave:
      form.RunGuarded([&form] { form.btnSaveClick(); });
      break;
    case idBtnConvert: {
      LogEvent("convert-start");
      form.RunGuarded([&form] { form.btnConvertClick(); });
      char details[64];
      std::snprintf(details, sizeof details, "lines=%lld", txtOut->Model().Text().LineCount() - 1);
      LogEvent("convert-end", details);
      break;
    }
    case idButton1:
      form.RunGuarded([&form] { form.Button1Click(); });
      break;
    case idCheckBox1:
      form.RunGuarded([&form] { form.CheckBox1Click(); });
      break;
    case idRadioButton1:
    case idRadioButton2:
    case idRadioButton3:
      RadioButton1.UpdateTabStops();
      break;
    default:
      break;
  }
}

void TfrmMain::OnSize() {
  if (txtOut) ArrangeControls();
}

void TfrmMain::OnVScroll(HWND control) {
  if (control != UpDown1.Handle() || !form_) return;
  const int position = UpDown1.Position();
  // At an end the arrows change nothing, and the handler does not run.
  if (position == upDownPosition_) return;
  upDownPosition_ = position;
  form_->RunGuarded([this] { form_->UpDown1Click(); });
}

void TfrmMain::OnSplitterMoved(int width) {
  leftWidth_ = width;
  ArrangeControls();
  LogEvent("splitter", std::to_string(width));
}

void TfrmMain::OnSettingChange() {
  // The decimal symbol may have changed with the regional settings.
  RefreshDecimalSeparator();
}

bool TfrmMain::OnActivate(int state, bool minimized) {
  if (state == WA_INACTIVE) {
    // Kept as the dialog manager keeps it, to be given back when the window is active again
    // (after a dialog or a message box, or another program).
    HWND focus = GetFocus();
    if (focus && IsChild(window_, focus)) focused_ = focus;
    return false;
  }
  if (minimized) return false;
  HWND target = focused_;
  if (!target || !IsWindow(target) || !IsChild(window_, target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target))
    target = GetNextDlgTabItem(window_, nullptr, FALSE);
  if (!target) return false;
  SetFocus(target);
  return true;
}

void TfrmMain::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0 || dpi == dpi_) return;
  leftWidth_ = MulDiv(leftWidth_, dpi, dpi_);
  dpi_ = dpi;
  MakeFonts();
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    if (static_cast<TFormControl>(i) == TFormControl::txtOut) continue;
    const HFONT font =
        kFormControls[i].Font == TFormFont::Bold ? boldFont_.Get() : windowFont_.Get();
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // The output area measures its font at the new dpi.
  txtOut->SetFont(txtOut->Font());
  PlaceControls();
  // The status label takes the size of its caption in the new font.
  lblState.Attach(lblState.Handle(), windowFont_.Get());
  std::wstring status(static_cast<std::size_t>(GetWindowTextLengthW(lblState.Handle())) + 1, L'\0');
  status.resize(static_cast<std::size_t>(
      GetWindowTextW(lblState.Handle(), status.data(), static_cast<int>(status.size()))));
  lblState.SetCaption(WideToUtf8(status));
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ArrangeControls();
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT TfrmMain::OnGetAnnouncement(WPARAM wParam) {
  try {
    if (!announcement_) {
      TAccessibleAnswers answers;
      answers.Role = ROLE_SYSTEM_ALERT;
      answers.Leaf = true;
      // The name is the last announcement's text.
      answers.CurrentName = [this] { return platform_.Announcement(); };
      announcement_ = TAreaAccessible::Create(window_, std::move(answers));
    }
    return announcement_->Result(wParam);
  } catch (...) {
    return 0;
  }
}

LRESULT TfrmMain::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  if (platform_.Busy()) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
}

}  // namespace karvelin::win32
