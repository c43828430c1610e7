// The end-to-end test's hands and eyes inside the Wine session of karvelin.exe: finds the
// window by its class, checks the layout with GetWindowRect, presses buttons, answers the common
// dialogs, types keys through SendInput and reads the output area through its IAccessible.
//   window_driver COMMAND [ARGUMENTS]   (exit status 0 on success; messages on stdout)
// Every wait is bounded.

#include <oleacc.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control_ids.h"
#include "form_layout.h"

namespace {

using namespace karvelin::win32;

constexpr DWORD kWaitMs = 20000;

HWND MainWindow() {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    if (HWND window = FindWindowW(kMainClass, nullptr)) return window;
    Sleep(50);
  }
  return nullptr;
}

// The control of that identifier anywhere in the window.
HWND Control(HWND main, int id) {
  struct TSearch {
    int Id;
    HWND Found;
  } search{id, nullptr};
  EnumChildWindows(
      main,
      [](HWND child, LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(lParam);
        if (GetDlgCtrlID(child) == s->Id) {
          s->Found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// The dots per inch of the screen, as the program sees it (the driver is dpi-aware too).
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

int IdOf(const char* name) {
  for (std::size_t i = 0; i < karvelin::kFormControlCount; ++i)
    if (karvelin::kFormControls[i].Name == name) return idPnlOption + static_cast<int>(i);
  return -1;
}

std::string NameOf(int id) {
  const int index = id - idPnlOption;
  if (index < 0 || index >= static_cast<int>(karvelin::kFormControlCount)) return "?";
  return std::string(karvelin::kFormControls[static_cast<std::size_t>(index)].Name);
}

// Every control of the form's table at its place in its parent, scaled to the screen's dpi (at
// 96 dpi exactly, otherwise within a pixel); the client area likewise; the window centred.
int CheckLayout(HWND main) {
  using namespace karvelin;
  int failures = 0;
  const int dpi = ScreenDpi();
  const int slack = dpi == kFormDpi ? 0 : 1;
  const auto within = [slack](long a, int b) { return std::abs(a - b) <= slack; };
  RECT client{};
  GetClientRect(main, &client);
  const int width = Scaled(kClientSize.Width, dpi);
  const int height = Scaled(kClientSize.Height, dpi);
  if (!within(client.right, width) || !within(client.bottom, height)) {
    std::printf("client area %ldx%ld, expected %dx%d\n", client.right, client.bottom, width,
                height);
    ++failures;
  }
  // The areas as the layout puts them in this client area; the rest as the table has them.
  const TAreaLayout areas = ArrangeControls(
      {client.right, client.bottom}, Scaled(Spec(TFormControl::pnlLeft).Rect.Width, dpi), dpi);
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    const std::string name(spec.Name);
    HWND control = Control(main, idPnlOption + static_cast<int>(i));
    HWND parent =
        spec.OnWindow ? main : Control(main, IdOf(std::string(Spec(spec.Parent).Name).c_str()));
    if (!control || !parent || GetParent(control) != parent) {
      std::printf("%s: missing or under another parent\n", name.c_str());
      ++failures;
      continue;
    }
    TRect e = Scaled(spec.Rect, dpi);
    const TFormControl which = static_cast<TFormControl>(i);
    if (which == TFormControl::pnlOption) e = areas.pnlOption;
    if (which == TFormControl::pnlLeft) e = areas.pnlLeft;
    if (which == TFormControl::Splitter1) e = areas.Splitter1;
    if (which == TFormControl::pnlRight) e = areas.pnlRight;
    if (which == TFormControl::ScrollBox1) e = areas.ScrollBox1;
    if (which == TFormControl::txtOut) e = areas.txtOut;
    // The picture keeps its own pixels: 140 x 145 at every dpi.
    if (which == TFormControl::imgIn)
      e = {spec.Rect.Left, spec.Rect.Top, spec.Rect.Width, spec.Rect.Height};
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    if (!within(r.left, e.Left) || !within(r.top, e.Top) || !within(r.right - r.left, e.Width) ||
        !within(r.bottom - r.top, e.Height)) {
      std::printf("%s at %ld,%ld %ldx%ld, expected %d,%d %dx%d\n", name.c_str(), r.left, r.top,
                  r.right - r.left, r.bottom - r.top, e.Left, e.Top, e.Width, e.Height);
      ++failures;
    }
  }
  // Centred on the screen by its outer size.
  RECT outer{};
  GetWindowRect(main, &outer);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
  if (outer.left != std::max(0, x) || outer.top != std::max(0, y)) {
    std::printf("window at %ld,%ld, expected %d,%d\n", outer.left, outer.top, x, y);
    ++failures;
  }
  std::printf("layout at %d dpi: %d difference(s)\n", dpi, failures);
  return failures == 0 ? 0 : 1;
}

// Every control's name and role through the accessibility client side against the form's
// table, and the up-down's value.
int CheckNames(HWND main) {
  using namespace karvelin;
  CoInitialize(nullptr);
  int failures = 0;
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    if (spec.Role == TAccessibleRole::None) continue;
    HWND control = Control(main, idPnlOption + static_cast<int>(i));
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        !accessible) {
      std::printf("%s: no IAccessible\n", std::string(spec.Name).c_str());
      ++failures;
      continue;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    accessible->get_accName(self, &name);
    const std::wstring got = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    const std::wstring want = Wide(std::string(spec.AccessibleName).c_str());
    if (got != want) {
      std::printf("%s: named \"%ls\", expected \"%ls\"\n", std::string(spec.Name).c_str(),
                  got.c_str(), want.c_str());
      ++failures;
    }
    if (spec.Name == "UpDown1" || spec.Name == "pbState") {
      BSTR value = nullptr;
      accessible->get_accValue(self, &value);
      std::printf("%s: \"%ls\" = \"%ls\"\n", std::string(spec.Name).c_str(), got.c_str(),
                  value ? value : L"");
      const wchar_t* expected = spec.Name == "UpDown1" ? L"255" : L"0 %";
      if (!value || std::wstring(value) != expected) ++failures;
      SysFreeString(value);
    }
    SysFreeString(name);
    accessible->Release();
  }
  std::printf("names: %d difference(s)\n", failures);
  return failures == 0 ? 0 : 1;
}

// Clicks "Konvertieren" and waits for the alert a screen reader hears at the end of the run:
// prints the alert object's role and name, 0 when they are the form's.
std::wstring alertName;
long alertRole = 0;

void CALLBACK OnAlert(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
  IAccessible* accessible = nullptr;
  VARIANT self{};
  if (FAILED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                       static_cast<DWORD>(child), &accessible, &self)) ||
      !accessible)
    return;
  BSTR name = nullptr;
  if (SUCCEEDED(accessible->get_accName(self, &name)) && name) {
    alertName.assign(name, SysStringLen(name));
    SysFreeString(name);
  }
  VARIANT role{};
  if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) alertRole = role.lVal;
  accessible->Release();
}

int RunAnnounced(HWND main, int convertId) {
  CoInitialize(nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(main, &process);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, OnAlert,
                                       process, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) {
    std::printf("no event hook\n");
    return 1;
  }
  PostMessageW(Control(main, convertId), BM_CLICK, 0, 0);
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (alertName.empty() && GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  UnhookWinEvent(hook);
  std::printf("alert: role %ld, \"%ls\"\n", alertRole, alertName.c_str());
  return alertRole == ROLE_SYSTEM_ALERT &&
                 alertName == Wide(std::string(karvelin::kRunEndAnnouncement).c_str())
             ? 0
             : 1;
}

// Every caption whole in its control: measured in the form's window font at the screen's dpi,
// with the box or circle of a check box or radio button before it.
int CheckCaptions(HWND main) {
  using namespace karvelin;
  const int dpi = ScreenDpi();
  HDC dc = GetDC(main);
  HFONT font = CreateFontW(-Scaled(kWindowFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  int failures = 0;
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    if (spec.Caption.empty() || spec.Kind == TControlKind::GroupBox ||
        spec.Kind == TControlKind::Edit)
      continue;
    HWND control = Control(main, idPnlOption + static_cast<int>(i));
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    // The accelerator's "&" takes no room.
    std::wstring shown;
    for (const wchar_t* c = text; *c; ++c)
      if (*c != L'&') shown += *c;
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    RECT box{};
    GetWindowRect(control, &box);
    int room = box.right - box.left;
    if (spec.Kind == TControlKind::CheckBox || spec.Kind == TControlKind::RadioButton)
      room -= GetSystemMetrics(SM_CXMENUCHECK) + 1;
    if (spec.Kind == TControlKind::Button) room -= 4;  // the frame
    if (size.cx > room) {
      std::printf("%s: \"%ls\" is %ld wide, %d of room\n", std::string(spec.Name).c_str(),
                  shown.c_str(), size.cx, room);
      ++failures;
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(main, dc);
  std::printf("captions at %d dpi: %d cut\n", dpi, failures);
  return failures == 0 ? 0 : 1;
}

// The modal dialog that the program shows now: a visible "#32770" window of its thread.
HWND WaitDialog(HWND main) {
  const DWORD thread = GetWindowThreadProcessId(main, nullptr);
  for (DWORD waited = 0; waited < kWaitMs; waited += 20) {
    struct TSearch {
      HWND Found;
    } search{nullptr};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM lParam) -> BOOL {
          wchar_t name[16] = {};
          GetClassNameW(window, name, 16);
          if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
            reinterpret_cast<TSearch*>(lParam)->Found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.Found) return search.Found;
    Sleep(20);
  }
  return nullptr;
}

// Types the name into the file dialog's name field and presses its OK button.
int AnswerFileDialog(HWND main, const wchar_t* name) {
  HWND dialog = WaitDialog(main);
  if (!dialog) {
    std::printf("no dialog\n");
    return 1;
  }
  // The name field: the combo box cmb13 of the Explorer-style dialog, or the edit edt1.
  HWND field = GetDlgItem(dialog, 0x47c);
  if (field) {
    if (HWND edit = FindWindowExW(field, nullptr, L"Edit", nullptr)) field = edit;
  } else {
    field = GetDlgItem(dialog, 0x480);
  }
  if (!field) {
    std::printf("no name field\n");
    return 1;
  }
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return 0;
}

int CancelDialog(HWND main) {
  HWND dialog = WaitDialog(main);
  if (!dialog) {
    std::printf("no dialog\n");
    return 1;
  }
  // Its placement: centred across, its top at a third of the height the screen leaves free.
  RECT box{};
  GetWindowRect(dialog, &box);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (box.bottom - box.top)) / 3;
  int result = 0;
  if (box.left != x || box.top != y) {
    std::printf("dialog at %ld,%ld, expected %d,%d\n", box.left, box.top, x, y);
    result = 1;
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
  return result;
}

// Keys as the keyboard gives them, to the window in front.
int SendKeys(HWND main, const char* keys) {
  SetForegroundWindow(main);
  std::vector<INPUT> inputs;
  const auto key = [&](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  // "alt+l", "ctrl+end", "next", "x": modifiers joined by '+', then one key.
  std::string rest = keys;
  std::vector<WORD> modifiers;
  for (std::size_t plus; (plus = rest.find('+')) != std::string::npos; rest.erase(0, plus + 1)) {
    const std::string m = rest.substr(0, plus);
    modifiers.push_back(m == "alt" ? VK_MENU : m == "ctrl" ? VK_CONTROL : VK_SHIFT);
  }
  WORD vk = 0;
  if (rest == "end")
    vk = VK_END;
  else if (rest == "home")
    vk = VK_HOME;
  else if (rest == "next")
    vk = VK_NEXT;
  else if (rest == "prior")
    vk = VK_PRIOR;
  else if (rest == "tab")
    vk = VK_TAB;
  else if (rest == "up")
    vk = VK_UP;
  else if (rest == "down")
    vk = VK_DOWN;
  else if (rest == "space")
    vk = VK_SPACE;
  else if (rest == "return")
    vk = VK_RETURN;
  else if (rest.size() == 1)
    vk = static_cast<WORD>(VkKeyScanW(static_cast<wchar_t>(rest[0])) & 0xFF);
  if (vk == 0) return 2;
  // When the keys left, on the clock of the program's event log.
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  if (std::strcmp(keys, "tab") != 0)
    std::printf("sent %.3f\n", 1000.0 * static_cast<double>(now.QuadPart) /
                                   static_cast<double>(frequency.QuadPart));
  for (WORD m : modifiers) key(m, false);
  key(vk, false);
  key(vk, true);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return 0;
}

// The output area's value through the accessibility client side, written to a file as UTF-8.
int ReadAccessible(HWND main, const wchar_t* file) {
  HWND area = Control(main, idTxtOut);
  CoInitialize(nullptr);
  IAccessible* accessible = nullptr;
  const HRESULT found =
      AccessibleObjectFromWindow(area, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&accessible));
  if (FAILED(found) || !accessible) {
    std::printf("no IAccessible (0x%08lx)\n", static_cast<unsigned long>(found));
    return 1;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  const HRESULT roleResult = accessible->get_accRole(self, &role);
  BSTR value = nullptr;
  const HRESULT valueResult = accessible->get_accValue(self, &value);
  std::printf("role %s %ld, value %s\n", SUCCEEDED(roleResult) ? "ok" : "failed",
              role.vt == VT_I4 ? role.lVal : -1L, SUCCEEDED(valueResult) ? "ok" : "failed");
  int result =
      SUCCEEDED(valueResult) && value && role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_TEXT ? 0 : 1;
  if (value) {
    const UINT length = SysStringLen(value);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), utf8.data(), bytes, nullptr,
                        nullptr);
    HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (out == INVALID_HANDLE_VALUE ||
        !WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr))
      result = 1;
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    SysFreeString(value);
  }
  accessible->Release();
  return result;
}

// Writes the clipboard's text as UTF-8 to `file`, waiting for it to hold some.
int ReadClipboard(const wchar_t* file) {
  std::wstring text;
  for (DWORD waited = 0; waited < kWaitMs && text.empty(); waited += 20) {
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* source = static_cast<const wchar_t*>(GlobalLock(data))) {
          text = source;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
    if (text.empty()) Sleep(20);
  }
  if (text.empty()) {
    std::printf("no text on the clipboard\n");
    return 1;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool ok = out != INVALID_HANDLE_VALUE &&
                  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return ok ? 0 : 1;
}

int EmptyTheClipboard() {
  if (!OpenClipboard(nullptr)) return 1;
  EmptyClipboard();
  CloseClipboard();
  return 0;
}

int Click(HWND main, int id) {
  HWND control = Control(main, id);
  if (!control) return 1;
  // Posted: the click may open a modal dialog that the next command answers.
  PostMessageW(control, BM_CLICK, 0, 0);
  return 0;
}

int SetCheck(HWND main, int id, bool on) {
  HWND control = Control(main, id);
  if (!control) return 1;
  const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked != on) SendMessageW(control, BM_CLICK, 0, 0);
  return 0;
}

// "enabled NAME": 0 when enabled, 1 when disabled.
int Enabled(HWND main, int id) {
  HWND control = Control(main, id);
  return control && IsWindowEnabled(control) ? 0 : 1;
}

// The program's focused control, seen from outside its thread.
HWND FocusOf(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info);
  return info.hwndFocus;
}

int SendKeys(HWND main, const char* keys);

// Presses Tab `count` times and prints the name of the control that has the focus after each.
int TabOrder(HWND main, int count) {
  for (int i = 0; i < count; ++i) {
    HWND before = FocusOf(main);
    if (SendKeys(main, "tab") != 0) return 1;
    DWORD waited = 0;
    while (FocusOf(main) == before && waited < kWaitMs) {
      Sleep(10);
      waited += 10;
    }
    std::printf("%s%s", i ? " " : "", NameOf(GetDlgCtrlID(FocusOf(main))).c_str());
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  // Coordinates as the program has them, unscaled by the system.
  using TSetAware = BOOL WINAPI();
  if (auto* aware = reinterpret_cast<TSetAware*>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware"))))
    aware();
  HWND main = MainWindow();
  if (!main) {
    std::printf("no window\n");
    return 1;
  }
  int result = 2;
  if (command == "layout")
    result = CheckLayout(main);
  else if (command == "click" && argc == 3)
    result = Click(main, IdOf(argv[2]));
  else if (command == "check" && argc == 4)
    result = SetCheck(main, IdOf(argv[2]), argv[3][0] == '1');
  else if (command == "enabled" && argc == 3)
    result = Enabled(main, IdOf(argv[2]));
  else if (command == "file" && argc == 3)
    result = AnswerFileDialog(main, Wide(argv[2]).c_str());
  else if (command == "cancel")
    result = CancelDialog(main);
  else if (command == "tab-order" && argc == 3)
    result = TabOrder(main, std::atoi(argv[2]));
  else if (command == "keys" && argc == 3)
    result = SendKeys(main, argv[2]);
  else if (command == "focus" && argc == 3) {
    // Gives the control the focus the way a click would, from the program's own thread.
    HWND control = Control(main, IdOf(argv[2]));
    SetForegroundWindow(main);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    for (DWORD waited = 0; control && FocusOf(main) != control && waited < kWaitMs; waited += 10)
      Sleep(10);
    result = control && FocusOf(main) == control ? 0 : 1;
  } else if (command == "drag" && argc == 4) {
    // A drag of the splitter by DX pixels with the left button, as the mouse sends it.
    HWND control = Control(main, IdOf(argv[2]));
    const int dx = std::atoi(argv[3]);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(5 + dx / 2), 5));
    PostMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(5 + dx), 5));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(5 + dx), 5));
    result = control ? 0 : 1;
  } else if (command == "resize" && argc == 4) {
    // Gives the window a client area of W x H, as dragging its frame does.
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE)));
    SetWindowPos(main, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(main, &client);
    result = client.right == width && client.bottom == height ? 0 : 1;
  } else if (command == "rect" && argc == 7) {
    // "rect NAME X Y W H": 0 when the control stands there in its parent.
    HWND control = Control(main, IdOf(argv[2]));
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    std::printf("%s at %ld,%ld %ldx%ld\n", argv[2], r.left, r.top, r.right - r.left,
                r.bottom - r.top);
    result = control && r.left == std::atoi(argv[3]) && r.top == std::atoi(argv[4]) &&
                     r.right - r.left == std::atoi(argv[5]) &&
                     r.bottom - r.top == std::atoi(argv[6])
                 ? 0
                 : 1;
  } else if (command == "width" && argc == 4) {
    // "width NAME N": 0 when the control is N pixels wide.
    HWND control = Control(main, IdOf(argv[2]));
    RECT box{};
    GetWindowRect(control, &box);
    std::printf("%s is %ld wide\n", argv[2], box.right - box.left);
    result = control && box.right - box.left == std::atoi(argv[3]) ? 0 : 1;
  } else if (command == "close-box") {
    // Presses OK of the message box that shows now.
    HWND box = WaitDialog(main);
    result = box && PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)))
                 ? 0
                 : 1;
  } else if (command == "convert-announced") {
    result = RunAnnounced(main, IdOf("btnConvert"));
  } else if (command == "names") {
    result = CheckNames(main);
  } else if (command == "captions") {
    result = CheckCaptions(main);
  } else if (command == "text" && argc == 4) {
    // "text NAME TEXT": 0 when the control shows that text (waits a moment for it).
    HWND control = Control(main, IdOf(argv[2]));
    wchar_t text[256] = {};
    for (DWORD waited = 0; waited < 3000; waited += 20) {
      // Asked of the control itself: GetWindowText does not ask another process's edit.
      SendMessageW(control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
      if (Wide(argv[3]) == text) break;
      Sleep(20);
    }
    std::printf("%s shows \"%ls\"\n", argv[2], text);
    result = control && Wide(argv[3]) == text ? 0 : 1;
  } else if (command == "focused" && argc == 3) {
    // "focused NAME": 0 when that control has the keyboard focus (waits a moment for it).
    HWND control = Control(main, IdOf(argv[2]));
    for (DWORD waited = 0; control && FocusOf(main) != control && waited < 3000; waited += 20)
      Sleep(20);
    std::printf("focus on %s\n", NameOf(GetDlgCtrlID(FocusOf(main))).c_str());
    result = control && FocusOf(main) == control ? 0 : 1;
  } else if (command == "hit" && argc == 5) {
    // "hit NAME DX DY": 0 when the point DX, DY inside NAME's top-left corner is NAME's in its
    // parent, as a click there finds it.
    HWND control = Control(main, IdOf(argv[2]));
    RECT r{};
    GetWindowRect(control, &r);
    POINT point{r.left + std::atoi(argv[3]), r.top + std::atoi(argv[4])};
    HWND parent = GetParent(control);
    ScreenToClient(parent, &point);
    HWND found = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    std::printf("the point is %s's\n", NameOf(GetDlgCtrlID(found)).c_str());
    result = control && found == control ? 0 : 1;
  } else if (command == "accessible" && argc == 3)
    result = ReadAccessible(main, Wide(argv[2]).c_str());
  else if (command == "clipboard" && argc == 3)
    result = ReadClipboard(Wide(argv[2]).c_str());
  else if (command == "empty-clipboard")
    result = EmptyTheClipboard();
  else if (command == "close")
    result = PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 1;
  std::fflush(stdout);
  return result;
}
