#pragma once

// The window described once: every control with its place, caption, font, tab order, state at
// start, accelerator and what a screen reader calls it, and the layout rules beside it (the
// three areas on resizing, the splitter's limits, the title, the scaling to a screen's dots per
// inch). Both windows build their controls from this table and keep no figure of their own.
// Texts are UTF-8. Everything here is constexpr, so that a test program that drives the window
// from outside can include it without linking anything.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "geometry.h"

namespace karvelin {

// The window's caption, and its client area at 96 dpi.
inline constexpr std::string_view kFormCaption = "Karvelin";
inline constexpr TSize kClientSize{501, 496};
// The option box's height and the splitter's width at 96 dpi; the splitter's minimum size for
// the area on either side of it.
inline constexpr int kOptionHeight = 183;
inline constexpr int kSplitterWidth = 18;
inline constexpr int kSplitterMinimum = 30;
// The fonts' character heights in pixels at 96 dpi.
inline constexpr int kWindowFontHeight = 11;
inline constexpr int kOutputFontHeight = 9;
inline constexpr std::string_view kWindowFontFace = "MS Sans Serif";
inline constexpr std::string_view kOutputFontFace = "Small Fonts";
// The range's up-down: its limits and position at start; the progress bar's maximum at start.
inline constexpr int kRangeMinimum = 1;
inline constexpr int kRangeMaximum = 32767;
inline constexpr int kRangeStart = 255;
inline constexpr int kProgressStartMax = 100;
// What a screen reader is told when a run has filled the output area.
inline constexpr std::string_view kRunEndAnnouncement = "Konvertierung beendet";
// The dots per inch that the table's pixels are.
inline constexpr int kFormDpi = 96;

// The form's controls, in the order of the table.
enum class TFormControl : int {
  pnlOption,
  pnlLeft,
  ScrollBox1,
  imgIn,
  Splitter1,
  pnlRight,
  txtOut,
  btnLoad,
  btnSave,
  btnConvert,
  pbState,
  lblState,
  Bevel1,
  Label1,
  txtSep,
  CheckBox1,
  Button1,
  Bevel2,
  RadioButton1,
  RadioButton2,
  RadioButton3,
  txtNorm,
  UpDown1,
  chkRound,
  chkGray,
};
inline constexpr std::size_t kFormControlCount = 25;

enum class TControlKind {
  GroupBox,   // a frame with a caption
  Panel,      // a borderless container
  ScrollBox,  // a container that scrolls its content
  Picture,
  Splitter,
  TextArea,  // the multi-line output area
  Button,
  Progress,
  Label,
  Bevel,  // a sunken frame drawn behind the controls
  Edit,
  CheckBox,
  RadioButton,
  UpDown,
};

// How a control follows its parent when the parent is resized.
enum class TAlign { None, Bottom, Left, Client };

enum class TFormFont {
  Window,  // the window font
  Bold,    // the window font made bold
  Output,  // the output area's font
};

// The role a screen reader announces; each window maps it to its platform's role.
enum class TAccessibleRole {
  None,  // not presented (drawn decoration)
  Grouping,
  Pane,
  Graphic,
  Separator,
  EditableText,
  PushButton,
  ProgressBar,
  StaticText,
  CheckBox,
  RadioButton,
  SpinButton,
};

struct TControlSpec {
  std::string_view Name;
  TControlKind Kind;
  // The parent; the window itself for the top-level areas.
  TFormControl Parent;
  bool OnWindow;  // the parent is the window itself (Parent then means nothing)
  TAlign Align;
  TRect Rect;                // in the parent's client area at 96 dpi
  std::string_view Caption;  // the caption or text at start; "&" marks the accelerator
  TFormFont Font;
  // The place in the tab order among the controls of the same parent, -1 for none; a radio
  // button is a tab stop only while it is checked.
  int TabIndex;
  bool Enabled;
  bool Checked;
  bool ReadOnly;
  int MaxLength;     // of an edit's text, 0 for none
  char Accelerator;  // the underlined letter, lower case, 0 for none
  std::string_view AccessibleName;
  TAccessibleRole Role;
};

namespace form_table {
using enum TFormControl;
using enum TControlKind;
using enum TAlign;
using enum TFormFont;
using R = TAccessibleRole;
inline constexpr TFormControl kWindow = pnlOption;  // ignored where OnWindow

// clang-format off
inline constexpr std::array<TControlSpec, kFormControlCount> kControls{{
  // Name           Kind        Parent     OnWin  Align   Rect                  Caption
  //   Font   Tab  Enabled Checked ReadOnly MaxLen Accel  AccessibleName  Role
  {"pnlOption",    GroupBox,    kWindow,    true,  Bottom, {0, 313, 501, 183},   " Optionen: ",
     Bold,    0,   true,  false,  false,   0,     0,     "Optionen:",       R::Grouping},
  {"pnlLeft",      Panel,       kWindow,    true,  Left,   {0, 0, 249, 313},     "",
     Window,  1,   true,  false,  false,   0,     0,     "",                R::Pane},
  {"ScrollBox1",   ScrollBox,   pnlLeft,    false, Client, {0, 0, 249, 313},     "",
     Window,  -1,  true,  false,  false,   0,     0,     "",                R::Pane},
  {"imgIn",        Picture,     ScrollBox1, false, None,   {2, 2, 140, 145},     "",
     Window,  -1,  true,  false,  false,   0,     0,     "Bild",            R::Graphic},
  {"Splitter1",    Splitter,    kWindow,    true,  Left,   {249, 0, 18, 313},    "",
     Window,  -1,  true,  false,  false,   0,     0,     "",                R::Separator},
  {"pnlRight",     Panel,       kWindow,    true,  Client, {267, 0, 234, 313},   "",
     Window,  2,   true,  false,  false,   0,     0,     "",                R::Pane},
  {"txtOut",       TextArea,    pnlRight,   false, Client, {0, 0, 234, 313},     "",
     Output,  0,   true,  false,  false,   0,     0,     "Ausgabe",         R::EditableText},
  {"btnLoad",      Button,      pnlOption,  false, None,   {16, 24, 113, 25},    "Bitmap &laden",
     Window,  0,   true,  false,  false,   0,     'l',   "Bitmap laden",    R::PushButton},
  {"btnSave",      Button,      pnlOption,  false, None,   {16, 88, 113, 25},    "Textdatei &speichern",
     Window,  1,   false, false,  false,   0,     's',   "Textdatei speichern", R::PushButton},
  {"btnConvert",   Button,      pnlOption,  false, None,   {16, 56, 113, 25},    "Konvertieren",
     Window,  2,   true,  false,  false,   0,     0,     "Konvertieren",    R::PushButton},
  {"pbState",      Progress,    pnlOption,  false, None,   {16, 160, 473, 17},   "",
     Window,  -1,  true,  false,  false,   0,     0,     "Status:",         R::ProgressBar},
  {"lblState",     Label,       pnlOption,  false, None,   {16, 144, 33, 13},    "Status:",
     Window,  -1,  true,  false,  false,   0,     0,     "Status:",         R::StaticText},
  {"Bevel1",       Bevel,       pnlOption,  false, None,   {152, 24, 161, 97},   "",
     Window,  -1,  true,  false,  false,   0,     0,     "",                R::None},
  {"Label1",       Label,       pnlOption,  false, None,   {168, 32, 65, 13},    "Tennzeichen:",
     Window,  -1,  true,  false,  false,   0,     0,     "Tennzeichen:",    R::StaticText},
  {"txtSep",       Edit,        pnlOption,  false, None,   {168, 48, 129, 21},   "; ",
     Window,  4,   true,  false,  false,   10,    0,     "Tennzeichen:",    R::EditableText},
  // After the range's up-down, which the keyboard reaches in front of it.
  {"CheckBox1",    CheckBox,    pnlOption,  false, None,   {168, 72, 97, 17},    "Tab",
     Window,  10,  true,  false,  false,   0,     0,     "Tab",             R::CheckBox},
  {"Button1",      Button,      pnlOption,  false, None,   {168, 96, 129, 17},   "Schrift",
     Window,  13,  true,  false,  false,   0,     0,     "Schrift",         R::PushButton},
  {"Bevel2",       Bevel,       pnlOption,  false, None,   {320, 24, 169, 97},   "",
     Window,  -1,  true,  false,  false,   0,     0,     "",                R::None},
  {"RadioButton1", RadioButton, pnlOption,  false, None,   {328, 40, 105, 17},   "Win RGB",
     Window,  6,   true,  false,  false,   0,     0,     "Win RGB",         R::RadioButton},
  {"RadioButton2", RadioButton, pnlOption,  false, None,   {328, 56, 121, 17},   "HTML Hexadezimal",
     Window,  7,   true,  false,  false,   0,     0,     "HTML Hexadezimal", R::RadioButton},
  // Ends where txtNorm begins: a wider button would paint over the range's first digit.
  {"RadioButton3", RadioButton, pnlOption,  false, None,   {328, 72, 88, 17},    "Normiert auf :",
     Window,  8,   true,  true,   false,   0,     0,     "Normiert auf :",  R::RadioButton},
  {"txtNorm",      Edit,        pnlOption,  false, None,   {416, 72, 49, 21},    "255",
     Window,  -1,  false, false,  true,    0,     0,     "Normiert auf :",  R::EditableText},
  // Reached by Tab right after the number forms, stepped by Up and Down.
  {"UpDown1",      UpDown,      pnlOption,  false, None,   {464, 72, 13, 21},    "",
     Window,  9,   true,  false,  false,   0,     0,     "Normiert auf :",  R::SpinButton},
  {"chkRound",     CheckBox,    pnlOption,  false, None,   {416, 96, 65, 17},    "Runden",
     Window,  12,  true,  true,   false,   0,     0,     "Runden",          R::CheckBox},
  {"chkGray",      CheckBox,    pnlOption,  false, None,   {152, 128, 305, 17},
     "Bilddatei vor der Konvertierung in Graustufen umwandeln",
     Window,  5,   true,  false,  false,   0,     0,
     "Bilddatei vor der Konvertierung in Graustufen umwandeln", R::CheckBox},
}};
// clang-format on
}  // namespace form_table

inline constexpr const std::array<TControlSpec, kFormControlCount>& kFormControls =
    form_table::kControls;

constexpr const TControlSpec& Spec(TFormControl control) noexcept {
  return kFormControls[static_cast<std::size_t>(control)];
}

// The table's entry of that name, or nullptr.
constexpr const TControlSpec* FindSpec(std::string_view name) noexcept {
  for (const TControlSpec& spec : kFormControls)
    if (spec.Name == name) return &spec;
  return nullptr;
}

// The controls of one parent (the window itself: `onWindow`) in their tab order, the count in
// `count`; controls that take no focus by Tab are left out.
struct TTabOrder {
  std::array<TFormControl, kFormControlCount> Controls{};
  std::size_t Count = 0;
};
constexpr TTabOrder TabOrderOf(TFormControl parent, bool onWindow) noexcept {
  TTabOrder order;
  for (std::size_t i = 0; i < kFormControlCount; ++i) {
    const TControlSpec& spec = kFormControls[i];
    if (spec.TabIndex < 0 || spec.OnWindow != onWindow || (!onWindow && spec.Parent != parent))
      continue;
    order.Controls[order.Count++] = static_cast<TFormControl>(i);
  }
  std::sort(order.Controls.begin(),
            order.Controls.begin() + static_cast<std::ptrdiff_t>(order.Count),
            [](TFormControl a, TFormControl b) { return Spec(a).TabIndex < Spec(b).TabIndex; });
  return order;
}

// A length of the table at `dpi` dots per inch, rounded to the nearest pixel.
constexpr int Scaled(int length, int dpi) noexcept {
  const long long product = static_cast<long long>(length) * dpi;
  const long long half = kFormDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kFormDpi
                                       : -((-product + half) / kFormDpi));
}
// A rectangle of the table at `dpi`: each of its figures scaled on its own.
constexpr TRect Scaled(const TRect& rect, int dpi) noexcept {
  return {Scaled(rect.Left, dpi), Scaled(rect.Top, dpi), Scaled(rect.Width, dpi),
          Scaled(rect.Height, dpi)};
}
// A length on a screen of `dpi` back in the table's pixels.
constexpr int Unscaled(int length, int dpi) noexcept {
  if (dpi <= 0) return length;
  const long long product = static_cast<long long>(length) * kFormDpi;
  return static_cast<int>(product >= 0 ? (product + dpi / 2) / dpi : -((-product + dpi / 2) / dpi));
}

// Where the aligned areas stand in a client area of `client` pixels, the picture area
// `leftWidth` wide, on a screen of `dpi`: the option box keeps its height along the bottom, the
// picture area keeps its width, the output area takes whatever is left. The fills are their
// parents' client areas.
struct TAreaLayout {
  TRect pnlOption, pnlLeft, Splitter1, pnlRight, ScrollBox1, txtOut;
};
constexpr TAreaLayout ArrangeControls(TSize client, int leftWidth, int dpi) noexcept {
  const int option = Scaled(kOptionHeight, dpi);
  const int splitter = Scaled(kSplitterWidth, dpi);
  const int upper = std::max(0, client.Height - option);
  const int right = std::max(0, client.Width - leftWidth - splitter);
  TAreaLayout layout;
  layout.pnlOption = {0, client.Height - option, client.Width, option};
  layout.pnlLeft = {0, 0, leftWidth, upper};
  layout.Splitter1 = {leftWidth, 0, splitter, upper};
  layout.pnlRight = {leftWidth + splitter, 0, right, upper};
  layout.ScrollBox1 = {0, 0, leftWidth, upper};
  layout.txtOut = {0, 0, right, upper};
  return layout;
}

// The widths a splitter drag may give the resized control, fixed at the press: at least the
// minimum, at most the client width less the minimum for the other side and the widths of all
// aligned controls (the resized one and the splitter), plus the resized control's own width.
struct TSplitterLimits {
  int Minimum = 0;
  int Maximum = 0;
  constexpr int Clamp(int width) const noexcept {
    return std::clamp(width, Minimum, std::max(Minimum, Maximum));
  }
};
constexpr TSplitterLimits SplitterLimits(int clientWidth, int alignedWidths, int resizedWidth,
                                         int dpi) noexcept {
  const int minimum = Scaled(kSplitterMinimum, dpi);
  return {minimum, clientWidth - minimum - alignedWidths + resizedWidth};
}

// The application's name where the system shows one apart from the caption: the executable's
// file name after the last separator (the slash; on Windows also the backslash and the drive's
// colon), cut before its first dot. The caller turns every character after the first to lower
// case with its platform's rule. Returns the part of `path` that is the name.
template <typename Char>
constexpr std::basic_string_view<Char> ApplicationTitleName(std::basic_string_view<Char> path,
                                                            bool windowsSeparators) noexcept {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Char c = path[i];
    if (c == Char('/') || (windowsSeparators && (c == Char('\\') || c == Char(':')))) start = i + 1;
  }
  std::basic_string_view<Char> name = path.substr(start);
  if (const std::size_t dot = name.find(Char('.')); dot != name.npos) name = name.substr(0, dot);
  return name;
}

}  // namespace karvelin
