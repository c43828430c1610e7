// TfrmMain's controls as the form's table describes them: made, placed at the window's dpi,
// named for screen readers; the up-down's keys.

#include "main_window.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "accessible.h"
#include "control_ids.h"
#include "dialogs.h"
#include "form_layout.h"
#include "number_text.h"
#include "panels.h"
#include "text_area.h"
#include "window_proc.h"

namespace karvelin::win32 {
namespace {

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

}  // namespace

HWND TfrmMain::MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text,
                           DWORD style, const TRect& rect, DWORD exStyle) {
  HWND control = CreateWindowExW(
      exStyle, className, text, WS_CHILD | WS_VISIBLE | style, rect.Left, rect.Top, rect.Width,
      rect.Height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (!control) ThrowLastError("CreateWindowExW");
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
      // The form's rows overlap by one: a radio button's last row is txtNorm's top border, which
      // the button's background would cover (see the z-order below).
      style = BS_AUTORADIOBUTTON | WS_CLIPSIBLINGS;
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
  // txtNorm above the radio buttons, so that they paint around it. It is no tab stop, so the
  // order that Tab follows among the others stays the order of creation.
  SetWindowPos(controls_[Index(TFormControl::txtNorm)], HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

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
  // From now on a failure that escapes an event of any of the program's windows reaches the
  // form's general error box.
  SetEventErrorReporter(
      [](void* context, std::string_view message) noexcept {
        static_cast<TfrmMain*>(context)->form_->ShowErrorBox(message);
      },
      this);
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

}  // namespace karvelin::win32
