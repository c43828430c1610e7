#include "main_form.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

#include "cp1252.h"
#include "form_layout.h"
#include "messages.h"
#include "native_path.h"
#include "picture.h"

namespace karvelin {

namespace {

constexpr std::string_view kTab = "\t";
constexpr std::string_view kDefaultSeparator = "; ";

}  // namespace

TMainForm::TMainForm(const TMainFormControls& controls, TFormPlatform& platform)
    : c_(controls), platform_(platform) {}

TMainForm::~TMainForm() {
  SetBusyCursor(false);
}

// --- Handlers ---------------------------------------------------------------------------------

void TMainForm::FormCreate() {
  // The form description leaves "Tab" unchecked and "; " in txtSep; checking the box here is
  // what puts the tab in.
  if (!c_.CheckBox1.Checked()) {
    c_.CheckBox1.SetChecked(true);
    CheckBox1Click();
  }
}

void TMainForm::CheckBox1Click() {
  if (c_.CheckBox1.Checked()) {
    c_.txtSep.SetText(kTab);
    c_.txtSep.SetEnabled(false);
  } else {
    c_.txtSep.SetText(kDefaultSeparator);
    c_.txtSep.SetEnabled(true);
  }
}

void TMainForm::UpDown1Click() {
  c_.txtNorm.SetText(std::to_string(c_.UpDown1.Position()));
}

void TMainForm::btnConvertClick() {
  const TConvertOptions options = ConvertOptions();
  TPicturePixels raster(c_.imgIn.Picture());
  // Whatever way the run ends, the output area receives the lines it took and the picture
  // display shows the pixels as they are now.
  struct TRunEnd {
    TMainFormControls& controls;
    bool grayPass;
    ~TRunEnd() {
      controls.txtOut.EndRun();
      if (grayPass) controls.imgIn.PixelsChanged();
    }
  };
  c_.txtOut.BeginRun(LongestMatrixLength(raster.Width(), raster.Height(), options));
  {
    const TRunEnd runEnd{c_, options.GrayFirst};
    RunConversion(raster, options, *this);
  }
  // The status label and the bar are back at rest by now; a reader hears that the run is done.
  platform_.Announce(kRunEndAnnouncement);
}

void TMainForm::btnLoadClick() {
  std::optional<std::string> fileName;
  try {
    fileName = platform_.OpenBitmapFileName(OpenDialog1.FileName);
  } catch (...) {
    return;  // a dialog that cannot open is a dialog that chose nothing
  }
  if (!fileName) return;
  try {
    OpenDialog1.FileName = *fileName;
    c_.imgIn.Picture().LoadFromFile(NativePath(*fileName));
    c_.imgIn.PictureChanged();
    c_.btnConvert.SetEnabled(true);
  } catch (...) {
    platform_.Beep();
    c_.imgIn.Picture().Clear();
    c_.imgIn.PictureChanged();
    c_.btnConvert.SetEnabled(false);
  }
}

void TMainForm::btnSaveClick() {
  try {
    const std::optional<std::string> fileName = platform_.SaveTextFileName(SaveDialog1.FileName);
    if (!fileName) return;
    SaveDialog1.FileName = *fileName;
    platform_.WriteTextFile(*fileName, c_.txtOut.Lines().Text());
  } catch (...) {
    platform_.Beep();
  }
}

void TMainForm::Button1Click() {
  try {
    const TFontSpec current = c_.txtOut.Font();
    const std::optional<TFontChoice> choice = platform_.ChooseFont(current);
    if (!choice) return;
    c_.txtOut.SetFont(ApplyFontChoice(current, *choice));
  } catch (...) {
    platform_.Beep();
  }
}

void TMainForm::txtOutExit() {
  c_.btnSave.SetEnabled(SaveAllowed());
}

void TMainForm::ShowErrorBox(std::string_view message) noexcept {
  SetBusyCursor(false);
  try {
    platform_.ShowError(platform_.ApplicationTitle(), ErrorBoxText(message));
  } catch (...) {
    // Nothing is left to tell the user with; the window stays usable.
  }
}

// --- State ------------------------------------------------------------------------------------

TConvertOptions TMainForm::ConvertOptions() const {
  TConvertOptions options;
  options.GrayFirst = c_.chkGray.Checked();
  options.Form = c_.RadioButton1.Checked()   ? pfWinRGB
                 : c_.RadioButton2.Checked() ? pfHtmlHex
                                             : pfNormalized;
  options.Range = static_cast<std::int16_t>(std::clamp(c_.UpDown1.Position(), 1, 32767));
  options.RoundValues = c_.chkRound.Checked();
  options.Separator = c_.CheckBox1.Checked() ? std::string(kTab) : Utf8ToCp1252(c_.txtSep.Text());
  return options;
}

bool TMainForm::SaveAllowed() const {
  return c_.txtOut.Lines().TextLength() != 0;
}

// --- The conversion view ----------------------------------------------------------------------

void TMainForm::SetStatus(std::string_view text) {
  c_.lblState.SetCaption(text);
}

void TMainForm::SetProgressMax(int maximum) {
  c_.pbState.SetMax(maximum);
}

void TMainForm::SetProgressPosition(int position) {
  c_.pbState.SetPosition(position);
}

void TMainForm::RepaintProgress() {
  c_.pbState.Repaint();
}

void TMainForm::SetBusyCursor(bool on) {
  if (on == busy_) return;
  busy_ = on;
  platform_.SetBusyCursor(on);
}

void TMainForm::SetSaveEnabled(bool on) {
  // The run asks with the same rule as SaveAllowed.
  c_.btnSave.SetEnabled(on);
}

TOutputLines& TMainForm::Lines() {
  return c_.txtOut.Lines();
}

// --- Free rules -------------------------------------------------------------------------------

std::string CurrentFailureMessage() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      // The system's own words for it, as everywhere else in the program.
      return kMsgOutOfMemory.German;
    } catch (const std::exception& error) {
      return error.what();
    } catch (...) {
      return {};
    }
  } catch (...) {
    return {};  // no memory left even for the message
  }
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // The last byte of a UTF-8 character beyond ASCII is above '.' as the character itself is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::size_t LongestMatrixLength(int width, int height, const TConvertOptions& options) noexcept {
  const auto w = static_cast<std::uint64_t>(std::max(0, width));
  const auto h = static_cast<std::uint64_t>(std::max(0, height));
  const std::uint64_t entry = MaxPixelTextLength(options) + options.Separator.size();
  // w * h stays below 2^62; compare before multiplying by the entry's length.
  const std::uint64_t cells = w * h;
  if (entry != 0 && cells > (UINT64_MAX - h) / entry) return SIZE_MAX;
  return static_cast<std::size_t>(std::min<std::uint64_t>(cells * entry + h, SIZE_MAX));
}

}  // namespace karvelin
