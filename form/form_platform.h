#pragma once

// What the form's rules need of the platform beside its controls: the modal dialogs, the beep,
// writing the text file, the busy cursor and the general error box. One implementation per front
// end; tests answer it with a fake.

#include <optional>
#include <string>
#include <string_view>

#include "font_spec.h"

namespace karvelin {

class TFormPlatform {
 public:
  virtual ~TFormPlatform() = default;

  // Runs the open dialog modally (filter "Bitmaps|*.bmp"; file and folder must exist; no default
  // extension; no read-only box), placed by DialogPosition, offering `initialName` (UTF-8, may be
  // empty) as the file name. Returns the chosen file's full path in UTF-8, or nothing when the
  // user cancelled. May throw when the dialog cannot open; the rules take that as a cancel.
  virtual std::optional<std::string> OpenBitmapFileName(const std::string& initialName) = 0;

  // Runs the save dialog modally (filter "Text|*.txt"; default extension "txt"; the user confirms
  // replacing an existing file; the folder must exist), placed by DialogPosition, offering
  // `initialName`. Returns the full path in UTF-8, or nothing when cancelled. May throw.
  virtual std::optional<std::string> SaveTextFileName(const std::string& initialName) = 0;

  // Runs the font dialog modally (screen fonts, effects offered, no size limits), placed by
  // DialogPosition, starting from `initial`. Returns the user's choice on OK, nothing on cancel.
  // May throw.
  virtual std::optional<TFontChoice> ChooseFont(const TFontSpec& initial) = 0;

  // Replaces the file `path` (UTF-8) by exactly `bytes`. On any failure it throws an exception
  // whose message says why, and leaves no half-written file in the place of an existing one.
  virtual void WriteTextFile(const std::string& path, std::string_view bytes) = 0;

  // The system's default beep; never throws.
  virtual void Beep() noexcept = 0;

  // On: the busy (wait) cursor over the program's windows; off: the default cursor. The rules
  // call it only when the state changes.
  virtual void SetBusyCursor(bool on) noexcept = 0;

  // The general error box: modal, an OK button and a stop icon, the program's other windows
  // disabled while it shows. `title` and `message` are UTF-8 and shown as plain text.
  virtual void ShowError(std::string_view title, std::string_view message) noexcept = 0;

  // The application title (the executable's name after the last path separator, cut before its
  // first dot, every character after the first in lower case), in UTF-8.
  virtual std::string ApplicationTitle() const = 0;

  // Tells a screen reader, where one listens, `text` (UTF-8) as a notification of its own,
  // wherever the focus is. A platform without such a channel ignores it.
  virtual void Announce(std::string_view /*text*/) noexcept {}
};

}  // namespace karvelin
