// The main form's rules against fake controls: every state of the window's tables, from start-up
// through loading, converting and saving to leaving the output area, the options a run takes,
// the arrows at their ends, the font choice, and the error box and placement formulas.

#include <gtest/gtest.h>

#include "font_spec.h"
#include "form_fakes.h"
#include "geometry.h"
#include "messages.h"
#include "native_path.h"
#include "support/bmp_builder.h"

using namespace karvelin;
using namespace karvelin::test;

namespace {

// Two pixels, black and white, in one row.
std::vector<std::uint8_t> BlackWhite() {
  TBmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.Pixels = {0x000000, 0xFFFFFF};
  return BuildBmp(layout);
}

TEST(MainForm, StartUp) {
  TFormRig rig;
  rig.Form.FormCreate();
  EXPECT_TRUE(rig.CheckBox1.Value);
  EXPECT_EQ(rig.txtSep.Value, "\t");
  EXPECT_FALSE(rig.txtSep.On);
  EXPECT_FALSE(rig.btnSave.On);
  EXPECT_TRUE(rig.btnConvert.On);
  EXPECT_EQ(rig.Form.OpenDialog1.FileName, "");
  EXPECT_EQ(rig.Form.SaveDialog1.FileName, "");
  const TConvertOptions options = rig.Form.ConvertOptions();
  EXPECT_EQ(options.Separator, "\t");
  EXPECT_EQ(options.Form, pfNormalized);
  EXPECT_EQ(options.Range, 255);
  EXPECT_TRUE(options.RoundValues);
  EXPECT_FALSE(options.GrayFirst);
}

// The box replaces the text both ways: typed text goes when it is checked, and unchecking always
// brings "; " back.
TEST(MainForm, TabBox) {
  TFormRig rig;
  rig.Form.FormCreate();
  struct TStep {
    bool Check;
    const char* Typed;  // typed into txtSep before the click, when enabled
    const char* Text;
    bool Enabled;
  };
  const TStep steps[] = {
      {false, nullptr, "; ", true},
      {true, "abc", "\t", false},
      {false, nullptr, "; ", true},
      {false, "", "", true},  // emptied by the user, stays empty: an empty separator
  };
  for (const TStep& step : steps) {
    if (step.Typed) rig.txtSep.Value = step.Typed;
    if (rig.CheckBox1.Value != step.Check) {
      rig.CheckBox1.Value = step.Check;
      rig.Form.CheckBox1Click();
    }
    EXPECT_EQ(rig.txtSep.Value, step.Text);
    EXPECT_EQ(rig.txtSep.On, step.Enabled);
    EXPECT_EQ(rig.Form.ConvertOptions().Separator, step.Check ? "\t" : step.Text);
  }
}

TEST(MainForm, ArrowsAtTheirEnds) {
  struct TCase {
    int Start;
    int Delta;
    const char* Shown;  // txtNorm afterwards
  } const cases[] = {
      {255, +1, "256"}, {255, -1, "254"},     {32767, +1, "32767"},
      {1, -1, "1"},     {32766, +1, "32767"}, {2, -1, "1"},
  };
  for (const TCase& c : cases) {
    TFormRig rig;
    rig.UpDown1.Value = c.Start;
    rig.txtNorm.Value = std::to_string(c.Start);
    if (rig.UpDown1.Step(c.Delta)) rig.Form.UpDown1Click();
    EXPECT_EQ(rig.txtNorm.Value, c.Shown) << c.Start << " " << c.Delta;
    EXPECT_EQ(rig.Form.ConvertOptions().Range, std::stoi(c.Shown));
  }
}

TEST(MainForm, OptionsFromTheControls) {
  struct TCase {
    int Radio;  // 1, 2, 3
    bool Round;
    bool Gray;
    bool Tab;
    std::string Sep;  // txtSep's UTF-8 text when Tab is off
    TPixelForm Form;
    std::string Separator;  // Windows-1252
  } const cases[] = {
      {1, true, false, true, "", pfWinRGB, "\t"},
      {2, false, true, true, "", pfHtmlHex, "\t"},
      {3, false, false, false, "; ", pfNormalized, "; "},
      {3, true, true, false, "", pfNormalized, ""},
      {1, true, false, false, "\xE2\x82\xAC|", pfWinRGB, "\x80|"},  // the euro sign in 1252
  };
  for (const TCase& c : cases) {
    TFormRig rig;
    rig.Form.FormCreate();
    (c.Radio == 1   ? rig.RadioButton1
     : c.Radio == 2 ? rig.RadioButton2
                    : rig.RadioButton3)
        .SetChecked(true);
    rig.chkRound.Value = c.Round;
    rig.chkGray.Value = c.Gray;
    rig.CheckBox1.Value = c.Tab;
    rig.Form.CheckBox1Click();
    if (!c.Tab) rig.txtSep.Value = c.Sep;
    rig.UpDown1.Value = 1000;
    const TConvertOptions options = rig.Form.ConvertOptions();
    EXPECT_EQ(options.Form, c.Form);
    EXPECT_EQ(options.RoundValues, c.Round);
    EXPECT_EQ(options.GrayFirst, c.Gray);
    EXPECT_EQ(options.Separator, c.Separator);
    EXPECT_EQ(options.Range, 1000);
    // No option enables or disables another.
    EXPECT_TRUE(rig.chkRound.On);
    EXPECT_TRUE(rig.UpDown1.On);
  }
}

// --- Loading --------------------------------------------------------------------------------

TEST(MainForm, Loading) {
  TTempDir dir;
  const std::string good = dir.Write("good.bmp", BlackWhite());
  const std::string empty = dir.Write("empty.bmp", {});
  const std::string bad = dir.Write("bad.bmp", {'X', 'Y', 'Z'});
  const std::string unknown = dir.Write("picture.png", BlackWhite());
  const std::string gone = dir.Path("gone.bmp");
  struct TCase {
    const char* Name;
    TAnswer Answer;
    bool StartFailed;  // a failed load came before: no picture, "Konvertieren" off
    bool Graphic;      // the picture holds a graphic afterwards
    bool ConvertOn;
    int Beeps;
    std::string Remembered;
  } const cases[] = {
      {"cancelled", kCancelled, false, true, true, 0, ""},
      {"cancelled after a failure", kCancelled, true, false, false, 0, ""},
      {"dialog cannot open", kDialogFails, false, true, true, 0, ""},
      {"succeeded", Chosen(good), false, true, true, 0, good},
      {"succeeded after a failure", Chosen(good), true, true, true, 0, good},
      {"0 x 0 picture", Chosen(empty), false, true, true, 0, empty},
      {"wrong first bytes", Chosen(bad), false, false, false, 1, bad},
      {"unknown extension", Chosen(unknown), false, false, false, 1, unknown},
      {"file gone", Chosen(gone), false, false, false, 1, gone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormRig rig;
    rig.Form.FormCreate();
    rig.imgIn.Graphic.LoadFromFile(NativePath(good));  // stands in for the sample
    rig.txtOut.Model.SetText(u"kept");
    rig.btnSave.On = true;
    if (c.StartFailed) {
      rig.Platform.OpenAnswers = {Chosen(bad)};
      rig.Form.btnLoadClick();
      rig.Platform.Beeps = 0;
      rig.Form.OpenDialog1.FileName.clear();
    }
    const int changesBefore = rig.imgIn.PictureChanges;
    rig.Platform.OpenAnswers = {c.Answer};
    rig.Form.btnLoadClick();
    EXPECT_EQ(!rig.imgIn.Graphic.Empty(), c.Graphic);
    EXPECT_EQ(rig.btnConvert.On, c.ConvertOn);
    EXPECT_EQ(rig.Platform.Beeps, c.Beeps);
    EXPECT_EQ(rig.Form.OpenDialog1.FileName, c.Remembered);
    EXPECT_EQ(rig.imgIn.PictureChanges - changesBefore, c.Answer.Kind == TAnswer::Name ? 1 : 0);
    // Loading touches neither the output area nor the save button; nothing is shown.
    EXPECT_EQ(rig.Output(), "kept");
    EXPECT_TRUE(rig.btnSave.On);
    EXPECT_TRUE(rig.Platform.Errors.empty());
  }
}

TEST(MainForm, TheOpenDialogOffersTheLastName) {
  TTempDir dir;
  const std::string bad = dir.Write("bad.bmp", {'X'});
  TFormRig rig;
  rig.Platform.OpenAnswers = {Chosen(bad), kCancelled, kCancelled};
  rig.Form.btnLoadClick();
  rig.Form.btnLoadClick();
  rig.Form.btnLoadClick();
  EXPECT_EQ(rig.Platform.OpenOffered, (std::vector<std::string>{"", bad, bad}));
}

// --- Converting -----------------------------------------------------------------------------

TEST(MainForm, Converting) {
  TTempDir dir;
  const std::string file = dir.Write("bw.bmp", BlackWhite());
  const std::string empty = dir.Write("empty.bmp", {});
  struct TCase {
    const char* Name;
    bool Icon;                // the picture is an icon: no pixels
    const std::string* File;  // else loaded from this file
    bool Gray;
    std::size_t Capacity;
    std::string Output;  // the area's text afterwards
    std::string Status;
    bool SaveOn;        // btnSave afterwards; it is off before
    std::string Error;  // the error box's text, empty for none
  } const cases[] = {
      {"succeeded", false, &file, false, TTextLines::kDefaultCapacity, "0\t255\t\r\n",
       "Status:", true, ""},
      {"succeeded with the grey pass", false, &file, true, TTextLines::kDefaultCapacity,
       "0\t255\t\r\n", "Status:", true, ""},
      {"0 x 0 picture", false, &empty, false, TTextLines::kDefaultCapacity, "", "Status:", false,
       ""},
      {"fails in the grey pass", true, nullptr, true, TTextLines::kDefaultCapacity, "old\r\n",
       std::string(kStatusGray), false, std::string(kMsgNotABitmap) + "."},
      {"fails in the matrix pass", true, nullptr, false, TTextLines::kDefaultCapacity, "",
       std::string(kStatusMatrix), false, std::string(kMsgNotABitmap) + "."},
      {"the area is full", false, &file, false, 5, "0\t255", std::string(kStatusMatrix), false,
       std::string(kMsgLineInsertFailed) + "."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormRig rig(c.Capacity);
    rig.Form.FormCreate();
    if (c.Icon)
      rig.imgIn.Graphic.Assign(std::make_unique<TIcon>());
    else
      rig.imgIn.Graphic.LoadFromFile(NativePath(*c.File));
    rig.txtOut.Model.SetText(u"old\n");
    rig.chkGray.Value = c.Gray;
    rig.Click<&TMainForm::btnConvertClick>();

    EXPECT_EQ(rig.Output(), c.Output);
    EXPECT_EQ(rig.lblState.Caption, c.Status);
    EXPECT_EQ(rig.btnSave.On, c.SaveOn);
    if (c.Error.empty()) {
      EXPECT_TRUE(rig.Platform.Errors.empty());
    } else {
      ASSERT_EQ(rig.Platform.Errors.size(), 1u);
      EXPECT_EQ(rig.Platform.Errors[0].first, "Karvelin");
      EXPECT_EQ(rig.Platform.Errors[0].second, c.Error);
    }
    // The busy cursor comes and goes once, also when the run fails; the lines reach the area
    // whole, and the picture shows its grey pixels.
    EXPECT_EQ(rig.Platform.Cursor, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rig.txtOut.InRun);
    EXPECT_EQ(rig.txtOut.Runs, 1);
    EXPECT_EQ(rig.imgIn.PixelChanges, c.Gray ? 1 : 0);
  }
}

// A run replaces typed text once it reaches its matrix pass, and a second run gives the same.
TEST(MainForm, ConvertingTwice) {
  TTempDir dir;
  TFormRig rig;
  rig.Form.FormCreate();
  rig.Platform.OpenAnswers = {Chosen(dir.Write("bw.bmp", BlackWhite()))};
  rig.Form.btnLoadClick();
  rig.RadioButton1.SetChecked(true);
  rig.Click<&TMainForm::btnConvertClick>();
  rig.txtOut.Model.SetCaret(0);
  rig.txtOut.Model.Type(u"typed");
  rig.Click<&TMainForm::btnConvertClick>();
  EXPECT_EQ(rig.Output(), "0\t16777215\t\r\n");
  EXPECT_EQ(rig.pbState.Max, 0);
  EXPECT_EQ(rig.pbState.Position, 0);
}

// --- Saving, leaving the area, the font -----------------------------------------------------

TEST(MainForm, Saving) {
  struct TCase {
    const char* Name;
    TAnswer Answer;
    bool WriteFails;
    bool Written;
    int Beeps;
    bool Remembered;
  } const cases[] = {
      {"cancelled", kCancelled, false, false, 0, false},
      {"dialog cannot open", kDialogFails, false, false, 1, false},
      {"succeeded", Chosen("out.txt"), false, true, 0, true},
      {"cannot be written", Chosen("out.txt"), true, false, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormRig rig;
    rig.txtOut.Model.SetText(u"1\t2\n\u00E4\n");  // edited by hand: no-break of its own
    rig.btnSave.On = true;
    rig.Platform.SaveAnswers = {c.Answer};
    rig.Platform.WriteFails = c.WriteFails;
    rig.Form.btnSaveClick();
    EXPECT_EQ(rig.Platform.Files.count("out.txt"), c.Written ? 1u : 0u);
    if (c.Written) {
      EXPECT_EQ(rig.Platform.Files["out.txt"], "1\t2\r\n\xE4\r\n");
    }
    EXPECT_EQ(rig.Platform.Beeps, c.Beeps);
    EXPECT_EQ(rig.Form.SaveDialog1.FileName, c.Remembered ? "out.txt" : "");
    // Saving changes nothing in the window.
    EXPECT_TRUE(rig.btnSave.On);
    EXPECT_EQ(rig.txtOut.Model.Text().ToString(), u"1\t2\n\u00E4\n");
    EXPECT_TRUE(rig.Platform.Errors.empty());
  }
}

// An area emptied by hand still saves through the accelerator (the button still enabled): zero
// bytes.
TEST(MainForm, SavingAnEmptiedArea) {
  TFormRig rig;
  rig.btnSave.On = true;
  rig.Platform.SaveAnswers = {Chosen("a.txt"), Chosen("b.txt")};
  rig.Form.btnSaveClick();
  EXPECT_EQ(rig.Platform.Files.at("a.txt"), "");
  rig.Form.btnSaveClick();
  EXPECT_EQ(rig.Platform.SaveOffered, (std::vector<std::string>{"", "a.txt"}));
}

TEST(MainForm, LeavingTheArea) {
  struct TCase {
    const char16_t* Text;
    bool SaveOn;
  } const cases[] = {{u"", false}, {u"\n", true}, {u"x", true}};
  for (const TCase& c : cases) {
    for (const bool before : {false, true}) {
      TFormRig rig;
      rig.btnSave.On = before;
      rig.txtOut.Model.SetText(c.Text);
      rig.Form.txtOutExit();
      EXPECT_EQ(rig.btnSave.On, c.SaveOn);
    }
  }
}

TEST(MainForm, ChoosingTheFont) {
  const TFontSpec current{"Small Fonts", 9, 400, false, false, false, 0x000000, 0};
  const TFontSpec chosen{"Liberation Serif", 14, 600, true, true, true, 0x0000FF, 2};
  struct TCase {
    const char* Name;
    std::optional<TFontChoice> Answer;
    bool Fails;
    TFontSpec After;
    int Beeps;
  } const cases[] = {
      {"cancelled", std::nullopt, false, current, 0},
      {"dialog fails", std::nullopt, true, current, 1},
      {"colour and script untouched", TFontChoice{chosen, false, false}, false,
       TFontSpec{"Liberation Serif", 14, 700, true, true, true, 0x000000, 0}, 0},
      {"colour and script changed", TFontChoice{chosen, true, true}, false,
       TFontSpec{"Liberation Serif", 14, 700, true, true, true, 0x0000FF, 2}, 0},
      {"a weight of 400 is regular", TFontChoice{{"A", 9, 400, false, false, false, 0, 0}}, false,
       TFontSpec{"A", 9, 400, false, false, false, 0, 0}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormRig rig;
    rig.txtOut.FontNow = current;
    rig.Platform.FontAnswer = c.Answer;
    rig.Platform.FontDialogFails = c.Fails;
    rig.Form.Button1Click();
    ASSERT_EQ(rig.Platform.FontOffered.size(), 1u);
    EXPECT_EQ(rig.Platform.FontOffered[0], current);
    EXPECT_EQ(rig.txtOut.FontNow, c.After);
    EXPECT_EQ(rig.Platform.Beeps, c.Beeps);
  }
}

// --- Free rules -----------------------------------------------------------------------------

TEST(MainForm, ErrorBoxText) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Fehler", "Fehler."},
      {"Ende.", "Ende."},
      {"Komma,", "Komma,"},     // ',' comes before '.'
      {"Pfad/", "Pfad/."},      // '/' comes after it
      {"Größe ä", "Größe ä."},  // beyond ASCII
      {"(1)", "(1)"},           // ')' comes before '.'
      {"Frage?", "Frage?."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST(MainForm, ErrorBoxSwitchesTheBusyCursorOff) {
  TFormRig rig;
  rig.Form.SetBusyCursor(true);
  rig.Form.RunGuarded([] { throw std::runtime_error(""); });
  EXPECT_EQ(rig.Platform.Cursor, (std::vector<bool>{true, false}));
  ASSERT_EQ(rig.Platform.Errors.size(), 1u);
  EXPECT_EQ(rig.Platform.Errors[0].second, "");
}

TEST(Placement, WindowAndDialogs) {
  EXPECT_EQ(WindowPosition({0, 0, 1024, 768}, {509, 520}), (TPoint{257, 124}));
  EXPECT_EQ(WindowPosition({0, 0, 400, 300}, {509, 520}), (TPoint{0, 0}));
  EXPECT_EQ(WindowPosition({1920, 0, 1280, 1024}, {509, 520}), (TPoint{2305, 252}));
  // Left from the whole screen, top from the free height, both truncated toward zero.
  EXPECT_EQ(DialogPosition({0, 0, 1024, 768}, {0, 0, 1024, 728}, {401, 300}), (TPoint{311, 142}));
  EXPECT_EQ(DialogPosition({0, 0, 1024, 768}, {0, 40, 1024, 728}, {400, 300}), (TPoint{312, 182}));
  EXPECT_EQ(DialogPosition({0, 0, 300, 200}, {0, 0, 300, 200}, {401, 301}), (TPoint{-50, -33}));
}

TEST(FontSpec, OutputTextColourKeepsItsContrast) {
  const std::pair<TColor, TColor> cases[] = {
      {0x000000, 0x000000},  // black: 12.6:1
      {0xFFFFFF, 0x000000},  // white on the grey: 1.7:1
      {0xEFEFEF, 0x000000},  // Fusion's dark window text
      {0x800000, 0x800000},  // navy blue (BGR): 6.0:1
      {0x595959, 0x000000},  // dark grey: 3.9:1
      {0x404040, 0x404040},  // darker grey: 5.5:1
  };
  for (const auto& [windowText, used] : cases) EXPECT_EQ(OutputTextColor(windowText), used);
}

TEST(MainForm, LongestMatrixLength) {
  TConvertOptions options;
  options.Form = pfWinRGB;  // 8 digits at most
  options.Separator = "; ";
  // A line break per row, also for rows without values.
  EXPECT_EQ(LongestMatrixLength(0, 5, options), 5u);
  // Saturates instead of wrapping round.
  options.Separator = std::string(10, ';');
  EXPECT_EQ(LongestMatrixLength(INT32_MAX, INT32_MAX, options), SIZE_MAX);
  EXPECT_EQ(LongestMatrixLength(-1, -1, options), 0u);
}

}  // namespace
