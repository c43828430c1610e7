#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "control_ids.h"
#include "event_log.h"
#include "geometry.h"
#include "number_text.h"
#include "panels.h"
#include "text_area.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The window font of the form: its face at a character height in pixels, unscaled.
HFONT FormFont(const wchar_t* face, int pixelHeight, int weight) {
  return CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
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
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError("RegisterClassExW");
  RegisterPanelClasses(instance);
  TTextArea::Register(instance);

  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, L"Karvelin", kWindowStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (!window) ThrowLastError("CreateWindowExW");
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  try {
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
    : window_(window),
      instance_(instance),
      windowFont_(FormFont(L"MS Sans Serif", 11, FW_NORMAL)),
      boldFont_(FormFont(L"MS Sans Serif", 11, FW_BOLD)) {
  platform_.Attach(window);
}

TfrmMain* TfrmMain::Make(HWND window, const CREATESTRUCTW& create) {
  return new TfrmMain(window, create.hInstance);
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
    case WM_CLOSE:
      // At once and without a question; the text is discarded.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // The form goes before its controls.
      SetEventErrorReporter(nullptr, nullptr);
      form_.reset();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

HWND TfrmMain::MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text,
                           DWORD style, int x, int y, int width, int height, DWORD exStyle) {
  HWND control = CreateWindowExW(
      exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.Get()), FALSE);
  return control;
}

void TfrmMain::CreateControls() {
  // The order of creation is the tab order: the option box, the picture area, the output area.
  // Inside the option box the controls that take the focus come first, in their order; the two
  // bevels come last, so that they lie behind the controls they frame. Every control that takes
  // the focus starts a group of its own, but for the three radio buttons, which are one.
  pnlOption = CreatePanel(window_, idPnlOption, L" Optionen: ", boldFont_.Get(), 0, 313, 501, 183);
  const HWND box = pnlOption;
  constexpr DWORD push = WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON;
  btnLoad.Attach(MakeControl(box, idBtnLoad, WC_BUTTONW, L"Bitmap &laden", push, 16, 24, 113, 25));
  btnSave.Attach(MakeControl(box, idBtnSave, WC_BUTTONW, L"Textdatei &speichern",
                             push | WS_DISABLED, 16, 88, 113, 25));
  btnConvert.Attach(
      MakeControl(box, idBtnConvert, WC_BUTTONW, L"Konvertieren", push, 16, 56, 113, 25));
  txtSep.Attach(MakeControl(box, idTxtSep, WC_EDITW, L"; ", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                            168, 48, 129, 21, WS_EX_CLIENTEDGE));
  SendMessageW(txtSep.Handle(), EM_LIMITTEXT, 10, 0);
  chkGray.Attach(MakeControl(box, idChkGray, WC_BUTTONW,
                             L"Bilddatei vor der Konvertierung in Graustufen umwandeln",
                             WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 152, 128, 305, 17));
  RadioButton1.Attach(MakeControl(box, idRadioButton1, WC_BUTTONW, L"Win RGB",
                                  WS_GROUP | BS_AUTORADIOBUTTON, 328, 40, 105, 17));
  RadioButton2.Attach(MakeControl(box, idRadioButton2, WC_BUTTONW, L"HTML Hexadezimal",
                                  BS_AUTORADIOBUTTON, 328, 56, 121, 17));
  RadioButton3.Attach(MakeControl(box, idRadioButton3, WC_BUTTONW, L"Normiert auf :",
                                  BS_AUTORADIOBUTTON, 328, 72, 97, 17));
  CheckBox1.Attach(MakeControl(box, idCheckBox1, WC_BUTTONW, L"Tab",
                               WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 168, 72, 97, 17));
  chkRound.Attach(MakeControl(box, idChkRound, WC_BUTTONW, L"Runden",
                              WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 416, 96, 65, 17));
  Button1 = MakeControl(box, idButton1, WC_BUTTONW, L"Schrift", push, 168, 96, 129, 17);

  lblState.Attach(MakeControl(box, idLblState, WC_STATICW, L"Status:",
                              WS_GROUP | SS_LEFT | SS_NOPREFIX, 16, 144, 33, 13),
                  windowFont_.Get());
  Label1 = MakeControl(box, idLabel1, WC_STATICW, L"Tennzeichen:", SS_LEFT | SS_NOPREFIX, 168, 32,
                       65, 13);
  txtNorm.Attach(MakeControl(box, idTxtNorm, WC_EDITW, L"255", ES_READONLY | WS_DISABLED, 416, 72,
                             49, 21, WS_EX_CLIENTEDGE));
  // Not linked to txtNorm: the arrows change only their own position (UpDown1Click shows it).
  UpDown1.Attach(MakeControl(box, idUpDown1, UPDOWN_CLASSW, L"", UDS_HOTTRACK, 464, 72, 13, 21));
  // The control takes a width of its own when it is made; the form's is 13.
  SetWindowPos(UpDown1.Handle(), nullptr, 464, 72, 13, 21, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(UpDown1.Handle(), UDM_SETRANGE32, 1, 32767);
  SendMessageW(UpDown1.Handle(), UDM_SETPOS32, 0, upDownPosition_);
  pbState.Attach(MakeControl(box, idPbState, PROGRESS_CLASSW, L"", 0, 16, 160, 473, 17));
  pbState.SetMax(100);
  SendMessageW(pbState.Handle(), PBM_SETSTEP, 1, 0);
  Bevel1 =
      MakeControl(box, idBevel1, WC_STATICW, L"", WS_CLIPSIBLINGS | SS_SUNKEN, 152, 24, 161, 97);
  Bevel2 =
      MakeControl(box, idBevel2, WC_STATICW, L"", WS_CLIPSIBLINGS | SS_SUNKEN, 320, 24, 169, 97);

  const std::vector<HWND> radios{RadioButton1.Handle(), RadioButton2.Handle(),
                                 RadioButton3.Handle()};
  for (TWin32Check* radio : {&RadioButton1, &RadioButton2, &RadioButton3}) radio->SetGroup(radios);
  RadioButton3.SetChecked(true);
  chkRound.SetChecked(true);

  pnlLeft = CreatePanel(window_, idPnlLeft, nullptr, nullptr, 0, 0, leftWidth_, 313);
  ScrollBox1 = CreateScrollBox(pnlLeft, idScrollBox1);
  HWND image = CreateImage(ScrollBox1, idImgIn, imgIn.Picture());
  imgIn.Attach(image, ScrollBox1);
  Splitter1 = CreateSplitter(window_, idSplitter1, pnlLeft);
  pnlRight = CreatePanel(window_, idPnlRight, nullptr, nullptr, 267, 0, 234, 313);
  txtOut = TTextArea::Create(pnlRight, idTxtOut, instance_);

  // The sample picture of the form description.
  imgIn.Picture().LoadFromStoredData(SamplePictureData());
  imgIn.PictureChanged();

  form_ = std::make_unique<TMainForm>(
      TMainFormControls{btnLoad, btnSave, btnConvert, txtSep, CheckBox1, RadioButton1, RadioButton2,
                        RadioButton3, txtNorm, UpDown1, chkRound, chkGray, lblState, pbState, imgIn,
                        *txtOut},
      platform_);
  // From now on a failure that escapes an event of any of the program's windows reaches the
  // form's general error box.
  SetEventErrorReporter(
      [](void* context, std::string_view message) noexcept {
        static_cast<TfrmMain*>(context)->form_->ShowErrorBox(message);
      },
      this);
}

// The three areas follow the window as aligned panels do: the option box keeps its height along
// the bottom, the picture area keeps its width, the output area takes whatever is left.
void TfrmMain::ArrangeControls() {
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  const int upper = std::max(0, height - kOptionHeight);
  constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(pnlOption, nullptr, 0, height - kOptionHeight, width, kOptionHeight, flags);
  SetWindowPos(pnlLeft, nullptr, 0, 0, leftWidth_, upper, flags);
  SetWindowPos(Splitter1, nullptr, leftWidth_, 0, kSplitterWidth, upper, flags);
  const int right = std::max(0, width - leftWidth_ - kSplitterWidth);
  SetWindowPos(pnlRight, nullptr, leftWidth_ + kSplitterWidth, 0, right, upper, flags);
  SetWindowPos(ScrollBox1, nullptr, 0, 0, leftWidth_, upper, flags);
  SetWindowPos(txtOut->Handle(), nullptr, 0, 0, right, upper, flags);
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
  std::snprintf(details, sizeof details, "client=%ldx%ld outer=%ld,%ld,%ldx%ld", client.right,
                client.bottom, outer.left, outer.top, outer.right - outer.left,
                outer.bottom - outer.top);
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
  TWin32Button* button = (c == L'l' || c == L'L')   ? &btnLoad
                         : (c == L's' || c == L'S') ? &btnSave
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

LRESULT TfrmMain::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  if (platform_.Busy()) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
}

}  // namespace karvelin::win32
