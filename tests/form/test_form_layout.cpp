// The window's table against the form's own figures, written out here by hand, and the layout
// rules beside it: resizing, the splitter's limits, the title, the scaling to a screen's dpi.

#include "form_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace karvelin {
namespace {

struct TExpected {
  const char* Name;
  const char* Parent;  // "" for the window
  TRect Rect;
  const char* Caption;
  int Tab;
  bool Enabled;
  bool Checked;
  const char* AccessibleName;
};

// The form's figures. Two departures, both deliberate: RadioButton3 is 88 wide (ending where
// txtNorm begins) instead of 97, and UpDown1 is a tab stop after the radio buttons, so that
// CheckBox1 moves from 9 to 10.
const TExpected kForm[] = {
    {"pnlOption", "", {0, 313, 501, 183}, " Optionen: ", 0, true, false, "Optionen:"},
    {"pnlLeft", "", {0, 0, 249, 313}, "", 1, true, false, ""},
    {"ScrollBox1", "pnlLeft", {0, 0, 249, 313}, "", -1, true, false, ""},
    {"imgIn", "ScrollBox1", {2, 2, 140, 145}, "", -1, true, false, "Bild"},
    {"Splitter1", "", {249, 0, 18, 313}, "", -1, true, false, ""},
    {"pnlRight", "", {267, 0, 234, 313}, "", 2, true, false, ""},
    {"txtOut", "pnlRight", {0, 0, 234, 313}, "", 0, true, false, "Ausgabe"},
    {"btnLoad", "pnlOption", {16, 24, 113, 25}, "Bitmap &laden", 0, true, false, "Bitmap laden"},
    {"btnSave",
     "pnlOption",
     {16, 88, 113, 25},
     "Textdatei &speichern",
     1,
     false,
     false,
     "Textdatei speichern"},
    {"btnConvert", "pnlOption", {16, 56, 113, 25}, "Konvertieren", 2, true, false, "Konvertieren"},
    {"pbState", "pnlOption", {16, 160, 473, 17}, "", -1, true, false, "Status:"},
    {"lblState", "pnlOption", {16, 144, 33, 13}, "Status:", -1, true, false, "Status:"},
    {"Bevel1", "pnlOption", {152, 24, 161, 97}, "", -1, true, false, ""},
    {"Label1", "pnlOption", {168, 32, 65, 13}, "Tennzeichen:", -1, true, false, "Tennzeichen:"},
    {"txtSep", "pnlOption", {168, 48, 129, 21}, "; ", 4, true, false, "Tennzeichen:"},
    {"CheckBox1", "pnlOption", {168, 72, 97, 17}, "Tab", 10, true, false, "Tab"},
    {"Button1", "pnlOption", {168, 96, 129, 17}, "Schrift", 13, true, false, "Schrift"},
    {"Bevel2", "pnlOption", {320, 24, 169, 97}, "", -1, true, false, ""},
    {"RadioButton1", "pnlOption", {328, 40, 105, 17}, "Win RGB", 6, true, false, "Win RGB"},
    {"RadioButton2",
     "pnlOption",
     {328, 56, 121, 17},
     "HTML Hexadezimal",
     7,
     true,
     false,
     "HTML Hexadezimal"},
    {"RadioButton3",
     "pnlOption",
     {328, 72, 88, 17},
     "Normiert auf :",
     8,
     true,
     true,
     "Normiert auf :"},
    {"txtNorm", "pnlOption", {416, 72, 49, 21}, "255", -1, false, false, "Normiert auf :"},
    {"UpDown1", "pnlOption", {464, 72, 13, 21}, "", 9, true, false, "Normiert auf :"},
    {"chkRound", "pnlOption", {416, 96, 65, 17}, "Runden", 12, true, true, "Runden"},
    {"chkGray",
     "pnlOption",
     {152, 128, 305, 17},
     "Bilddatei vor der Konvertierung in Graustufen umwandeln",
     5,
     true,
     false,
     "Bilddatei vor der Konvertierung in Graustufen umwandeln"},
};

TEST(FormLayout, EveryControlAsTheFormHasIt) {
  ASSERT_EQ(std::size(kForm), kFormControls.size());
  std::set<std::string_view> names;
  for (const TExpected& e : kForm) {
    SCOPED_TRACE(e.Name);
    const TControlSpec* spec = FindSpec(e.Name);
    ASSERT_NE(spec, nullptr);
    names.insert(spec->Name);
    EXPECT_EQ(spec->OnWindow ? std::string_view() : Spec(spec->Parent).Name, e.Parent);
    EXPECT_EQ(spec->Rect, e.Rect);
    EXPECT_EQ(spec->Caption, e.Caption);
    EXPECT_EQ(spec->TabIndex, e.Tab);
    EXPECT_EQ(spec->Enabled, e.Enabled);
    EXPECT_EQ(spec->Checked, e.Checked);
    EXPECT_EQ(spec->AccessibleName, e.AccessibleName);
  }
  EXPECT_EQ(names.size(), kFormControls.size());
  // The enumeration and the table agree.
  EXPECT_EQ(Spec(TFormControl::chkGray).Name, "chkGray");
  EXPECT_EQ(Spec(TFormControl::UpDown1).Name, "UpDown1");
}

TEST(FormLayout, SettingsBesideThePlaces) {
  EXPECT_EQ(Spec(TFormControl::txtSep).MaxLength, 10);
  EXPECT_TRUE(Spec(TFormControl::txtNorm).ReadOnly);
  EXPECT_EQ(Spec(TFormControl::btnLoad).Accelerator, 'l');
  EXPECT_EQ(Spec(TFormControl::btnSave).Accelerator, 's');
  int accelerators = 0;
  for (const TControlSpec& spec : kFormControls) accelerators += spec.Accelerator != 0;
  EXPECT_EQ(accelerators, 2);
  // Only the option box's caption is bold; the output area has a font of its own.
  for (const TControlSpec& spec : kFormControls) {
    SCOPED_TRACE(spec.Name);
    const TFormFont expected = spec.Name == "pnlOption" ? TFormFont::Bold
                               : spec.Name == "txtOut"  ? TFormFont::Output
                                                        : TFormFont::Window;
    EXPECT_EQ(spec.Font, expected);
  }
  EXPECT_EQ(kFormCaption, "Karvelin");
  EXPECT_EQ(kClientSize, (TSize{501, 496}));
  EXPECT_EQ(kWindowFontHeight, 11);
  EXPECT_EQ(kOutputFontHeight, 9);
  EXPECT_EQ(kRangeMinimum, 1);
  EXPECT_EQ(kRangeMaximum, 32767);
  EXPECT_EQ(kRangeStart, 255);
}

// Tab within the option box: the buttons, txtSep, chkGray, the radio buttons, the up-down,
// CheckBox1, chkRound, Button1; on the window the option box, then the two areas.
TEST(FormLayout, TabOrder) {
  const auto names = [](const TTabOrder& order) {
    std::vector<std::string_view> result;
    for (std::size_t i = 0; i < order.Count; ++i) result.push_back(Spec(order.Controls[i]).Name);
    return result;
  };
  EXPECT_EQ(names(TabOrderOf(TFormControl::pnlOption, false)),
            (std::vector<std::string_view>{"btnLoad", "btnSave", "btnConvert", "txtSep", "chkGray",
                                           "RadioButton1", "RadioButton2", "RadioButton3",
                                           "UpDown1", "CheckBox1", "chkRound", "Button1"}));
  EXPECT_EQ(names(TabOrderOf(TFormControl::pnlOption, true)),
            (std::vector<std::string_view>{"pnlOption", "pnlLeft", "pnlRight"}));
  EXPECT_EQ(names(TabOrderOf(TFormControl::pnlRight, false)),
            (std::vector<std::string_view>{"txtOut"}));
}

TEST(FormLayout, AreasFollowTheClientArea) {
  struct {
    TSize Client;
    int Left;
    int Dpi;
    TRect Option, LeftArea, Splitter, Right;
  } const cases[] = {
      {{501, 496},
       249,
       96,
       {0, 313, 501, 183},
       {0, 0, 249, 313},
       {249, 0, 18, 313},
       {267, 0, 234, 313}},
      {{601, 596},
       249,
       96,
       {0, 413, 601, 183},
       {0, 0, 249, 413},
       {249, 0, 18, 413},
       {267, 0, 334, 413}},
      // Smaller than the option box and the picture area: the upper areas and the output area
      // shrink to nothing, nothing goes negative.
      {{200, 100}, 249, 96, {0, -83, 200, 183}, {0, 0, 249, 0}, {249, 0, 18, 0}, {267, 0, 0, 0}},
      // At 144 dpi the option box is 275 high (274.5 rounded), the splitter 27 wide.
      {{752, 744},
       374,
       144,
       {0, 469, 752, 275},
       {0, 0, 374, 469},
       {374, 0, 27, 469},
       {401, 0, 351, 469}},
  };
  for (const auto& c : cases) {
    const TAreaLayout layout = ArrangeControls(c.Client, c.Left, c.Dpi);
    EXPECT_EQ(layout.pnlOption, c.Option);
    EXPECT_EQ(layout.pnlLeft, c.LeftArea);
    EXPECT_EQ(layout.Splitter1, c.Splitter);
    EXPECT_EQ(layout.pnlRight, c.Right);
    EXPECT_EQ(layout.ScrollBox1, (TRect{0, 0, c.LeftArea.Width, c.LeftArea.Height}));
    EXPECT_EQ(layout.txtOut, (TRect{0, 0, c.Right.Width, c.Right.Height}));
  }
}

TEST(FormLayout, SplitterLimits) {
  // At design size: 30 to the client width less 48.
  const TSplitterLimits limits = SplitterLimits(501, 249 + 18, 249, 96);
  EXPECT_EQ(limits.Minimum, 30);
  EXPECT_EQ(limits.Maximum, 453);
  EXPECT_EQ(limits.Clamp(-5), 30);
  EXPECT_EQ(limits.Clamp(200), 200);
  EXPECT_EQ(limits.Clamp(900), 453);
  // A window narrower than both minimums: the minimum wins.
  EXPECT_EQ(SplitterLimits(40, 30 + 18, 30, 96).Clamp(35), 30);
  // At 144 dpi the minimum is 45.
  EXPECT_EQ(SplitterLimits(752, 374 + 27, 374, 144).Maximum, 752 - 45 - 27);
}

TEST(FormLayout, Scaling) {
  EXPECT_EQ(Scaled(TRect{16, 24, 113, 25}, 96), (TRect{16, 24, 113, 25}));
  EXPECT_EQ(Scaled(TRect{16, 24, 113, 25}, 144), (TRect{24, 36, 170, 38}));
  EXPECT_EQ(Scaled(TRect{328, 72, 88, 17}, 120), (TRect{410, 90, 110, 21}));
  EXPECT_EQ(Scaled(501, 144), 752);
  EXPECT_EQ(Scaled(11, 192), 22);
  EXPECT_EQ(Unscaled(752, 144), 501);
  EXPECT_EQ(Unscaled(14, 120), 11);
  EXPECT_EQ(Unscaled(9, 96), 9);
}

TEST(FormLayout, ApplicationTitleName) {
  using namespace std::literals;
  EXPECT_EQ(ApplicationTitleName(u"/usr/bin/karvelin"sv, false), u"karvelin"sv);
  EXPECT_EQ(ApplicationTitleName(u"C:\\Programme\\KARVELIN.EXE"sv, true), u"KARVELIN"sv);
  EXPECT_EQ(ApplicationTitleName(u"C:\\dir\\my.tool.exe"sv, false), u"C:\\dir\\my"sv);
  EXPECT_EQ(ApplicationTitleName(u"D:karvelin.exe"sv, true), u"karvelin"sv);
  EXPECT_EQ(ApplicationTitleName(u"/a.b/run"sv, false), u"run"sv);
  EXPECT_EQ(ApplicationTitleName(u""sv, true), u""sv);
}

}  // namespace
}  // namespace karvelin
