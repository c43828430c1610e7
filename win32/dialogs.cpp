/*
 * Runs the system's common dialogs (open, save, font) and message boxes, and converts between
 * UTF-8 and UTF-16. Each dialog gets a hook that posts itself a private message when
 * initialisation ends; when that message arrives, the dialog has its final size and is placed and
 * the position logged. The file dialogs share one routine that differs only in filter, flags and
 * the call made. Opening and closing of every dialog are written to the event log.
 */
#include "dialogs.h"

#include <commdlg.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "errors.h"
#include "event_log.h"
#include "geometry.h"
#include "output.h"

namespace karvelin::win32 {
namespace {

// Dialogs stand horizontally centred on the screen, their top edge at a third of the height the
// screen leaves free.
void Place(HWND dialog) {
  RECT box{};
  GetWindowRect(dialog, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // DialogPosition receives the full screen, the work area and the dialog's size, each as origin
  // and extent.
  const TPoint at = DialogPosition(
      {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
      {work.left, work.top, work.right - work.left, work.bottom - work.top}, {width, height});
  const int x = at.X;
  const int y = at.Y;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  char details[64];
  // The details read like "x,y widthxheight", for example "320,180 400x300".
  std::snprintf(details, sizeof details, "%d,%d %dx%d", x, y, width, height);
  LogEvent("dialog-shown", details);
}

// The dialogs size themselves once more after their initialisation (Wine's do): each is placed
// when a message posted at the end of its initialisation comes through, at its final size.
constexpr UINT kPlaceDialog = WM_APP + 7;

UINT_PTR CALLBACK FileDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  // The hook's window is a child of the Explorer-style dialog.
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
    // Posting instead of placing at once lets the dialog finish its own sizing first; the message
    // reaches this hook window, whose parent is the dialog.
    PostMessageW(child, kPlaceDialog, 0, 0);
  } else if (message == kPlaceDialog) {
    Place(GetParent(child));
    // TRUE marks the private message as handled; every other message returns 0 and goes on to the
    // dialog's default handling.
    return TRUE;
  }
  return 0;
}

UINT_PTR CALLBACK FontDialogHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessageW(dialog, kPlaceDialog, 0, 0);
  } else if (message == kPlaceDialog) {
    Place(dialog);
    return TRUE;
  }
  return 0;
}

constexpr DWORD kPathBuffer = 32768;

std::optional<std::wstring> RunFileDialog(HWND owner, const std::wstring& initial, bool save) {
  std::vector<wchar_t> name(kPathBuffer, L'\0');
  // Copies at most kPathBuffer - 1 characters, so the buffer of zeros still ends in a terminator
  // even for an overlong initial name.
  initial.copy(name.data(), std::min<std::size_t>(initial.size(), kPathBuffer - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = kPathBuffer;
  if (save) {
    // The embedded '\0' and the literal's own terminator give the double zero that ends a filter
    // list.
    ofn.lpstrFilter = L"Text\0*.txt\0";
    ofn.lpstrDefExt = L"txt";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  } else {
    ofn.lpstrFilter = L"Bitmaps\0*.bmp\0";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  }
  ofn.nFilterIndex = 1;
  ofn.Flags |= OFN_ENABLEHOOK;
  ofn.lpfnHook = FileDialogHook;
  LogEvent(save ? "save-dialog-open" : "open-dialog-open");
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  LogEvent(save ? "save-dialog-end" : "open-dialog-end", chosen ? "chosen" : "cancelled");
  if (!chosen) return std::nullopt;
  // The dialog writes the chosen path into the buffer; the result stops at its first zero.
  return std::wstring(name.data());
}

}  // namespace

std::optional<std::wstring> OpenBitmapFileName(HWND owner, const std::wstring& initial) {
  return RunFileDialog(owner, initial, false);
}

std::optional<std::wstring> SaveTextFileName(HWND owner, const std::wstring& initial) {
  return RunFileDialog(owner, initial, true);
}

bool ChooseLogFont(HWND owner, LOGFONTW& font, COLORREF& color) {
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &font;
  cf.rgbColors = color;
  // CF_INITTOLOGFONTSTRUCT starts the dialog from `font`, and through lpLogFont the dialog writes
  // the choice into that same structure.
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
  cf.lpfnHook = FontDialogHook;
  LogEvent("font-dialog-open");
  const BOOL chosen = ChooseFontW(&cf);
  LogEvent("font-dialog-end", chosen ? "chosen" : "cancelled");
  if (!chosen) {
    // Cancelling leaves CommDlgExtendedError at 0; any other code means the dialog itself failed.
    if (CommDlgExtendedError() != 0) throw std::runtime_error("font dialog");
    return false;
  }
  color = cf.rgbColors;
  return true;
}

void Beep() {
  MessageBeep(MB_OK);
  LogEvent("beep");
}

void ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& text) {
  LogEvent("error-box", WideToUtf8(text));
  MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
  LogEvent("error-box-end");
}

std::wstring ApplicationTitle(std::wstring_view executablePath) {
  // Colon counts as a separator too, for example "C:\Tools\KARVELIN.EXE" gives "KARVELIN.EXE"; the
  // dot cut makes it "KARVELIN" and the lower-casing "Karvelin". A name with several dots, like
  // "a.b.exe", keeps only "a".
  const std::size_t slash = executablePath.find_last_of(L"\\/:");
  std::wstring name(slash == std::wstring_view::npos ? executablePath
                                                     : executablePath.substr(slash + 1));
  if (const std::size_t dot = name.find(L'.'); dot != std::wstring::npos) name.erase(dot);
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  return name;
}

void SaveTextFile(const std::wstring& path, std::string_view bytes) {
  WriteWholeFile(WideToUtf8(path), bytes);
}

std::wstring Utf8ToWide(std::string_view utf8) {
  // The early return keeps a zero length out of the conversion calls; a failed size query gives 0,
  // and the result is then empty.
  if (utf8.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(0, length)), L'\0');
  // The first call only measured; this second one fills a buffer of exactly that many characters,
  // without a terminator.
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(0, length)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace karvelin::win32
