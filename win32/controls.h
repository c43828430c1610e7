#pragma once

// The window's controls as the form's rules see them (form_controls.h), each over its window
// handle, and the platform (form_platform.h) over the common dialogs, the beep, the cursor and
// the error box.

#include <windows.h>

#include <string>
#include <vector>

#include "form_controls.h"
#include "form_platform.h"
#include "picture.h"

namespace karvelin::win32 {

// A control of the rules' kind `Base` over its window.
template <typename Base>
class TWin32Control : public Base {
 public:
  HWND Handle() const noexcept { return window_; }
  void Attach(HWND window) noexcept { window_ = window; }
  bool Enabled() const override { return IsWindowEnabled(window_) != FALSE; }
  void SetEnabled(bool on) override { EnableWindow(window_, on); }

 protected:
  HWND window_ = nullptr;
};

using TWin32Button = TWin32Control<TButtonControl>;

// A check box, or a radio button of a group in which only the checked one is a tab stop.
class TWin32Check : public TWin32Control<TCheckControl> {
 public:
  bool Checked() const override;
  void SetChecked(bool on) override;
  // The radio buttons of the group, this one among them.
  void SetGroup(std::vector<HWND> group) { group_ = std::move(group); }
  // The checked one of the group is its tab stop.
  void UpdateTabStops() const;

 private:
  std::vector<HWND> group_;
};

class TWin32Edit : public TWin32Control<TEditControl> {
 public:
  std::string Text() const override;
  void SetText(std::string_view text) override;
};

// The up-down arrows; the position is kept here, so that the window can tell a change from an
// arrow at its end.
class TWin32UpDown : public TWin32Control<TUpDownControl> {
 public:
  int Position() const override;
};

// A label that takes the size of its caption, in `font`.
class TWin32Label : public TLabelControl {
 public:
  void Attach(HWND window, HFONT font) noexcept {
    window_ = window;
    font_ = font;
  }
  void SetCaption(std::string_view caption) override;
  HWND Handle() const noexcept { return window_; }

 private:
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

class TWin32Progress : public TProgressControl {
 public:
  void Attach(HWND window) noexcept { window_ = window; }
  HWND Handle() const noexcept { return window_; }
  int Max() const noexcept { return max_; }
  int Position() const noexcept { return position_; }
  void SetMax(int maximum) override;
  void SetPosition(int position) override;
  void Repaint() override;

 private:
  HWND window_ = nullptr;
  int max_ = 100;
  int position_ = 0;
};

// The picture display `imgIn` inside the scroll box.
class TWin32Picture : public TPictureControl {
 public:
  void Attach(HWND image, HWND scrollBox) noexcept {
    image_ = image;
    scrollBox_ = scrollBox;
  }
  TPicture& Picture() override { return picture_; }
  void PictureChanged() override;
  void PixelsChanged() override;

 private:
  TPicture picture_;
  HWND image_ = nullptr;
  HWND scrollBox_ = nullptr;
};

// The object identifier of the window's announcements (a positive one of the program's own).
inline constexpr LONG kAnnouncementObject = 1;

class TWin32Platform : public TFormPlatform {
 public:
  void Attach(HWND owner) noexcept { owner_ = owner; }
  std::optional<std::string> OpenBitmapFileName(const std::string& initialName) override;
  std::optional<std::string> SaveTextFileName(const std::string& initialName) override;
  std::optional<TFontChoice> ChooseFont(const TFontSpec& initial) override;
  void WriteTextFile(const std::string& path, std::string_view bytes) override;
  void Beep() noexcept override;
  void SetBusyCursor(bool on) noexcept override;
  void ShowError(std::string_view title, std::string_view message) noexcept override;
  std::string ApplicationTitle() const override;
  // An alert event of the window's announcement object (kAnnouncementObject), whose name is the
  // text; the window answers WM_GETOBJECT for it.
  void Announce(std::string_view text) noexcept override;
  const std::wstring& Announcement() const noexcept { return announcement_; }
  bool Busy() const noexcept { return busy_; }
  // Whether the last file dialog ended with a choice (for the event log).
  bool Chosen() const noexcept { return chosen_; }

 private:
  HWND owner_ = nullptr;
  std::wstring announcement_;
  bool busy_ = false;
  bool chosen_ = false;
};

}  // namespace karvelin::win32
