// karvelin-bitmap: matrices of every form back to pictures, the round trip through
// karvelin-matrix, and the faults of a matrix named by row and column.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "bitmap_tool.h"
#include "in_process.h"
#include "matrix_reader.h"
#include "matrix_tool.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

// Fixture that runs both tools in process inside its folder dir_. It also decodes produced BMP
// bytes into comparable pixels.
class BitmapToolTest : public TToolFolder {
 protected:
  void SetUp() override {
    // The base setup runs first. LC_ALL is then set to C so the environment's locale cannot change
    // how a test's input is read; one test below sets it again on its own.
    TToolFolder::SetUp();
    ::setenv("LC_ALL", "C", 1);
  }

  // Runs karvelin-bitmap with args and input as its standard input, empty by default. Relative
  // names resolve in dir_: tests pass "m.txt" and then read dir_ / "m.txt".
  TInProcessRun Bitmap(const std::vector<std::string>& args, const std::string& input = {}) {
    return RunInProcess(RunBitmapTool, dir_, args, input);
  }
  // No standard input is given, since karvelin-matrix is always pointed at a named BMP file here.
  TInProcessRun Matrix(const std::vector<std::string>& args) {
    return RunInProcess(RunMatrixTool, dir_, args);
  }

  // The pixels of a BMP file, top row first, and its size.
  struct TPixels {
    // Width and height as ReadBmp reports them.
    int Width = 0;
    int Height = 0;
    // Colours row by row, Width per row, as GetPixel returns them.
    std::vector<TColor> Colors;
    // Defaulted equality compares both sizes and every colour in order. Two BMP files with
    // different header bytes but the same pixels therefore compare equal.
    bool operator==(const TPixels&) const = default;
  };
  // Parses the BMP with ReadBmp and flattens it row by row with y = 0 first. Tests compare decoded
  // pixels rather than raw bytes unless they check the bytes themselves.
  static TPixels PixelsOf(const std::string& bmp) {
    const TBitmap bitmap =
        ReadBmp(std::span(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()));
    TPixels pixels{bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) pixels.Colors.push_back(bitmap.GetPixel(x, y));
    return pixels;
  }
};

// Each row gives a form, a range, a text and the status expected; the colour is checked only for
// Ok. The decimal separator passed is always ",". Worked examples: "#563412" is 0x12<<16 | 0x34<<8
// | 0x56 = 0x123456 = 1193046. 65793 is 0x010101, so g*65793 repeats byte g in all three bytes,
// and 255*65793 = 16777215. For NormalizedGray the level is value*255/range: range 100 and "49"
// give 124.95, so 125; range 510 and "5" give 2.5, a tie, so even 2.
TEST(ParseMatrixValue, ReadsEachFormAndNamesWhatIsWrong) {
  using S = TValueStatus;
  // One table row per case, read in order by the loop below.
  const struct {
    TMatrixForm Form;
    // Full-scale value of the matrix. In these rows it changes the result only for NormalizedGray;
    // every WinRGB and HtmlHex row passes 255. 32767 is the largest value an int16 can hold.
    std::int16_t Range;
    const char* Text;
    S Status;
    // The expected colour, ignored unless Status is Ok.
    TColor Color;
  } cases[] = {
      {TMatrixForm::WinRGB, 255, "16777215", S::Ok, 16777215},
      {TMatrixForm::WinRGB, 255, "00012", S::Ok, 12},
      {TMatrixForm::WinRGB, 255, "16777216", S::OutOfRange, 0},
      {TMatrixForm::WinRGB, 255, "99999999999999999999999", S::OutOfRange, 0},
      {TMatrixForm::WinRGB, 255, "-1", S::Negative, 0},
      {TMatrixForm::WinRGB, 255, "-x", S::Unknown, 0},
      {TMatrixForm::WinRGB, 255, "1.0", S::Unknown, 0},
      {TMatrixForm::WinRGB, 255, "", S::Unknown, 0},
      {TMatrixForm::WinRGB, 255, "#000000", S::Unknown, 0},
      // Red first in the text, in the low byte of the colour.
      {TMatrixForm::HtmlHex, 255, "#563412", S::Ok, 1193046},
      {TMatrixForm::HtmlHex, 255, "#ff0000", S::Ok, 255},
      {TMatrixForm::HtmlHex, 255, "#12345", S::Unknown, 0},
      {TMatrixForm::HtmlHex, 255, "#1234567", S::OutOfRange, 0},
      {TMatrixForm::HtmlHex, 255, "#GG0000", S::Unknown, 0},
      {TMatrixForm::HtmlHex, 255, "563412", S::Unknown, 0},
      // Normalized grey: the level g whose value range·g/255 is nearest, ties to the even one.
      {TMatrixForm::NormalizedGray, 255, "0", S::Ok, 0},
      {TMatrixForm::NormalizedGray, 255, "128", S::Ok, 128 * 65793},
      {TMatrixForm::NormalizedGray, 255, "255", S::Ok, 16777215},
      {TMatrixForm::NormalizedGray, 255, "254,003921389814", S::Ok, 254 * 65793},
      {TMatrixForm::NormalizedGray, 255, "1,51991853236667E-5", S::Ok, 0},
      {TMatrixForm::NormalizedGray, 255, "1E2", S::Ok, 100 * 65793},
      {TMatrixForm::NormalizedGray, 255, "0,000106394297265667", S::Ok, 0},
      {TMatrixForm::NormalizedGray, 255, "0,5", S::Ok, 0},  // 0.5: nearer 0 than 1
      {TMatrixForm::NormalizedGray, 255, "0,50001", S::Ok, 65793},
      {TMatrixForm::NormalizedGray, 1, "0,5", S::Ok, 128 * 65793},   // 127.5: tie, even 128
      {TMatrixForm::NormalizedGray, 510, "3", S::Ok, 2 * 65793},     // 1.5: tie, even 2
      {TMatrixForm::NormalizedGray, 510, "5", S::Ok, 2 * 65793},     // 2.5: tie, even 2
      {TMatrixForm::NormalizedGray, 510, "7", S::Ok, 4 * 65793},     // 3.5: tie, even 4
      {TMatrixForm::NormalizedGray, 100, "50", S::Ok, 128 * 65793},  // 127.5
      {TMatrixForm::NormalizedGray, 100, "49", S::Ok, 125 * 65793},  // 124.95
      {TMatrixForm::NormalizedGray, 100, "50,1960784313725", S::Ok, 128 * 65793},
      {TMatrixForm::NormalizedGray, 32767, "32767", S::Ok, 16777215},
      {TMatrixForm::NormalizedGray, 255, "256", S::OutOfRange, 0},
      {TMatrixForm::NormalizedGray, 255, "255,000000000001", S::OutOfRange, 0},
      {TMatrixForm::NormalizedGray, 255, "1E6", S::OutOfRange, 0},
      {TMatrixForm::NormalizedGray, 255, "1E-99", S::Ok, 0},
      {TMatrixForm::NormalizedGray, 255, "-1", S::Negative, 0},
      {TMatrixForm::NormalizedGray, 255, "-0,5E1", S::Negative, 0},
      {TMatrixForm::NormalizedGray, 255, "--1", S::Unknown, 0},
      // Beyond 19 significant digits a value can still be told to be too large, not rounded.
      {TMatrixForm::NormalizedGray, 255, "99999999999999999999", S::OutOfRange, 0},
      {TMatrixForm::NormalizedGray, 255, "255,00000000000000000001", S::OutOfRange, 0},
      {TMatrixForm::NormalizedGray, 255, "0,12345678901234567891", S::Unknown, 0},
      {TMatrixForm::NormalizedGray, 255, "99999999999999999999x", S::Unknown, 0},
      {TMatrixForm::NormalizedGray, 255, "1,", S::Unknown, 0},
      {TMatrixForm::NormalizedGray, 255, ",5", S::Unknown, 0},
      {TMatrixForm::NormalizedGray, 255, "1E", S::Unknown, 0},
      {TMatrixForm::NormalizedGray, 255, "1.5", S::Unknown, 0},  // the decimal separator is ","
      {TMatrixForm::NormalizedGray, 255, "12a", S::Unknown, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1, a value no case expects, so an Ok result only passes if the parser wrote the
    // colour.
    TColor color = -1;
    // The text is streamed after the check so a failure names the case.
    EXPECT_EQ(ParseMatrixValue(c.Text, c.Form, c.Range, ",", color), c.Status) << c.Text;
    if (c.Status == S::Ok) {
      EXPECT_EQ(color, c.Color) << c.Text;
    }
  }
}

// Each case reads standard input ("-" is appended) and writes the BMP to standard output, which
// PixelsOf decodes. The first case, "0;255\n65280;16711680", gives a 2 by 2 picture read top row
// first. The "--separator 0x" case reads "10x20x" as the values 1 and 2. The range 1 case turns
// "0,5" into 127.5, a tie, so even 128.
TEST_F(BitmapToolTest, ReadsEverySeparatorLineEndAndEncoding) {
  const struct {
    std::vector<std::string> Args;
    std::string Input;
    TPixels Expected;
  } cases[] = {
      // The separator is recognised after the first value; no trailing one, LF, no last line end.
      {{}, "0;255\n65280;16711680", {2, 2, {0, 255, 65280, 16711680}}},
      {{}, "0\t255\t\r\n65280\t16711680\t\r\n", {2, 2, {0, 255, 65280, 16711680}}},
      {{}, "#ff0000, #00FF00, \r\n", {2, 1, {255, 65280}}},
      // Whatever the decimal separator, Win RGB values hold none.
      {{"--decimal-separator", ","}, "1,2\r\n", {2, 1, {1, 2}}},
      {{}, "#FF0000#00FF00\r\n#0000FF#000000\r\n", {2, 2, {255, 65280, 16711680, 0}}},
      {{"--separator", ""}, "#FF0000#00FF00\r\n", {2, 1, {255, 65280}}},
      // One column: no separator at all.
      {{}, "5\r\n6\r\n", {1, 2, {5, 6}}},
      // Empty lines at the end of the file do not count.
      {{}, "1\t2\r\n\r\n\n", {2, 1, {1, 2}}},
      // "§" as UTF-8, as Windows-1252 and after a byte-order mark.
      {{},
       "1\xC2\xA7"
       "2\xC2\xA7\n",
       {2, 1, {1, 2}}},
      {{"--separator", "\xC2\xA7"},
       "1\xA7"
       "2\xA7\r\n",
       {2, 1, {1, 2}}},
      {{"--separator", "\xC2\xA7", "--encoding", "utf-8"},
       "1\xC2\xA7"
       "2\r\n",
       {2, 1, {1, 2}}},
      {{},
       "\xEF\xBB\xBF"
       "1\t2\r\n",
       {2, 1, {1, 2}}},
      // A separator made of several characters, with digits given explicitly.
      {{"--separator", "0x"}, "10x20x\r\n", {2, 1, {1, 2}}},
      {{"--range", "1", "--decimal-separator", ","},
       "0\t1\t0,5\r\n",
       {3, 1, {0, 16777215, 128 * 65793}}},
      {{"--form", "normalized"}, "0 255 127.5\r\n", {3, 1, {0, 16777215, 128 * 65793}}},
  };
  for (const auto& c : cases) {
    // Copied because the case table is const and "-" must be added.
    std::vector<std::string> args = c.Args;
    args.push_back("-");
    const TInProcessRun run = Bitmap(args, c.Input);
    // ASSERT stops at the first failing case, since the lines after it would parse output that is
    // not a picture.
    ASSERT_EQ(run.Status, 0) << c.Input << run.Err;
    // A successful run must also print nothing to standard error.
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(PixelsOf(run.Out), c.Expected) << c.Input;
  }
}

// Every case reads standard input and names out.bmp as output. It must exit with 1 and print
// exactly one line, prefixed with "standard input: " as the name of the source. It must also leave
// no out.bmp behind. In the long-number case the value of 61 characters is quoted as its first 48:
// "1" and 47 zeros. Input with UTF-16 bytes, with or without a byte-order mark, a BMP header, or
// no rows at all is refused as a whole, with no row or column.
TEST_F(BitmapToolTest, FaultsNameRowAndColumnAndWriteNothing) {
  const struct {
    std::vector<std::string> Args;
    std::string Input;
    std::string Message;
  } cases[] = {
      {{}, "1\t2\t\r\n3\t\r\n", "row 2, column 2: the row has 1 values, row 1 has 2"},
      {{}, "1\t2\r\n3\t4\t5\r\n", "row 2, column 3: the row has more values than row 1 (2)"},
      {{}, "1\t2\r\n3\tx\r\n", "row 2, column 2: \"x\" is not a number"},
      {{}, "1\t2\r\n3\t4x\r\n", "row 2, column 2: unknown value \"4x\""},
      // A guessed separator holds no letters or digits: what is not a number is named.
      {{}, "0\tNaN\t", "row 1, column 2: \"NaN\" is not a number"},
      {{}, "1 nan 2\n3 nan 4\n", "row 1, column 2: \"nan\" is not a number"},
      {{"--range", "255"}, "0 inf\n", "row 1, column 2: \"inf\" is not a number"},
      {{}, "#000000\tNaN\n", "row 1, column 2: \"NaN\" is not a number"},
      // A sign, a space or a point is part of the value that it stands in.
      {{}, "0\t-1\t\r\n", "row 1, column 2: value \"-1\" is negative (allowed: 0 to 16777215)"},
      {{}, "-1\t0\r\n", "row 1, column 1: value \"-1\" is negative (allowed: 0 to 16777215)"},
      {{"--range", "255"},
       "0 -0.5\n",
       "row 1, column 2: value \"-0.5\" is negative (allowed: 0 to 255)"},
      {{}, "+1\t0\r\n", "row 1, column 1: unknown value \"+1\""},
      {{}, " 1\t0\r\n", "row 1, column 1: unknown value \" 1\""},
      {{}, "0 1.5\n", "row 1, column 2: unknown value \"1.5\""},
      {{"--range", "255"},
       "0\t99999999999999999999\r\n",
       "row 1, column 2: value \"99999999999999999999\" outside 0 to 255"},
      {{}, "1\t2 \r\n", "row 1, column 2: unknown value \"2 \""},
      {{}, "1\t2\r3\t4\r\n", "row 1, column 2: unknown value \"2\\r3\""},
      // Two tabs would be recognised as the separator.
      {{"--separator", "\t"}, "1\t\t2\r\n", "row 1, column 2: empty value"},
      {{}, "1\t16777216\r\n", "row 1, column 2: value \"16777216\" outside 0 to 16777215"},
      {{}, "#000000\t#00000\r\n", "row 1, column 2: unknown value \"#00000\""},
      {{}, "#000000\t#1000000\r\n", "row 1, column 2: value \"#1000000\" outside 0 to #FFFFFF"},
      {{}, "1\t2\r\n\r\n3\t4\r\n", "row 2, column 1: empty line"},
      {{},
       "1" + std::string(60, '0') + "\r\n",
       "row 1, column 1: unknown value \"1" + std::string(47, '0') + "\""},
      {{"--range", "255"}, "0\t256\r\n", "row 1, column 2: value \"256\" outside 0 to 255"},
      {{"--range", "255"}, "0\t1,5\r\n", "row 1, column 2: unknown value \"1,5\""},
      {{},
       "1;;;;;;;;;;;2\r\n",
       "row 1, column 2: no separator to be recognised (\";;;;;;;;;;;\"); give --separator"},
      {{}, "1abcdefghijk2\r\n", "row 1, column 1: unknown value \"1abcdefghijk2\""},
      // Files that are no matrix in one of the encodings read.
      {{},
       std::string("\xFF\xFE"
                   "1\0\t\0"
                   "2\0",
                   8),
       "UTF-16 is not supported; convert the matrix to UTF-8 or Windows-1252"},
      {{},
       std::string("1\0\t\0"
                   "2\0",
                   6),
       "UTF-16 is not supported; convert the matrix to UTF-8 or Windows-1252"},
      {{}, std::string("BM6\0\0\0\0\0\0\0\x36\0\0\0", 14), "is a picture (BMP), not a matrix"},
      {{}, "", "holds no matrix"},
      {{}, "\r\n\r\n", "holds no matrix"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    // "-o out.bmp" goes before "-", so the input stays standard input and the named output can be
    // checked for absence.
    args.insert(args.end(), {"-o", "out.bmp", "-"});
    const TInProcessRun run = Bitmap(args, c.Input);
    EXPECT_EQ(run.Status, 1) << c.Input;
    EXPECT_EQ(run.Err, "standard input: " + c.Message + "\n") << c.Input;
    // A failed conversion must not create the output file.
    EXPECT_FALSE(fs::exists(dir_ / "out.bmp")) << c.Input;
  }
}

// Each argument list is a command-line fault. None may be run, and each must exit with 2 and point
// to --help. The cases are: no input, two inputs, an unknown form or encoding, range 0, the same
// separator for values and decimals, output equal to the input, and an unknown option.
TEST_F(BitmapToolTest, UsageErrorsExitTwo) {
  // A valid one-value matrix, so each failure comes from the command line alone.
  WriteFile(dir_ / "m.txt", "1\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"m.txt", "m.txt"},
      {"--form", "gray", "m.txt"},
      {"--encoding", "latin1", "m.txt"},
      {"--range", "0", "m.txt"},
      {"--range", "9", "--separator", ",", "--decimal-separator", ",", "m.txt"},
      {"-o", "m.txt", "m.txt"},
      {"--bogus", "m.txt"},
  };
  for (const auto& args : cases) {
    const TInProcessRun run = Bitmap(args);
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("Try 'karvelin-bitmap --help'"), std::string::npos) << run.Err;
    // Even "-o m.txt m.txt" must not touch the input file.
    EXPECT_EQ(ReadFile(dir_ / "m.txt"), "1\r\n");
  }
}

TEST_F(BitmapToolTest, AMissingFileIsNamed) {
  const TInProcessRun run = Bitmap({"-o", "out.bmp", "none.txt"});
  EXPECT_EQ(run.Status, 1);
  // rfind with position 0 tests only for a prefix; the system's error text after it is left open.
  EXPECT_EQ(run.Err.rfind("none.txt: cannot open file: ", 0), 0u) << run.Err;
  // The failed open must leave no output file.
  EXPECT_FALSE(fs::exists(dir_ / "out.bmp"));
}

// Random pictures through both tools: the matrix of the picture made from a matrix is that
// matrix, byte for byte; the shaping options read back to the same picture.
TEST_F(BitmapToolTest, RandomPicturesRoundTripByteForByte) {
  // A fixed seed makes every run build the same pictures.
  std::mt19937 random(20261216);
  // The widest rows are far wider than the read buffer: values and separators cut by its end.
  const struct {
    int Width, Height;
  } sizes[] = {{1, 1}, {1, 5}, {3, 2}, {17, 9}, {64, 3}, {9001, 2}};
  // Options for the matrix tool and the bitmap tool that describe the same matrix text. Gray marks
  // forms that keep only a grey level, so the picture must be grey for the round trip to be exact.
  const struct {
    std::vector<std::string> Matrix;  // karvelin-matrix's options
    std::vector<std::string> Bitmap;  // karvelin-bitmap's options
    bool Gray;
  } forms[] = {
      {{"--form", "winrgb"}, {}, false},
      {{"--form", "hex"}, {}, false},
      {{"--form", "hex", "--separator", ""}, {}, false},
      {{"--form", "winrgb", "--separator", "; "}, {}, false},
      {{}, {"--range", "255"}, true},
      {{"--fraction", "--decimal-separator", ","},
       {"--range", "255", "--decimal-separator", ","},
       true},
      {{"--form", "winrgb", "--no-trailing-separator", "--line-end", "lf", "--encoding", "utf-8",
        "--separator", "\xC2\xA7 "},
       {},
       false},
  };
  for (const auto& size : sizes) {
    for (const auto& form : forms) {
      TBmpLayout layout;
      layout.Width = size.Width;
      layout.Height = size.Height;
      // Width*Height random colours, in the order BuildBmp takes them.
      for (int i = 0; i < size.Width * size.Height; ++i) {
        // The mask keeps the low 24 bits, one byte per channel.
        const std::uint32_t value = random() & 0xFFFFFF;
        // For grey forms the low byte is repeated into all three bytes: 200 becomes 200*65793 =
        // 0xC8C8C8.
        layout.Pixels.push_back(form.Gray ? (value & 0xFF) * 65793 : value);
      }
      WriteFile(dir_ / "in.bmp", AsString(BuildBmp(layout)));
      std::vector<std::string> args = form.Matrix;
      args.insert(args.end(), {"-o", "m.txt", "in.bmp"});
      // Picture to matrix: m.txt in the form under test.
      ASSERT_EQ(Matrix(args).Status, 0);
      args = form.Bitmap;
      args.insert(args.end(), {"-o", "back.bmp", "m.txt"});
      // Matrix back to picture, with the bitmap tool's options for that form.
      const TInProcessRun back = Bitmap(args);
      ASSERT_EQ(back.Status, 0) << back.Err;
      // The pixels must match; header bytes may differ.
      EXPECT_EQ(PixelsOf(ReadFile(dir_ / "back.bmp")), PixelsOf(ReadFile(dir_ / "in.bmp")));
      // No -o this time, so the matrix of back.bmp comes out on standard output.
      args = form.Matrix;
      args.push_back("back.bmp");
      // That output must equal m.txt byte for byte. The message names the size and the option
      // count, which tells the forms apart.
      EXPECT_EQ(Matrix(args).Out, ReadFile(dir_ / "m.txt"))
          << size.Width << "x" << size.Height << " " << form.Matrix.size();
    }
  }
}

TEST_F(BitmapToolTest, TheFirstByteBeyondAsciiDecidesTheEncoding) {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // "·" as the decimal separator of line 2, in UTF-8 and in Windows-1252.
  for (const std::string middle : {"\xC2\xB7", "\xB7"}) {
    // --decimal-separator is given in UTF-8 in both runs.
    const TInProcessRun run = Bitmap({"--range", "255", "--decimal-separator", "\xC2\xB7", "-"},
                                     "0\t1\n1" + middle + "5\t2\n");
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Rows: 0 and 1 (level 1 = 65793), then 1.5 (level 2) and 2.
    EXPECT_EQ(PixelsOf(run.Out), (TPixels{2, 2, {0, 65793, 2 * 65793, 2 * 65793}}));
  }
  // 90,000 bytes of ASCII rows, beyond the reader's first 64 KiB, then a UTF-8 "·".
  std::string matrix;
  // 15000 ASCII rows of "0\t0" before the one row that holds a non-ASCII byte.
  for (int i = 0; i < 15000; ++i) matrix += "0\t0\r\n";
  matrix +=
      "1\xC2\xB7"
      "5\t255\r\n";
  const TInProcessRun run =
      Bitmap({"--range", "255", "--decimal-separator", "\xC2\xB7", "-"}, matrix);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TPixels pixels = PixelsOf(run.Out);
  ASSERT_EQ(pixels.Height, 15001);
  // Row 15000 (counting from 0), column 0: "1·5" at range 255 is 1.5, rounded to even level 2.
  EXPECT_EQ(pixels.Colors[2 * 15000], 2 * 65793);
  // Column 1 of that row: 255 at range 255 is level 255, white.
  EXPECT_EQ(pixels.Colors[2 * 15000 + 1], 16777215);
}

TEST_F(BitmapToolTest, RowsWiderThanABlockOfRowsKeepTheirOrder) {
  // Rows of 2.1 MB: each is a block of its own, and the first one's buffer becomes the first.
  constexpr int kWidth = 700000;
  std::string matrix;
  for (int y = 0; y < 3; ++y) {
    // Every value but the last is followed by ","; the last is "9" and ends the row with LF.
    for (int x = 0; x < kWidth; ++x) matrix += x == kWidth - 1 ? "9\n" : y == 1 ? "1," : "2,";
  }
  const TInProcessRun run = Bitmap({"-"}, matrix);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TPixels pixels = PixelsOf(run.Out);
  ASSERT_EQ(pixels.Width, kWidth);
  ASSERT_EQ(pixels.Height, 3);
  // For each row, the first, next-to-last and last pixel are checked, which catches a row shifted
  // or swapped with another.
  for (const int y : {0, 1, 2}) {
    const TColor first = y == 1 ? 1 : 2;
    // The index is computed in size_t to match the vector's index type.
    EXPECT_EQ(pixels.Colors[static_cast<std::size_t>(y) * kWidth], first);
    EXPECT_EQ(pixels.Colors[static_cast<std::size_t>(y) * kWidth + kWidth - 2], first);
    EXPECT_EQ(pixels.Colors[static_cast<std::size_t>(y) * kWidth + kWidth - 1], 9);
  }
}

// Damaged matrices: every one is a picture or a message, never a crash or a hang.
TEST_F(BitmapToolTest, DamagedMatricesConvertOrFailWithAMessage) {
  // Valid matrices to damage: a tab-separated one, two hex ones, and one of normalized grey with
  // decimal commas.
  const std::string seeds[] = {
      "0\t255\t\r\n65280\t16711680\t\r\n",
      "#FF0000; #00FF00\n#0000FF; #000000\n",
      "#FF0000#00FF00\r\n#0000FF#000000\r\n",
      "0,5\t1,51991853236667E-5\t255\r\n128\t0\t7\r\n",
  };
  // Includes the bytes of "§" in UTF-8 and of a byte-order mark, so a damage can cut a multibyte
  // sequence. The -1 in the draw leaves out the closing NUL.
  const char alphabet[] = "0123456789#ABCDEFabcdefE-+,.;\t \r\n\xC2\xA7\xEF\xBB\xBF";
  // Fixed seed: the same 400 matrices every run.
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    std::string matrix = seeds[i % std::size(seeds)];
    // Between one and four random edits per matrix.
    for (int k = 1 + int(random() % 4); k > 0; --k) {
      // The position may be one past the end, which only an insertion can use; replace and erase
      // skip it.
      const std::size_t at = random() % (matrix.size() + 1);
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0:
          matrix.insert(at, 1, c);
          break;
        case 1:
          if (at < matrix.size()) matrix[at] = c;
          break;
        default:
          if (at < matrix.size()) matrix.erase(at, 1);
          break;
      }
    }
    std::vector<std::string> args = {"-"};
    // The seed with decimal commas gets the range and separator it was written for.
    if (i % std::size(seeds) == 3) args = {"--range", "255", "--decimal-separator", ",", "-"};
    const TInProcessRun run = Bitmap(args, matrix);
    // Only a picture (0) or a data fault (1) is accepted; a usage error (2) or anything else
    // fails.
    ASSERT_TRUE(run.Status == 0 || run.Status == 1) << matrix;
    if (run.Status == 1) {
      EXPECT_TRUE(run.Err.starts_with("standard input: ")) << run.Err;
      // A data fault must leave standard output empty.
      EXPECT_EQ(run.Out, "");
    } else {
      const TPixels pixels = PixelsOf(run.Out);
      // A picture must decode to exactly Width*Height pixels.
      EXPECT_EQ(pixels.Colors.size(), std::size_t(pixels.Width) * pixels.Height);
    }
  }
}

TEST_F(BitmapToolTest, WritesTheBmpHeaderOfA24BitPicture) {
  // Two by one: rows of 6 bytes padded to 8, bottom row first.
  const TInProcessRun run = Bitmap({"-"}, "#010203\t#040506\r\n");
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The whole expected output: a 14-byte file header, a 40-byte info header, and 8 bytes of pixel
  // data.
  const std::string expected = std::string("BM\x3E\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                               std::string(
                                   "\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0"
                                   "\x13\x0B\0\0\x13\x0B\0\0\0\0\0\0\0\0\0\0",
                                   40) +
                               std::string("\x03\x02\x01\x06\x05\x04\0\0", 8);
  // Compared byte for byte, unlike the pixel comparisons elsewhere.
  EXPECT_EQ(run.Out, expected);
}

}  // namespace
}  // namespace karvelin
