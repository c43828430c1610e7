#include "main_window.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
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

namespace karvelin::win32 {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The window font of the form: its face at a character height in pixels.
HFONT FormFont(const wchar_t* face, int pixelHeight, int weight) {
  return CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
}

HICON ProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

constexpr int Index(TFormControl which) noexcept {
  return static_cast<int>(which);
}

// The identifiers follow the table's order.
static_assert(idPnlOption + Index(TFormControl::chkGray) == idChkGray);
static_assert(idPnlOption + Index(TFormControl::txtOut) == idTxtOut);

long MsaaRole(TAccessibleRole role) noexcept {
  switch (role) {
    case TAccessibleRole::None:
      return 0;
    case TAccessibleRole::Grouping:
      return ROLE_SYSTEM_GROUPING;
    case TAccessibleRole::Pane:
      return ROLE_SYSTEM_PANE;
    case TAccessibleRole::Graphic:
      return ROLE_SYSTEM_GRAPHIC;
    case TAccessibleRole::Separator:
      return ROLE_SYSTEM_SEPARATOR;
    case TAccessibleRole::EditableText:
      return ROLE_SYSTEM_TEXT;
    case TAccessibleRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case TAccessibleRole::ProgressBar:
      return ROLE_SYSTEM_PROGRESSBAR;
    case TAccessibleRole::StaticText:
      return ROLE_SYSTEM_STATICTEXT;
    case TAccessibleRole::CheckBox:
      return ROLE_SYSTEM_CHECKBUTTON;
    case TAccessibleRole::RadioButton:
      return ROLE_SYSTEM_RADIOBUTTON;
    case TAccessibleRole::SpinButton:
      return ROLE_SYSTEM_SPINBUTTON;
  }
  return 0;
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
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainClass;
  // The program's icon, the first of its resources, in the sizes the system shows.
  wc.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
  wc.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  RegisterClassExW(&wc);
  RegisterPanelClasses(instance);
  TTextArea::Register(instance);

  const std::wstring caption = Utf8ToWide(kFormCaption);
  HWND window =
      CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
  form->form_->RunGuarded([form] { form->form_->FormCreate(); });
  return form;
}

TfrmMain::TfrmMain(HWND window, HINSTANCE instance)
    : window_(window), instance_(instance), dpi_(WindowDpi(window)) {
  MakeFonts();
  leftWidth_ = Scaled(Spec(TFormControl::pnlLeft).Rect.Width, dpi_);
  platform_.Attach(window);
}

void TfrmMain::MakeFonts() {
  const std::wstring face = Utf8ToWide(kWindowFontFace);
  const int height = Scaled(kWindowFontHeight, dpi_);
  windowFont_.Reset(FormFont(face.c_str(), height, FW_NORMAL));
  boldFont_.Reset(FormFont(face.c_str(), height, FW_BOLD));
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = new TfrmMain(window, reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete form;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return form->Handle(message, wParam, lParam);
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
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // At once and without a question; the text is discarded.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // The form goes before its controls.
      form_.reset();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

HWND TfrmMain::MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text,
                           DWORD style, const TRect& rect, DWORD exStyle) {
  HWND control = CreateWindowExW(
      exStyle, className, text, WS_CHILD | WS_VISIBLE | style, rect.Left, rect.Top, rect.Width,
      rect.Height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.Get()), FALSE);
  return control;
}

HWND TfrmMain::CreateControl(TFormControl which) {
  const TControlSpec& spec = Spec(which);
  const int id = idPnlOption + Index(which);
  HWND parent = spec.OnWindow ? window_ : controls_[Index(spec.Parent)];
  const TRect rect = Scaled(spec.Rect, dpi_);
  const std::wstring caption = Utf8ToWide(spec.Caption);
  const wchar_t* className = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  switch (spec.Kind) {
    case TControlKind::GroupBox:
      return CreatePanel(parent, id, caption.c_str(), boldFont_.Get(), rect);
    case TControlKind::Panel:
      return CreatePanel(parent, id, nullptr, windowFont_.Get(), rect);
    case TControlKind::ScrollBox:
      return CreateScrollBox(parent, id);
    case TControlKind::Picture:
      return CreateImage(parent, id, imgIn.Picture());
    case TControlKind::Splitter:
      return CreateSplitter(parent, id, controls_[Index(TFormControl::pnlLeft)]);
    case TControlKind::TextArea:
      txtOut = TTextArea::Create(parent, id, instance_);
      return txtOut ? txtOut->Handle() : nullptr;
    case TControlKind::Button:
      className = WC_BUTTONW;
      style = BS_PUSHBUTTON;
      break;
    case TControlKind::Progress:
      className = PROGRESS_CLASSW;
      break;
    case TControlKind::Label:
      className = WC_STATICW;
      style = SS_LEFT | SS_NOPREFIX;
      break;
    case TControlKind::Bevel:
      className = WC_STATICW;
      style = WS_CLIPSIBLINGS | SS_SUNKEN;
      break;
    case TControlKind::Edit:
      className = WC_EDITW;
      style = ES_AUTOHSCROLL | (spec.ReadOnly ? ES_READONLY : 0);
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case TControlKind::CheckBox:
      className = WC_BUTTONW;
      style = BS_AUTOCHECKBOX;
      break;
    case TControlKind::RadioButton:
      className = WC_BUTTONW;
      style = BS_AUTORADIOBUTTON;
      break;
    case TControlKind::UpDown:
      className = UPDOWN_CLASSW;
      style = UDS_HOTTRACK;
      break;
  }
  // Every control starts a group of its own, but for the three radio buttons, which are one;
  // of those only the checked one is a tab stop (UpdateTabStops).
  if (spec.Kind != TControlKind::RadioButton)
    style |= WS_GROUP | (spec.TabIndex >= 0 ? WS_TABSTOP : 0);
  else if (which == TFormControl::RadioButton1)
    style |= WS_GROUP;
  if (!spec.Enabled) style |= WS_DISABLED;
  return MakeControl(parent, id, className, caption.c_str(), style, rect, exStyle);
}

void TfrmMain::CreateControls() {
  // The order of creation is the tab order: the option box, the picture area, the output area.
  // Inside the option box the controls that take the focus come first, in their order; the two
  // bevels come last, so that they lie behind the controls they frame.
  std::vector<TFormControl> others;  // the window's areas and their contents, in the table's order
  std::vector<TFormControl> plain;   // the option box's controls that Tab does not reach
  std::vector<TFormControl> behind;  // the bevels
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    const auto which = static_cast<TFormControl>(i);
    if (spec.OnWindow || spec.Parent != TFormControl::pnlOption)
      others.push_back(which);
    else if (spec.TabIndex < 0)
      (spec.Kind == TControlKind::Bevel ? behind : plain).push_back(which);
  }
  const TTabOrder tabs = TabOrderOf(TFormControl::pnlOption, false);
  std::vector<TFormControl> order{others.front()};  // the option box
  order.insert(order.end(), tabs.Controls.begin(),
               tabs.Controls.begin() + static_cast<std::ptrdiff_t>(tabs.Count));
  order.insert(order.end(), plain.begin(), plain.end());
  order.insert(order.end(), behind.begin(), behind.end());
  order.insert(order.end(), others.begin() + 1, others.end());
  for (TFormControl which : order) controls_[Index(which)] = CreateControl(which);

  using C = TFormControl;
  btnLoad.Attach(Control(C::btnLoad));
  btnSave.Attach(Control(C::btnSave));
  btnConvert.Attach(Control(C::btnConvert));
  txtSep.Attach(Control(C::txtSep));
  SendMessageW(txtSep.Handle(), EM_LIMITTEXT, static_cast<WPARAM>(Spec(C::txtSep).MaxLength), 0);
  chkGray.Attach(Control(C::chkGray));
  RadioButton1.Attach(Control(C::RadioButton1));
  RadioButton2.Attach(Control(C::RadioButton2));
  RadioButton3.Attach(Control(C::RadioButton3));
  CheckBox1.Attach(Control(C::CheckBox1));
  chkRound.Attach(Control(C::chkRound));
  lblState.Attach(Control(C::lblState), windowFont_.Get());
  txtNorm.Attach(Control(C::txtNorm));
  // Not linked to txtNorm: the arrows change only their own position (UpDown1Click shows it).
  UpDown1.Attach(Control(C::UpDown1));
  SetWindowSubclass(UpDown1.Handle(), UpDownProc, 1, reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(UpDown1.Handle(), UDM_SETRANGE32, kRangeMinimum, kRangeMaximum);
  SendMessageW(UpDown1.Handle(), UDM_SETPOS32, 0, upDownPosition_);
  pbState.Attach(Control(C::pbState));
  pbState.SetMax(kProgressStartMax);
  SendMessageW(pbState.Handle(), PBM_SETSTEP, 1, 0);
  PlaceControls();

  const std::vector<HWND> radios{RadioButton1.Handle(), RadioButton2.Handle(),
                                 RadioButton3.Handle()};
  for (TWin32Check* radio : {&RadioButton1, &RadioButton2, &RadioButton3}) radio->SetGroup(radios);
  for (TWin32Check* check :
       {&RadioButton1, &RadioButton2, &RadioButton3, &CheckBox1, &chkRound, &chkGray})
    if (Spec(static_cast<C>(GetDlgCtrlID(check->Handle()) - idPnlOption)).Checked)
      check->SetChecked(true);
  AnswerAccessibility();

  imgIn.Attach(Control(C::imgIn), Control(C::ScrollBox1));
  // The sample picture of the form description.
  imgIn.Picture().LoadFromStoredData(SamplePictureData());
  imgIn.PictureChanged();

  form_ = std::make_unique<TMainForm>(
      TMainFormControls{btnLoad, btnSave, btnConvert, txtSep, CheckBox1, RadioButton1, RadioButton2,
                        RadioButton3, txtNorm, UpDown1, chkRound, chkGray, lblState, pbState, imgIn,
                        *txtOut},
      platform_);
}

// The controls that keep their places, at the window's dpi.
void TfrmMain::PlaceControls() {
  constexpr UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    if (spec.Align != TAlign::None || spec.Kind == TControlKind::Picture) continue;
    // The up-down takes a width of its own when it is made; the form's is another.
    TRect rect = Scaled(spec.Rect, dpi_);
    // A label is at least as wide as its caption, which a font scaled apart from the layout may
    // make a pixel wider.
    if (spec.Kind == TControlKind::Label)
      rect.Width = std::max(rect.Width, CaptionWidth(controls_[i]));
    SetWindowPos(controls_[i], nullptr, rect.Left, rect.Top, rect.Width, rect.Height, flags);
  }
}

int TfrmMain::CaptionWidth(HWND control) const {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  HDC dc = GetDC(control);
  const HGDIOBJ old = SelectObject(dc, windowFont_.Get());
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

void TfrmMain::AnswerAccessibility() {
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    const auto which = static_cast<TFormControl>(i);
    // The output area answers for itself; the bevels are drawing.
    if (which == TFormControl::txtOut || spec.Role == TAccessibleRole::None) continue;
    TAccessibleAnswers answers;
    answers.Name = Utf8ToWide(spec.AccessibleName);
    answers.Role = MsaaRole(spec.Role);
    if (which == TFormControl::UpDown1) {
      answers.Value = [this]() -> std::optional<std::wstring> {
        return std::to_wstring(UpDown1.Position());
      };
    } else if (which == TFormControl::pbState) {
      answers.Value = [this]() -> std::optional<std::wstring> {
        const int max = pbState.Max();
        return std::to_wstring(max > 0 ? MulDiv(pbState.Position(), 100, max) : 0) + L" %";
      };
    }
    AnswerAccessible(controls_[i], std::move(answers));
  }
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

LRESULT CALLBACK TfrmMain::UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data) {
  auto* form = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    case WM_GETDLGCODE:
      // Up and Down are the up-down's, not the dialog manager's moves between controls.
      return DLGC_WANTARROWS | DefSubclassProc(window, message, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_UP || wParam == VK_DOWN) {
        const int position = form->UpDown1.Position() + (wParam == VK_UP ? 1 : -1);
        if (position >= kRangeMinimum && position <= kRangeMaximum) {
          SendMessageW(window, UDM_SETPOS32, 0, position);
          form->OnVScroll(window);
        }
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_PAINT: {
      // The arrows as the control draws them, then the focus frame around them.
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      if (GetFocus() == window) {
        HDC dc = GetDC(window);
        RECT box{};
        GetClientRect(window, &box);
        DrawFocusRect(dc, &box);
        ReleaseDC(window, dc);
      }
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, UpDownProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT TfrmMain::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  if (platform_.Busy()) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
}

}  // namespace karvelin::win32
