#pragma once

// The main form's rules and state, free of any toolkit: every handler of the window, the options
// that a conversion run takes, the file names the dialogs remember, the enabled states and the
// error box. It reaches its controls and the platform only through the interfaces of
// form_controls.h and form_platform.h; a front end builds the controls, hands them over, and
// forwards each event to the handler of the same name.

#include <exception>
#include <string>
#include <string_view>

#include "conversion_run.h"
#include "form_controls.h"
#include "form_platform.h"
#include "pixel_form.h"

namespace karvelin {

// The controls the rules use, named as the form names them. All must outlive the form.
// The message of the exception being handled (call it inside a catch block), as the error box
// shows it: what() of a std::exception, the system's words for a failed allocation, empty for
// anything else.
std::string CurrentFailureMessage() noexcept;

struct TMainFormControls {
  TButtonControl& btnLoad;
  TButtonControl& btnSave;
  TButtonControl& btnConvert;
  TEditControl& txtSep;
  TCheckControl& CheckBox1;
  TCheckControl& RadioButton1;
  TCheckControl& RadioButton2;
  TCheckControl& RadioButton3;
  TEditControl& txtNorm;
  TUpDownControl& UpDown1;
  TCheckControl& chkRound;
  TCheckControl& chkGray;
  TLabelControl& lblState;
  TProgressControl& pbState;
  TPictureControl& imgIn;
  TOutputControl& txtOut;
};

// What a file dialog keeps between two uses: the name chosen last, offered next time, also
// after a failed load or save. Empty at start.
struct TFileDialogState {
  std::string FileName;  // UTF-8 full path
};

class TMainForm : public TConversionView {
 public:
  TMainForm(const TMainFormControls& controls, TFormPlatform& platform);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // --- Handlers, one per user action; a front end forwards each event to its handler ---

  // Once, after the controls are built and before the window is first shown: checks "Tab" and
  // runs CheckBox1Click, so that txtSep holds a tab and is disabled.
  void FormCreate();
  // CheckBox1 changed: checked, txtSep becomes a single tab and disabled; unchecked, "; " and
  // enabled. The text is replaced both ways.
  void CheckBox1Click();
  // An arrow of UpDown1 changed its position: txtNorm shows the position in decimal digits. The
  // front end does not call it when an arrow at its end changed nothing.
  void UpDown1Click();
  // "Konvertieren": runs the conversion over imgIn's picture with the choices of the option
  // controls, this form as the view. Failures propagate (to RunGuarded's error box).
  void btnConvertClick();
  // "Bitmap &laden": the open dialog; on a choice, remembers the name and loads the picture,
  // enabling "Konvertieren"; any failure beeps, empties the picture and disables it. Never throws.
  void btnLoadClick();
  // "Textdatei &speichern": the save dialog; on a choice, remembers the name and writes the area's
  // text. Any failure beeps. Never throws.
  void btnSaveClick();
  // "Schrift": the font dialog from the area's font; on OK the area takes ApplyFontChoice's font.
  // Any failure beeps. Never throws.
  void Button1Click();
  // The focus moved from txtOut to another control of the window: btnSave follows the area's text.
  void txtOutExit();

  // Runs `handler` of this form as an event does: an exception that escapes it reaches the
  // general error box (after the busy cursor is switched off) and goes no further.
  template <typename THandler>
  void RunGuarded(THandler&& handler) noexcept {
    try {
      handler();
    } catch (...) {
      ShowErrorBox(CurrentFailureMessage());
    }
  }
  // The general error box for a failure with `message` (UTF-8; empty when it had none).
  void ShowErrorBox(std::string_view message) noexcept;

  // --- State ---

  // The choices of a conversion run as the option controls give them now.
  TConvertOptions ConvertOptions() const;
  // Whether btnSave should be enabled for the area's text: when it holds at least one character.
  // The one rule for the end of a run and for leaving the area.
  bool SaveAllowed() const;

  TFileDialogState OpenDialog1;
  TFileDialogState SaveDialog1;

  // --- TConversionView, made of the form's controls ---
  void SetStatus(std::string_view text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void RepaintProgress() override;
  void SetBusyCursor(bool on) override;
  void SetSaveEnabled(bool on) override;
  TOutputLines& Lines() override;

 private:
  TMainFormControls c_;
  TFormPlatform& platform_;
  bool busy_ = false;
};

// The message of the general error box: `message` with a full stop added when it is not empty
// and its last character comes after "." in character-code order.
std::string ErrorBoxText(std::string_view message);

// The longest text a run with `options` can write for a picture of `width` x `height`, in
// characters: every entry at its widest, and a line break per row. Saturates instead of
// overflowing.
std::size_t LongestMatrixLength(int width, int height, const TConvertOptions& options) noexcept;

}  // namespace karvelin
