// The output area's editing commands that talk to the system: the clipboard as CF_UNICODETEXT
// (CR LF line breaks) and the context menu.

#include <algorithm>

#include "text_area.h"

namespace karvelin::win32 {
namespace {

// The commands of the context menu: the identifiers the system's own edit menu uses.
constexpr UINT kCmdUndo = WM_UNDO;
constexpr UINT kCmdCut = WM_CUT;
constexpr UINT kCmdCopy = WM_COPY;
constexpr UINT kCmdPaste = WM_PASTE;
constexpr UINT kCmdDelete = WM_CLEAR;
constexpr UINT kCmdSelectAll = EM_SETSEL;

// The system's own menu of an edit control, in the user's display language; a menu of our own
// with the system's English words where it has none.
HMENU LoadEditMenu() {
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    const wchar_t* const names[] = {L"EDITMENU", MAKEINTRESOURCEW(1)};
    for (const wchar_t* name : names) {
      if (HMENU menu = LoadMenuW(user32, name)) return menu;
    }
  }
  HMENU bar = CreateMenu();
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kCmdUndo, L"&Undo");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdCut, L"Cu&t");
  AppendMenuW(menu, MF_STRING, kCmdCopy, L"&Copy");
  AppendMenuW(menu, MF_STRING, kCmdPaste, L"&Paste");
  AppendMenuW(menu, MF_STRING, kCmdDelete, L"&Delete");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdSelectAll, L"Select &All");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"");
  return bar;
}

std::wstring WithCrLf(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (const char16_t c : text) {
    if (c == u'\n') out += L'\r';
    out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

void TTextArea::OnContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
    // From the keyboard: at the caret.
    POINT caret{view_.PosX(model_.Caret()), view_.PosY(model_.Caret())};
    ClientToScreen(window_, &caret);
    x = caret.x;
    y = caret.y + view_.Metrics().LineHeight;
  }
  SetFocus(window_);
  TMenu bar(LoadEditMenu());
  HMENU menu = GetSubMenu(bar.Get(), 0);
  if (!menu) return;
  const auto enable = [menu](UINT id, bool on) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  const TEditMenuState state = view_.MenuState();
  enable(kCmdUndo, state.Undo);
  enable(kCmdCut, state.Cut);
  enable(kCmdCopy, state.Copy);
  enable(kCmdPaste, state.Paste);
  enable(kCmdDelete, state.Delete);
  enable(kCmdSelectAll, state.SelectAll);
  const auto command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr));
  // The system's own edit menu's commands are the messages of the same names.
  if (command == kCmdSelectAll)
    model_.SelectAll();
  else if (command != 0)
    Handle(command, 0, 0);
}

// --- Clipboard --------------------------------------------------------------------------------

std::wstring TTextArea::WholeText() const {
  return WithCrLf(model_.Text().ToString());
}

void TTextArea::SetClipboardText(std::u16string_view selected) {
  const std::wstring text = WithCrLf(selected);
  TGlobalMemory memory(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory.Get()) return;
  auto* target = static_cast<wchar_t*>(GlobalLock(memory.Get()));
  if (!target) return;
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = L'\0';
  GlobalUnlock(memory.Get());
  TClipboard clipboard(window_);
  if (!clipboard.IsOpen()) return;
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory.Get())) memory.Release();
}

bool TTextArea::ClipboardHasText() const {
  return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
}

std::u16string TTextArea::ClipboardText() {
  std::u16string text;
  TClipboard clipboard(window_);
  if (!clipboard.IsOpen()) return text;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return text;
  const auto* source = static_cast<const char16_t*>(GlobalLock(data));
  if (!source) return text;
  const SIZE_T limit = GlobalSize(data) / sizeof(char16_t);
  std::size_t length = 0;
  while (length < limit && source[length] != u'\0') ++length;
  try {
    text.assign(source, length);
  } catch (...) {
    GlobalUnlock(data);
    throw;
  }
  GlobalUnlock(data);
  // The model takes every kind of line break as one.
  return text;
}

}  // namespace karvelin::win32
