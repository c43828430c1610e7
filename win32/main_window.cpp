#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "control_ids.h"
#include "cp1252.h"
#include "dialogs.h"
#include "event_log.h"
#include "native_path.h"
#include "number_text.h"
#include "panels.h"
#include "text_area.h"

namespace karvelin::win32 {
namespace {

constexpr int kStatusLeft = 16;
constexpr int kStatusTop = 144;

// The window font of the form: its face at a character height in pixels, unscaled.
HFONT FormFont(const wchar_t* face, int pixelHeight, int weight) {
  return CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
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
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = kMainClass;
  RegisterClassExW(&wc);
  RegisterPanelClasses(instance);
  TTextArea::Register(instance);

  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, L"Karvelin", style, CW_USEDEFAULT,
                                CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  form->CreateControls();
  form->ArrangeControls();
  form->Guarded([form] { form->FormCreate(); });
  return form;
}

TfrmMain::TfrmMain(HWND window, HINSTANCE instance)
    : window_(window),
      instance_(instance),
      windowFont_(FormFont(L"MS Sans Serif", 11, FW_NORMAL)),
      boldFont_(FormFont(L"MS Sans Serif", 11, FW_BOLD)) {}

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
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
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
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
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
  // bevels come last, so that they lie behind the controls they frame.
  pnlOption = CreatePanel(window_, idPnlOption, L" Optionen: ", boldFont_.Get(), 0, 313, 501, 183);
  const HWND box = pnlOption;
  constexpr DWORD push = WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON;
  btnLoad = MakeControl(box, idBtnLoad, WC_BUTTONW, L"Bitmap &laden", push, 16, 24, 113, 25);
  btnSave = MakeControl(box, idBtnSave, WC_BUTTONW, L"Textdatei &speichern", push | WS_DISABLED, 16,
                        88, 113, 25);
  btnConvert = MakeControl(box, idBtnConvert, WC_BUTTONW, L"Konvertieren", push, 16, 56, 113, 25);
  txtSep = MakeControl(box, idTxtSep, WC_EDITW, L"; ", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 168,
                       48, 129, 21, WS_EX_CLIENTEDGE);
  SendMessageW(txtSep, EM_LIMITTEXT, 10, 0);
  chkGray = MakeControl(box, idChkGray, WC_BUTTONW,
                        L"Bilddatei vor der Konvertierung in Graustufen umwandeln",
                        WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 152, 128, 305, 17);
  RadioButton1 = MakeControl(box, idRadioButton1, WC_BUTTONW, L"Win RGB",
                             WS_GROUP | BS_AUTORADIOBUTTON, 328, 40, 105, 17);
  RadioButton2 = MakeControl(box, idRadioButton2, WC_BUTTONW, L"HTML Hexadezimal",
                             BS_AUTORADIOBUTTON, 328, 56, 121, 17);
  RadioButton3 = MakeControl(box, idRadioButton3, WC_BUTTONW, L"Normiert auf :", BS_AUTORADIOBUTTON,
                             328, 72, 97, 17);
  SendMessageW(RadioButton3, BM_SETCHECK, BST_CHECKED, 0);
  CheckBox1 = MakeControl(box, idCheckBox1, WC_BUTTONW, L"Tab",
                          WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 168, 72, 97, 17);
  chkRound = MakeControl(box, idChkRound, WC_BUTTONW, L"Runden",
                         WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 416, 96, 65, 17);
  SendMessageW(chkRound, BM_SETCHECK, BST_CHECKED, 0);
  Button1 = MakeControl(box, idButton1, WC_BUTTONW, L"Schrift", push, 168, 96, 129, 17);

  lblState = MakeControl(box, idLblState, WC_STATICW, L"Status:", WS_GROUP | SS_LEFT | SS_NOPREFIX,
                         kStatusLeft, kStatusTop, 33, 13);
  Label1 = MakeControl(box, idLabel1, WC_STATICW, L"Tennzeichen:", SS_LEFT | SS_NOPREFIX, 168, 32,
                       65, 13);
  txtNorm = MakeControl(box, idTxtNorm, WC_EDITW, L"255", ES_READONLY | WS_DISABLED, 416, 72, 49,
                        21, WS_EX_CLIENTEDGE);
  // Not linked to txtNorm: the arrows change only their own position (UpDown1Click shows it).
  UpDown1 = MakeControl(box, idUpDown1, UPDOWN_CLASSW, L"", UDS_HOTTRACK, 464, 72, 13, 21);
  // The control takes a width of its own when it is made; the form's is 13.
  SetWindowPos(UpDown1, nullptr, 464, 72, 13, 21, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(UpDown1, UDM_SETRANGE32, 1, 32767);
  SendMessageW(UpDown1, UDM_SETPOS32, 0, upDownPosition_);
  pbState = MakeControl(box, idPbState, PROGRESS_CLASSW, L"", 0, 16, 160, 473, 17);
  SendMessageW(pbState, PBM_SETRANGE32, 0, 100);
  SendMessageW(pbState, PBM_SETSTEP, 1, 0);
  SendMessageW(pbState, PBM_SETPOS, 0, 0);
  Bevel1 =
      MakeControl(box, idBevel1, WC_STATICW, L"", WS_CLIPSIBLINGS | SS_SUNKEN, 152, 24, 161, 97);
  Bevel2 =
      MakeControl(box, idBevel2, WC_STATICW, L"", WS_CLIPSIBLINGS | SS_SUNKEN, 320, 24, 169, 97);

  pnlLeft = CreatePanel(window_, idPnlLeft, nullptr, nullptr, 0, 0, leftWidth_, 313);
  ScrollBox1 = CreateScrollBox(pnlLeft, idScrollBox1);
  imgIn = CreateImage(ScrollBox1, idImgIn, picture_);
  Splitter1 = CreateSplitter(window_, idSplitter1, pnlLeft);
  pnlRight = CreatePanel(window_, idPnlRight, nullptr, nullptr, 267, 0, 234, 313);
  txtOut = TTextArea::Create(pnlRight, idTxtOut, instance_);
  lines_ = std::make_unique<TAreaLines>(txtOut->Text());
  lines_->SetShowHandler(
      [](void* context) {
        auto* form = static_cast<TfrmMain*>(context);
        form->txtOut->TextReplaced();
        UpdateWindow(form->txtOut->Handle());
      },
      this);

  picture_.LoadFromStoredData(SamplePictureData());
  SetWindowPos(imgIn, nullptr, 0, 0, 140, 145, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PictureChanged();
  UpdateRadioTabStops();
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
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(btnLoad);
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

void TfrmMain::PictureChanged() {
  // The display takes the size of a picture of at least 1 x 1 pixel; an empty picture, or an
  // empty raster, leaves it as it was.
  if (const TGraphic* graphic = picture_.Graphic();
      graphic && graphic->Width() >= 1 && graphic->Height() >= 1) {
    SetWindowPos(imgIn, nullptr, 0, 0, graphic->Width(), graphic->Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ImagePictureChanged(imgIn);
  ScrollBoxContentChanged(ScrollBox1);
}

void TfrmMain::UpdateRadioTabStops() {
  for (HWND radio : {RadioButton1, RadioButton2, RadioButton3}) {
    LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
    style = Checked(radio) ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(radio, GWL_STYLE, style);
  }
}

bool TfrmMain::Checked(HWND button) const {
  return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

TConvertOptions TfrmMain::ConvertOptions() const {
  TConvertOptions options;
  options.GrayFirst = Checked(chkGray);
  options.Form = Checked(RadioButton1)   ? pfWinRGB
                 : Checked(RadioButton2) ? pfHtmlHex
                                         : pfNormalized;
  options.Range = static_cast<std::int16_t>(upDownPosition_);
  options.RoundValues = Checked(chkRound);
  options.Separator =
      Checked(CheckBox1) ? std::string("\t") : Utf8ToCp1252(WideToUtf8(WindowText(txtSep)));
  return options;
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
  HWND button = (c == L'l' || c == L'L') ? btnLoad : (c == L's' || c == L'S') ? btnSave : nullptr;
  if (!button) return false;
  // The letter alone counts only where it cannot be typed: on a button, check box or radio.
  if (!alt && !focusOnButton) return false;
  // The handler runs without the focus moving; a disabled button ignores its letter.
  if (IsWindowEnabled(button)) {
    LogEvent("accelerator", button == btnLoad ? "btnLoad" : "btnSave");
    OnCommand(GetDlgCtrlID(button), BN_CLICKED, button);
    return true;
  }
  return alt;
}

// --- Message handlers -------------------------------------------------------------------------

void TfrmMain::OnCommand(int id, int code, HWND) {
  if (id == idTxtOut && code == EN_KILLFOCUS) {
    Guarded([this] { txtOutExit(); });
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case idBtnLoad:
      Guarded([this] { btnLoadClick(); });
      break;
    case idBtnSave:
      Guarded([this] { btnSaveClick(); });
      break;
    case idBtnConvert:
      Guarded([this] { btnConvertClick(); });
      break;
    case idButton1:
      Guarded([this] { Button1Click(); });
      break;
    case idCheckBox1:
      Guarded([this] { CheckBox1Click(); });
      break;
    case idRadioButton1:
    case idRadioButton2:
    case idRadioButton3:
      UpdateRadioTabStops();
      break;
    default:
      break;
  }
}

void TfrmMain::OnSize() {
  if (txtOut) ArrangeControls();
}

void TfrmMain::OnVScroll(HWND control) {
  if (control != UpDown1) return;
  const int position = static_cast<int>(SendMessageW(UpDown1, UDM_GETPOS32, 0, 0));
  // At an end the arrows change nothing, and the handler does not run.
  if (position == upDownPosition_) return;
  upDownPosition_ = position;
  Guarded([this] { UpDown1Click(); });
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
  if (busy_) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
}

void TfrmMain::ShowError(const std::exception* error) {
  SetBusyCursor(false);
  const std::wstring message = error ? Utf8ToWide(error->what()) : std::wstring();
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  ShowErrorBox(window_, ApplicationTitle(path), ErrorBoxText(message));
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmMain::FormCreate() {
  SendMessageW(CheckBox1, BM_SETCHECK, BST_CHECKED, 0);
  CheckBox1Click();
}

void TfrmMain::CheckBox1Click() {
  if (Checked(CheckBox1)) {
    SetWindowTextW(txtSep, L"\t");
    EnableWindow(txtSep, FALSE);
  } else {
    SetWindowTextW(txtSep, L"; ");
    EnableWindow(txtSep, TRUE);
  }
}

void TfrmMain::UpDown1Click() {
  SetWindowTextW(txtNorm, std::to_wstring(upDownPosition_).c_str());
}

void TfrmMain::btnConvertClick() {
  const TConvertOptions options = ConvertOptions();
  TPicturePixels raster(picture_);
  LogEvent("convert-start");
  // Whatever way the run ends, the picture display shows the pixels as they are now.
  struct TRunEnd {
    TfrmMain& form;
    bool grayPass;
    ~TRunEnd() {
      if (grayPass) {
        ImagePictureChanged(form.imgIn);
        UpdateWindow(form.imgIn);
      }
    }
  } runEnd{*this, options.GrayFirst};
  RunConversion(raster, options, *this);
  char details[64];
  std::snprintf(details, sizeof details, "lines=%zu", txtOut->Text().LineCount() - 1);
  LogEvent("convert-end", details);
}

void TfrmMain::btnLoadClick() {
  std::optional<std::wstring> fileName;
  try {
    fileName = OpenBitmapFileName(window_, openFileName_);
  } catch (...) {
    return;  // a dialog that cannot open is a dialog that chose nothing
  }
  if (!fileName) return;
  try {
    openFileName_ = *fileName;
    picture_.LoadFromFile(NativePath(WideToUtf8(*fileName)));
    PictureChanged();
    EnableWindow(btnConvert, TRUE);
    LogEvent("load-ok");
  } catch (...) {
    Beep();
    picture_.Clear();
    PictureChanged();
    EnableWindow(btnConvert, FALSE);
    LogEvent("load-failed");
  }
}

void TfrmMain::btnSaveClick() {
  try {
    const std::optional<std::wstring> fileName = SaveTextFileName(window_, saveFileName_);
    if (!fileName) return;
    saveFileName_ = *fileName;
    SaveTextFile(*fileName, lines_->Text());
    LogEvent("save-ok");
  } catch (...) {
    Beep();
    LogEvent("save-failed");
  }
}

void TfrmMain::Button1Click() {
  try {
    const TFontChoice initial{txtOut->Font(), txtOut->TextColor()};
    const std::optional<TFontChoice> choice = ChooseAreaFont(window_, initial);
    if (!choice) return;
    LOGFONTW font = initial.Font;
    const bool faceChanged = lstrcmpiW(font.lfFaceName, choice->Font.lfFaceName) != 0;
    lstrcpynW(font.lfFaceName, choice->Font.lfFaceName, LF_FACESIZE);
    font.lfHeight = choice->Font.lfHeight;
    font.lfWidth = 0;
    font.lfWeight = choice->Font.lfWeight > FW_NORMAL ? FW_BOLD : FW_NORMAL;
    font.lfItalic = choice->Font.lfItalic;
    font.lfUnderline = choice->Font.lfUnderline;
    font.lfStrikeOut = choice->Font.lfStrikeOut;
    // The character set only when the user changed the script or the face.
    if (faceChanged || choice->Font.lfCharSet != initial.Font.lfCharSet)
      font.lfCharSet = choice->Font.lfCharSet;
    // The colour only when the user changed it.
    const COLORREF color = choice->Color != initial.Color ? choice->Color : initial.Color;
    txtOut->SetFont(font, color);
  } catch (...) {
    Beep();
  }
}

void TfrmMain::txtOutExit() {
  EnableWindow(btnSave, !txtOut->Text().Empty());
}

// --- The conversion view ----------------------------------------------------------------------

void TfrmMain::SetStatus(std::string_view text) {
  const std::wstring wide = Utf8ToWide(text);
  SetWindowTextW(lblState, wide.c_str());
  // A label takes the size of its text.
  TWindowDC dc(lblState);
  TSelectObject font(dc.Get(), windowFont_.Get());
  SIZE size{};
  GetTextExtentPoint32W(dc.Get(), wide.data(), static_cast<int>(wide.size()), &size);
  SetWindowPos(lblState, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateWindow(pnlOption);
  UpdateWindow(lblState);
}

void TfrmMain::SetProgressMax(int maximum) {
  SendMessageW(pbState, PBM_SETRANGE32, 0, maximum);
}

void TfrmMain::SetProgressPosition(int position) {
  SendMessageW(pbState, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TfrmMain::RepaintProgress() {
  RedrawWindow(pbState, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TfrmMain::SetBusyCursor(bool on) {
  if (on == busy_) return;
  busy_ = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void TfrmMain::SetSaveEnabled(bool on) {
  EnableWindow(btnSave, on);
}

}  // namespace karvelin::win32
