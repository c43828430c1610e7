#pragma once

// The system's common dialogs, the beep and the error box, placed and configured as the window
// wants them. Each dialog is modal to `owner`.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace karvelin::win32 {

// The open dialog for pictures: "Bitmaps" (*.bmp), Explorer style, `initial` as the name offered.
// The chosen full path, or nothing when the user cancelled or the dialog failed.
std::optional<std::wstring> OpenBitmapFileName(HWND owner, const std::wstring& initial);
// The save dialog for the matrix: "Text" (*.txt), default extension txt, asks before replacing.
std::optional<std::wstring> SaveTextFileName(HWND owner, const std::wstring& initial);

// The font dialog over the screen fonts with effects, starting from `font` and `color`, which
// take the choice on OK (true). Throws when the dialog fails (not when the user cancels).
bool ChooseLogFont(HWND owner, LOGFONTW& font, COLORREF& color);

// The system's default beep.
void Beep();

// The general error box: `text` under `title` with an OK button and a stop icon, modal.
void ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& text);

// The application title: the executable's name after the last path separator, cut before its
// first dot, every character after the first in lower case.
std::wstring ApplicationTitle(std::wstring_view executablePath);

// Writes `bytes` to `path` through a temporary file beside it that replaces it at the end, so that
// a failure leaves an existing file whole. Throws on any failure.
void SaveTextFile(const std::wstring& path, std::string_view bytes);

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace karvelin::win32
