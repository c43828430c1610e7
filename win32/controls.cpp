/*
 * Adapts the form's abstract controls and platform to Win32 windows and system calls. Each control
 * holds only its window handle (plus a font, a radio group or a cached range) and reads or writes
 * state through window messages, so the window stays the single source of truth. The progress bar
 * caches its maximum and position so that repeated identical positions cost no message. The
 * platform converts between the form's UTF-8 strings and the system's UTF-16 at every call, and
 * keeps the last announcement for the window to hand out on WM_GETOBJECT.
 */
#include "controls.h"

#include <commctrl.h>

#include <algorithm>

#include "dialogs.h"
#include "dpi.h"
#include "event_log.h"
#include "panels.h"
#include "text_area.h"

namespace karvelin::win32 {

bool TWin32Check::Checked() const {
  return SendMessageW(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32Check::SetChecked(bool on) {
  // Unchecking the others first means that at most one radio of the group is checked when the tab
  // stops are recomputed.
  if (on) {
    for (HWND other : group_)
      if (other != window_) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SendMessageW(window_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  UpdateTabStops();
}

void TWin32Check::UpdateTabStops() const {
  // Reads each radio's check state back from its window, so that the result matches the buttons
  // whatever checked them; an empty group changes nothing.
  for (HWND radio : group_) {
    LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
    const bool checked = SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
    style = checked ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(radio, GWL_STYLE, style);
  }
}

std::string TWin32Edit::Text() const {
  // One extra character leaves room for the terminator that GetWindowTextW always writes.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  // Shrinks to the count actually copied, which drops the terminator and any shortfall if the text
  // changed in between.
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
  return WideToUtf8(text);
}

void TWin32Edit::SetText(std::string_view text) {
  SetWindowTextW(window_, Utf8ToWide(text).c_str());
}

int TWin32UpDown::Position() const {
  return static_cast<int>(SendMessageW(window_, UDM_GETPOS32, 0, 0));
}

void TWin32Label::SetCaption(std::string_view caption) {
  const std::wstring wide = Utf8ToWide(caption);
  SetWindowTextW(window_, wide.c_str());
  // A label takes the size of its caption.
  HDC dc = GetDC(window_);
  // The caption is measured in the label's own font; the previous object is selected back before
  // the DC is released.
  const HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // What a shorter caption uncovers, then the caption itself.
  UpdateWindow(GetParent(window_));
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TWin32Progress::SetMax(int maximum) {
  // A negative maximum becomes 0, and the cached position is pulled under the new maximum, e.g.
  // maximum 50 with position 80 leaves position 50, so that the next SetPosition compares against
  // a value within range.
  max_ = std::max(0, maximum);
  SendMessageW(window_, PBM_SETRANGE32, 0, max_);
  position_ = std::min(position_, max_);
}

void TWin32Progress::SetPosition(int position) {
  // The run sets the position before every pixel; the bar hears only of a change (once a row).
  position = std::clamp(position, 0, max_);
  if (position == position_) return;
  position_ = position;
  SendMessageW(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TWin32Progress::Repaint() {
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TWin32Picture::PictureChanged() {
  // The display takes the size of a picture of at least 1 x 1 pixel; an empty picture, or an
  // empty raster, leaves it as it was.
  if (const TGraphic* graphic = picture_.Graphic();
      graphic && graphic->Width() >= 1 && graphic->Height() >= 1) {
    SetWindowPos(image_, nullptr, 0, 0, graphic->Width(), graphic->Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ImagePictureChanged(image_);
  ScrollBoxContentChanged(scrollBox_);
}

void TWin32Picture::PixelsChanged() {
  ImagePictureChanged(image_);
}

std::optional<std::string> TWin32Platform::OpenBitmapFileName(const std::string& initialName) {
  // Reset before the dialog runs, so a cancelled or failed dialog leaves Chosen false.
  chosen_ = false;
  const std::optional<std::wstring> name =
      win32::OpenBitmapFileName(owner_, Utf8ToWide(initialName));
  if (!name) return std::nullopt;
  chosen_ = true;
  return WideToUtf8(*name);
}

std::optional<std::string> TWin32Platform::SaveTextFileName(const std::string& initialName) {
  const std::optional<std::wstring> name = win32::SaveTextFileName(owner_, Utf8ToWide(initialName));
  if (!name) return std::nullopt;
  return WideToUtf8(*name);
}

std::optional<TFontChoice> TWin32Platform::ChooseFont(const TFontSpec& initial) {
  const int dpi = WindowDpi(owner_);
  LOGFONTW font = LogFontOf(initial, dpi);
  // Only the low 24 bits, the red, green and blue of a COLORREF, are handed to the dialog.
  COLORREF color = static_cast<COLORREF>(initial.Color) & 0x00FFFFFF;
  if (!ChooseLogFont(owner_, font, color)) return std::nullopt;
  TFontChoice choice;
  choice.Font = FontSpecOf(font, color, dpi);
  // The dialog tells no more than its result: a colour or script other than the initial one is
  // one the user picked.
  choice.ColorChanged = choice.Font.Color != initial.Color;
  choice.ScriptChanged = choice.Font.CharSet != initial.CharSet ||
                         lstrcmpiW(font.lfFaceName, LogFontOf(initial, dpi).lfFaceName) != 0;
  return choice;
}

void TWin32Platform::WriteTextFile(const std::string& path, std::string_view bytes) {
  SaveTextFile(Utf8ToWide(path), bytes);
  LogEvent("save-ok");
}

void TWin32Platform::Beep() noexcept {
  win32::Beep();
}

void TWin32Platform::SetBusyCursor(bool on) noexcept {
  busy_ = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void TWin32Platform::ShowError(std::string_view title, std::string_view message) noexcept {
  try {
    // Converting the strings can throw; the fallback still shows a stop box, so the error is
    // signalled even without its text.
    ShowErrorBox(owner_, Utf8ToWide(title), Utf8ToWide(message));
  } catch (...) {
    MessageBoxW(owner_, L"", L"", MB_OK | MB_ICONSTOP);
  }
}

void TWin32Platform::Announce(std::string_view text) noexcept {
  try {
    // The text is stored before the event is raised, so the WM_GETOBJECT answer that follows it
    // already carries the new announcement; if conversion fails, no event is raised at all.
    announcement_ = Utf8ToWide(text);
  } catch (...) {
    return;
  }
  NotifyWinEvent(EVENT_SYSTEM_ALERT, owner_, kAnnouncementObject, CHILDID_SELF);
  LogEvent("announced", text);
}

std::string TWin32Platform::ApplicationTitle() const {
  // 32768 characters is the longest path the system allows; the buffer is cut to the length
  // returned.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return WideToUtf8(win32::ApplicationTitle(path));
}

}  // namespace karvelin::win32
