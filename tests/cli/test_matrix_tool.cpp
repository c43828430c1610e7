// karvelin-matrix end to end: the bytes it writes, its messages in both languages, its exit
// statuses and the command line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "arguments.h"
#include "errors.h"
#include "matrix_tool.h"
#include "progress.h"
#include "support/bmp_builder.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

// The locale given to runs whose messages are expected in German.
constexpr const char* kGerman = "de_DE.UTF-8";
// SixPixels in the winrgb form with the defaults: a tab after each value, the last one included,
// and CR LF after each row of three.
constexpr const char* kSixPixelsWinRgb = "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n";

// Six pixels whose texts are hand-checked: black, red 1, pure blue, hexadecimal 123456,
// grey 128 and white.
std::string SixPixels() {
  // Pixels go row by row from the top, as the expected outputs show: the first row is black, red 1
  // and pure blue.
  TBmpLayout layout;
  layout.Width = 3;
  layout.Height = 2;
  layout.Pixels = {0, 1, 16711680, 1193046, 8421504, 16777215};
  return AsString(BuildBmp(layout));
}

// Only Pixels is set, so the size is TBmpLayout's default; grey.txt below shows that the output is
// the single value.
std::string OnePixel(std::uint32_t color) {
  TBmpLayout layout;
  layout.Pixels = {color};
  return AsString(BuildBmp(layout));
}

// pic.bmp is written before every test, and the Listing checks at the ends of the tests expect it
// among the files left.
class MatrixToolTest : public TToolFolder {
 protected:
  void SetUp() override {
    TToolFolder::SetUp();
    WriteFile(dir_ / "pic.bmp", SixPixels());
  }
};

// Every case must exit 0 with nothing on standard error and exactly these bytes; the two empty
// separators show that an empty value may follow = or come as the next argument.
TEST_F(MatrixToolTest, WritesTheWindowsBytesInEveryForm) {
  // "ä" ten times: ten characters but twenty bytes in UTF-8, one byte each in Windows-1252.
  std::string ae10Utf8;
  // ae10Utf8 is 20 bytes but 10 characters, so it passes the limit of 10 characters that the usage
  // errors check, and it comes out as ae10, one byte E4 per character in Windows-1252.
  for (int i = 0; i < 10; ++i) ae10Utf8 += "\xC3\xA4";
  const std::string ae10(10, '\xE4');
  // picture defaults to pic.bmp; the case that names "-" reads the same picture from standard
  // input. With --range 32767, 16711680 gives 16711680 × 32767 / 16777215 ≈ 32639.0 and 1193046
  // gives ≈ 2330.1, hence 32639 and 2330.
  const struct {
    std::vector<std::string> args;
    std::string expected;
    std::string picture = "pic.bmp";
  } cases[] = {
      {{"--form", "winrgb"}, kSixPixelsWinRgb},
      {{"--form", "hex"}, "#000000\t#010000\t#0000FF\t\r\n#563412\t#808080\t#FFFFFF\t\r\n"},
      {{}, "0\t0\t254\t\r\n18\t128\t255\t\r\n"},
      {{"--fraction", "--decimal-separator", ","},
       "0\t1,51991853236667E-5\t254,003921389814\t\r\n18,1333272536592\t128\t255\t\r\n"},
      // LC_ALL=C: the regional symbol is ".".
      {{"--fraction"},
       "0\t1.51991853236667E-5\t254.003921389814\t\r\n18.1333272536592\t128\t255\t\r\n"},
      {{"--range", "1"}, "0\t0\t1\t\r\n0\t1\t1\t\r\n"},
      {{"--range", "100", "--separator", "; "}, "0; 0; 100; \r\n7; 50; 100; \r\n"},
      {{"--range", "32767"}, "0\t0\t32639\t\r\n2330\t16448\t32767\t\r\n"},
      {{"--gray", "--form", "winrgb"}, "0\t0\t1776411\t\r\n3815994\t8421504\t16777215\t\r\n"},
      {{"--form", "winrgb", "--separator="}, "0116711680\r\n1193046842150416777215\r\n"},
      {{"--form", "winrgb", "--separator", ""}, "0116711680\r\n1193046842150416777215\r\n"},
      {{"--form", "hex", "--separator", "\xE2\x82\xAC\xC2\xA7"},  // "€§" in UTF-8
       "#000000\x80\xA7#010000\x80\xA7#0000FF\x80\xA7\r\n"
       "#563412\x80\xA7#808080\x80\xA7#FFFFFF\x80\xA7\r\n"},
      {{"--form", "winrgb", "--separator", ae10Utf8},
       "0" + ae10 + "1" + ae10 + "16711680" + ae10 + "\r\n1193046" + ae10 + "8421504" + ae10 +
           "16777215" + ae10 + "\r\n"},
      // The last of a repeated option counts; a value may begin with "-".
      {{"--range", "3", "--range=100", "--separator", "-"}, "0-0-100-\r\n7-50-100-\r\n"},
      {{"--form", "hex", "--form=winrgb", "-o", "a.txt", "-o-"}, kSixPixelsWinRgb},
      {{"--form", "winrgb", "--"}, kSixPixelsWinRgb, "-"},  // "-" after "--": standard input
      // Rows in bands on several workers: the same bytes.
      {{"--form", "winrgb", "-j", "3"}, kSixPixelsWinRgb},
      {{"--form=winrgb", "--jobs=1"}, kSixPixelsWinRgb},
  };
  // Each case copies its arguments, appends its picture and sets standard input to pic.bmp,
  // whether it reads it or not.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(c.picture);
    TRunOptions options;
    options.StdinPath = (dir_ / "pic.bmp").string();
    const TRun run = RunTool(dir_, args, options);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, c.expected);
  }
  // No case leaves a file: the case with -o a.txt writes to standard output, because the later -o-
  // wins.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"pic.bmp"}));
}

// Runs the tool with `input` as its standard input: the file itself, or a pipe filled with the
// file's bytes.
TRun RunWithInput(const fs::path& input, bool pipe, const std::vector<std::string>& args) {
  // A pipe gives the tool the same bytes with no seekable file behind them; either way the tool
  // runs in the input's folder.
  if (pipe) return RunToolFromPipe(input.parent_path(), args, ReadFile(input));
  TRunOptions options;
  options.StdinPath = input.string();
  return RunTool(input.parent_path(), args, options);
}

// All these names end in .bmp, yet each message names the format found in the first bytes, and the
// results must be the same for a file and for a pipe.
TEST_F(MatrixToolTest, StandardInputIsReadByItsFirstBytes) {
  // The explicit length of 14 keeps the zero bytes; built from a bare const char* the text would
  // end at the first zero byte.
  WriteFile(dir_ / "gif.bmp", std::string_view("GIF89a\1\0\1\0\0\0\0;", 14));
  WriteFile(dir_ / "qoi.bmp", "qoif rest of a QOI file");
  WriteFile(dir_ / "png.bmp", "\x89PNG\r\n\x1A\n rest of a PNG file");
  WriteFile(dir_ / "two.ppm", "P3 2 1 255  1 2 3  255 255 255\n");
  WriteFile(dir_ / "icon.ico",
            AsString(BuildIco({{32, 32, 32, BuildIconImage(1, 1, {0}, false)}})));
  WriteFile(dir_ / "meta.wmf", AsString(BuildPlaceableWmf({0, 0, 100, 100}, 1440)));
  WriteFile(dir_ / "text.bmp", "just text");
  const struct {
    const char* input;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
    {"pic.bmp", 0, kSixPixelsWinRgb, ""},
    {"qoi.bmp", 1, "", "standard input: is not a BMP file (QOI)\n"},
#if KARVELIN_HAVE_FORMATS
    {"two.ppm", 0, "197121\t16777215\t\r\n", ""},
    {"gif.bmp", 1, "", "standard input: invalid GIF file (no image)\n"},
    {"png.bmp", 1, "",
     "standard input: invalid PNG file (libpng: \"t[20]of: invalid chunk type\")\n"},
#else
    {"gif.bmp", 1, "", "standard input: is not a BMP file (GIF)\n"},
    {"png.bmp", 1, "", "standard input: is not a BMP file (PNG)\n"},
#endif
    {"icon.ico", 1, "",
     "standard input: is an icon and has no pixels to convert (a picture can only be changed "
     "if it holds a bitmap)\n"},
    {"meta.wmf", 1, "",
     "standard input: is a metafile and has no pixels to convert (a picture can only be "
     "changed if it holds a bitmap)\n"},
    {"text.bmp", 1, "", "standard input: is neither a BMP file nor an icon nor a metafile\n"},
  };
  // Each input runs twice, once as a file and once through a pipe, and both runs must give the
  // same status and texts.
  for (const auto& c : cases) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(c.input) + (pipe ? " through a pipe" : " as a file"));
      const TRun run = RunWithInput(dir_ / c.input, pipe, {"--form", "winrgb", "-"});
      EXPECT_EQ(run.Status, c.status);
      EXPECT_EQ(run.Out, c.out);
      EXPECT_EQ(run.Err, c.err);
    }
  }
}

// A picture of 1.9 MB through a pipe, read in chunks that grow with the input: the same matrix
// as from the file.
TEST_F(MatrixToolTest, ALargePictureThroughAPipeGivesTheFilesMatrix) {
  TBmpLayout layout;
  layout.Width = 900;
  layout.Height = 700;
  // 900 × 700 = 630000 pixels.
  for (int i = 0; i < layout.Width * layout.Height; ++i) {
    // A multiplicative hash spreads the colours over the picture, and the mask keeps each one
    // within 24 bits.
    layout.Pixels.push_back(static_cast<TColor>((i * 2654435761u) & 0xFFFFFF));
  }
  WriteFile(dir_ / "large.bmp", AsString(BuildBmp(layout)));
  // The reference output: the same picture read as a named file.
  const TRun file = RunTool(dir_, {"-q", "--form", "hex", "large.bmp"});
  ASSERT_EQ(file.Status, 0);
  const TRun pipe = RunWithInput(dir_ / "large.bmp", true, {"-q", "--form", "hex", "-"});
  EXPECT_EQ(pipe.Status, 0);
  EXPECT_EQ(pipe.Err, "");
  // EXPECT_TRUE rather than EXPECT_EQ: 630000 hex values are megabytes of text, which EXPECT_EQ
  // would print twice on a failure.
  EXPECT_TRUE(pipe.Out == file.Out);
}

#if KARVELIN_HAVE_FORMATS
// PNG, JPEG and Netpbm files go by their content, whatever their name, except a name with one of
// the window's extensions, which keeps the window's rule.
TEST_F(MatrixToolTest, PictureFormatsGoByContentUnlessTheNameIsTheWindows) {
  // The same Netpbm text goes under each name: 2 × 1 pixels, (1, 2, 3) and white. With red as the
  // low byte, 1 + 2 × 256 + 3 × 65536 = 197121.
  const struct {
    const char* name;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"photo.ppm", 0, "197121\t16777215\t\r\n", ""},
      {"photo", 0, "197121\t16777215\t\r\n", ""},
      {"photo.png", 0, "197121\t16777215\t\r\n", ""},
      {"photo.bmp", 1, "", "photo.bmp: is not a BMP file (Netpbm)\n"},
      {"photo.ICO", 1, "", "photo.ICO: invalid icon\n"},
  };
  // A name ending in .bmp or .ICO, upper case included, keeps the BMP or icon rule and fails; no
  // extension, .ppm or .png goes by the content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / c.name, "P3 2 1 255  1 2 3  255 255 255\n");
    const TRun run = RunTool(dir_, {"--form", "winrgb", c.name});
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Out, c.out);
    EXPECT_EQ(run.Err, c.err);
  }
}
#endif

#if KARVELIN_HAVE_FORMATS
// Two pages of 2 x 1 grey pixels, (1, 2) and (3, 255): uncompressed, one directory after the
// other, then the pixels.
std::string TwoPageTiff() {
  // A little-endian TIFF header whose first directory starts at offset 8, right after it.
  std::string out("II*\0\x08\0\0\0", 8);
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  };
  // Each directory is a two-byte count, nine entries of 12 bytes and a four-byte next offset: 2 +
  // 108 + 4 = 114 bytes. The pixels follow both directories at 8 + 2 × 114 = 236.
  const std::uint32_t size = 2 + 12 * 9 + 4, data = 8 + 2 * size;
  for (std::uint32_t page = 0; page < 2; ++page) {
    put(9, 2);
    // Page n's strip starts at 236 + 2n, since each page holds two one-byte pixels.
    const std::uint32_t entries[][2] = {{256, 2}, {257, 1}, {258, 8}, {259, 1}, {262, 1},
                                        {273, data + 2 * page}, {277, 1}, {278, 1}, {279, 2}};
    // Each entry is the tag, type 4, count 1 and the value, written in turn with the comma
    // operator.
    for (const auto& [tag, value] : entries) put(tag, 2), put(4, 2), put(1, 4), put(value, 4);
    // The first directory links to the second at 8 + 114 = 122; 0 ends the chain after the second.
    put(page == 0 ? 8 + size : 0, 4);
  }
  // The strips: page 1 holds grey 1 and 2, page 2 holds grey 3 and 255.
  return out + std::string("\x01\x02\x03\xFF", 4);
}

// --page reaches the TIFF reader on every way in (a file streamed, standard input as a file and
// through a pipe, read whole); a page beyond the last, or above 1 for a picture of one page, is
// the picture's failure.
TEST_F(MatrixToolTest, PageChoosesATiffsPageOnEveryWayIn) {
  WriteFile(dir_ / "two.tif", TwoPageTiff());
  WriteFile(dir_ / "photo.ppm", "P3 2 1 255  1 2 3  255 255 255\n");
  // A grey level g is g × 65793 in winrgb, the level in all three bytes: page 1 gives 65793 and
  // 131586, page 2 gives 197379 and 16777215. Without --page the first page is read.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"two.tif"}, 0, "65793\t131586\t\r\n", ""},
      {{"--page=2", "two.tif"}, 0, "197379\t16777215\t\r\n", ""},
      {{"--page=3", "two.tif"}, 1, "", "two.tif: the file has only 2 pages (--page)\n"},
      {{"--page=2", "photo.ppm"}, 1, "", "photo.ppm: the picture has only one page (--page)\n"},
      {{"--page=2", "pic.bmp"}, 1, "", "pic.bmp: the picture has only one page (--page)\n"},
      {{"--page=0", "two.tif"}, 2, "",
       "karvelin-matrix: invalid page \"0\" for --page (allowed: 1 to 65535)\n"
       "Try 'karvelin-matrix --help' for more information.\n"},
  };
  // Each case gets --form winrgb in front; the trace names the file and the first argument.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    std::vector<std::string> args = {"--form", "winrgb"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = RunTool(dir_, args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Out, c.out);
    EXPECT_EQ(run.Err, c.err);
  }
  // Standard input as a file and through a pipe must reach the same page; the --page=5 run checks
  // only the message, which names standard input and not the file.
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "through a pipe" : "standard input as a file");
    const TRun run = RunWithInput(dir_ / "two.tif", pipe, {"--form", "winrgb", "--page=2", "-"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "197379\t16777215\t\r\n");
    const TRun beyond = RunWithInput(dir_ / "two.tif", pipe, {"--page=5", "-"});
    EXPECT_EQ(beyond.Err, "standard input: the file has only 2 pages (--page)\n");
  }
}
#endif

// A picture that fails does not stop the others: each failure gets one line, a last line gives the
// count, and the status is 1.
TEST_F(MatrixToolTest, ExitStatusOneWhenAPictureFailsAndTheOthersStillConvert) {
  KARVELIN_REQUIRE_GERMAN_LOCALE();
  WriteFile(dir_ / "bad.bmp", "GIF89a, not a bitmap at all");
  WriteFile(dir_ / "meta.wmf", AsString(BuildPlaceableWmf({0, 0, 100, 100}, 1440)));
  WriteFile(dir_ / "grey.bmp", OnePixel(8421504));
  fs::create_directory(dir_ / "out");
  // meta.txt exists beforehand, to show that a picture failing before its output is opened leaves
  // that output as it was.
  WriteFile(dir_ / "out" / "meta.txt", "keep\r\n");
  TRunOptions german;
  german.Locale = kGerman;
  const TRun run = RunTool(dir_,
                           {"--form", "winrgb", "--output-dir", "out", "pic.bmp", "bad.bmp",
                            "meta.wmf", "missing.bmp", "grey.bmp"},
                           german);
  // Three of the five fail (bad.bmp, meta.wmf and missing.bmp); pic.bmp and grey.bmp still get
  // their files.
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "bad.bmp: ist keine BMP-Datei (GIF)\n"
            "meta.wmf: ist eine Metadatei und hat keine Pixel zum Umwandeln (Ein Bild kann nur "
            "geändert werden, wenn es ein Bitmap enthält)\n"
            "missing.bmp: Datei kann nicht geöffnet werden: Datei oder Verzeichnis "
            "nicht gefunden\n"
            "karvelin-matrix: 3 von 5 Bildern fehlgeschlagen\n");
  EXPECT_EQ(ReadFile(dir_ / "out" / "pic.txt"), kSixPixelsWinRgb);
  EXPECT_EQ(ReadFile(dir_ / "out" / "grey.txt"), "8421504\t\r\n");
  // The metafile failed before any output was opened: the old file stays, nothing is left.
  EXPECT_EQ(ReadFile(dir_ / "out" / "meta.txt"), "keep\r\n");
  // Nothing remains in out for the failed pictures, and no temporary either.
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"grey.txt", "meta.txt", "pic.txt"}));

  // The same in English, with the window's texts translated too.
  const TRun english = RunTool(dir_, {"--output-dir", "out", "bad.bmp", "a\nb.bmp"});
  EXPECT_EQ(english.Status, 1);
  EXPECT_EQ(english.Err,
            "bad.bmp: is not a BMP file (GIF)\n"
            "a\\nb.bmp: cannot open file: No such file or directory\n"
            "karvelin-matrix: 2 of 2 pictures failed\n");
}

// A metafile of 0 x 0 pixels has no pixels to walk, yet it is no bitmap: the run fails, and
// the output file it was to replace stays as it was.
TEST_F(MatrixToolTest, EmptyMetafileFailsAndKeepsTheOutputFile) {
  WriteFile(dir_ / "empty.wmf", AsString(BuildPlaceableWmf({7, 7, 7, 7}, 1440)));
  WriteFile(dir_ / "out.txt", "keep\r\n");
  // -o names an existing file, which must stay as it was, since the picture fails.
  const TRun run = RunTool(dir_, {"-o", "out.txt", "empty.wmf"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "empty.wmf: is a metafile and has no pixels to convert (a picture can only be "
            "changed if it holds a bitmap)\n");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "keep\r\n");
  // No temporary is left beside out.txt.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"empty.wmf", "out.txt", "pic.bmp"}));
}

TEST_F(MatrixToolTest, WriteFailuresAreReportedAndLeaveNothingBehind) {
  WriteFile(dir_ / "plain", "not a folder");
  fs::create_directory(dir_ / "folder");
  // locale defaults to C, whose system reasons are in English; the German cases expect the reason
  // translated as well.
  const struct {
    std::vector<std::string> args;
    std::string stdoutPath;
    std::string err;
    std::string locale = "C";
  } cases[] = {
      {{"pic.bmp"},
       "/dev/full",
       "pic.bmp: error writing to standard output: No space left on device\n"},
      {{"-o", "/dev/full", "pic.bmp"},
       "",
       "pic.bmp: error writing to /dev/full: No space left on device\n"},
      {{"-o", "plain/x.txt", "pic.bmp"},
       "",
       "pic.bmp: cannot create file plain/x.txt: Not a directory\n"},
      {{"-o", "folder", "pic.bmp"}, "", "pic.bmp: cannot create file folder: Is a directory\n"},
      {{"--output-dir", "nowhere", "pic.bmp"},
       "",
       "pic.bmp: cannot create file nowhere/pic.txt: No such file or directory\n"},
      // The reason speaks the language of the message.
      {{"-o", "/dev/full", "pic.bmp"},
       "",
       "pic.bmp: Fehler beim Schreiben in /dev/full: Auf dem Gerät ist kein Speicherplatz mehr "
       "verfügbar\n",
       kGerman},
      {{"pic.bmp"},
       "/dev/full",
       "pic.bmp: Fehler beim Schreiben in die Standardausgabe: Auf dem Gerät ist kein "
       "Speicherplatz mehr verfügbar\n",
       kGerman},
  };
  // Each case fails on its output: /dev/full refuses writes with ENOSPC both as standard output
  // and as -o, a path through a plain file or naming a folder cannot be created, and --output-dir
  // needs an existing folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The German cases are skipped where LocaleDir() is empty.
    if (c.locale != "C" && LocaleDir().empty()) continue;
    TRunOptions options;
    options.StdoutPath = c.stdoutPath;
    options.Locale = c.locale;
    const TRun run = RunTool(dir_, c.args, options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, c.err);
  }
  // After all cases the folder is as before: no output in part, no temporary, and plain unchanged.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"folder", "pic.bmp", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(ReadFile(dir_ / "plain"), "not a folder");
}

// Each refusal exits 2 and writes nothing to standard output. Prefixes of option names resolve as
// in getopt_long, so --rang=0 reaches the check of --range, and --gr=1 is --gray, which takes no
// value.
TEST_F(MatrixToolTest, UsageErrorsExitTwoAndWriteNothing) {
  KARVELIN_REQUIRE_GERMAN_LOCALE();
  const struct {
    std::vector<std::string> args;
    std::string message;  // the first line on standard error, after "karvelin-matrix: "
  } cases[] = {
      {{}, "Kein Bild angegeben"},
      {{"-o", "x.txt", "pic.bmp", "pic.bmp"},
       "-o nimmt nur ein Bild; für mehrere Bilder --output-dir verwenden"},
      {{"-o", "x.txt", "--output-dir", ".", "pic.bmp"},
       "-o und --output-dir schließen einander aus"},
      {{"--range", "0", "pic.bmp"}, "Ungültiger Bereich „0“ für --range (erlaubt: 1 bis 32767)"},
      {{"--range", "32768", "pic.bmp"},
       "Ungültiger Bereich „32768“ für --range (erlaubt: 1 bis 32767)"},
      {{"--range", "12x", "pic.bmp"},
       "Ungültiger Bereich „12x“ für --range (erlaubt: 1 bis 32767)"},
      {{"--jobs", "0", "pic.bmp"}, "Ungültige Anzahl „0“ für --jobs (erlaubt: 1 bis 1024)"},
      {{"-j", "1025", "pic.bmp"}, "Ungültige Anzahl „1025“ für --jobs (erlaubt: 1 bis 1024)"},
      {{"--jobs=-2", "pic.bmp"}, "Ungültige Anzahl „-2“ für --jobs (erlaubt: 1 bis 1024)"},
      {{"--separator", "12345678901", "pic.bmp"},
       "Das Trennzeichen „12345678901“ ist länger als 10 Zeichen"},
      {{"--separator", "\xE2\x86\x92", "pic.bmp"},
       "Das Trennzeichen „\xE2\x86\x92“ enthält Zeichen außerhalb von Windows-1252"},
      {{"--decimal-separator", ",,", "pic.bmp"},
       "Das Dezimaltrennzeichen „,,“ muss genau ein Zeichen aus Windows-1252 sein"},
      {{"--decimal-separator=", "pic.bmp"},
       "Das Dezimaltrennzeichen „“ muss genau ein Zeichen aus Windows-1252 sein"},
      {{"--decimal-separator", "\xE2\x86\x92", "pic.bmp"},
       "Das Dezimaltrennzeichen „\xE2\x86\x92“ muss genau ein Zeichen aus Windows-1252 sein"},
      {{"--form", "rgb", "pic.bmp"},
       "Unbekannte Zahlenform „rgb“ (erlaubt: winrgb, hex, normalized)"},
      {{"--bogus", "pic.bmp"}, "Unbekannte Option: --bogus"},
      {{"-qx", "pic.bmp"}, "Unbekannte Option: -x"},
      {{"pic.bmp", "--range"}, "Option --range: Wert fehlt"},
      {{"--gray=yes", "pic.bmp"}, "Option --gray nimmt keinen Wert"},
      // A beginning of several options' names, as getopt_long refuses it; a whole name wins.
      {{"--out=x.txt", "pic.bmp"}, "Mehrdeutige Option: --out (möglich: --output, --output-dir)"},
      {{"--chan", "red", "pic.bmp"}, "Mehrdeutige Option: --chan (möglich: --channel, --channels)"},
      {{"--channel=red", "--rang=0", "pic.bmp"},
       "Ungültiger Bereich „0“ für --range (erlaubt: 1 bis 32767)"},
      {{"--gr=1", "pic.bmp"}, "Option --gr nimmt keinen Wert"},
      {{"--output-dir", "out", "pic.bmp", "sub/pic.bmp"},
       "Die Bilder „pic.bmp“ und „sub/pic.bmp“ ergäben beide „out/pic.txt“"},
      {{"-", "-"}, "Die Standardeingabe kann nur einmal gelesen werden"},
      // A picture named in a message cannot start a line of its own.
      {{"--output-dir", "out", "a\nb.bmp", "a\nb.png"},
       "Die Bilder „a\\nb.bmp“ und „a\\nb.png“ ergäben beide „out/a\\nb.txt“"},
  };
  TRunOptions german;
  german.Locale = kGerman;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRun run = RunTool(dir_, c.args, german);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    // The message follows the tool's name and is followed by the German hint line.
    EXPECT_EQ(run.Err, "karvelin-matrix: " + c.message + "\nHilfe: karvelin-matrix --help\n");
  }
  // No refused command line writes a file.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"pic.bmp"}));

  // The English hint line is worded differently from the German one, not only translated.
  const TRun english = RunTool(dir_, {"pic.bmp", "--range"});
  EXPECT_EQ(english.Status, 2);
  EXPECT_EQ(english.Err,
            "karvelin-matrix: option --range: value missing\n"
            "Try 'karvelin-matrix --help' for more information.\n");
}

// --portable under a German locale, whose decimal separator is a comma: a point, no separator at
// the end of a line, LF; the options it stands for, given too, win in either order. Several
// pictures on standard output come with a note (not with -q).
TEST_F(MatrixToolTest, PortableMatricesReadTheSameEverywhere) {
  // For example, --range 1 with --fraction gives red 1 as 1 / 16777215 = 5.96046483281045E-8. In
  // the third case --line-end=crlf keeps CR LF though it comes before --portable, while the
  // trailing separator stays dropped.
  KARVELIN_REQUIRE_GERMAN_LOCALE();
  TRunOptions german;
  german.Locale = kGerman;
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--portable", "--range=1", "--fraction", "pic.bmp"},
       "0\t5.96046483281045E-8\t0.996093809371818\n0.0711110872692518\t0.501960784313725\t1\n"},
      {{"--range=1", "--fraction", "pic.bmp"},
       "0\t5,96046483281045E-8\t0,996093809371818\t\r\n0,0711110872692518\t0,"
       "501960784313725\t1\t\r\n"},
      {{"--line-end=crlf", "--portable", "--form=winrgb", "pic.bmp"},
       "0\t1\t16711680\r\n1193046\t8421504\t16777215\r\n"},
      {{"--portable", "--decimal-separator=,", "--range=1", "--fraction", "pic.bmp"},
       "0\t5,96046483281045E-8\t0,996093809371818\n0,0711110872692518\t0,501960784313725\t1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRun run = RunTool(dir_, c.args, german);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.expected);
    EXPECT_EQ(run.Err, "");
  }
  // The two matrices run together on standard output, so a note goes to standard error; -q
  // silences it.
  const TRun two = RunTool(dir_, {"--portable", "--form=winrgb", "pic.bmp", "pic.bmp"});
  EXPECT_EQ(two.Out, std::string("0\t1\t16711680\n1193046\t8421504\t16777215\n") +
                         "0\t1\t16711680\n1193046\t8421504\t16777215\n");
  EXPECT_EQ(two.Err,
            "karvelin-matrix: note: the matrices of the 2 pictures follow each other with no "
            "boundary; --output-dir writes a file for each\n");
  EXPECT_EQ(RunTool(dir_, {"-q", "pic.bmp", "pic.bmp"}).Err, "");
}

// The progress line on a terminal without escape sequences (TERM=dumb): spaces clear it.
TEST(ProgressDisplay, ADumbTerminalGetsNoEscapeSequences) {
  const char* term = std::getenv("TERM");
  // setenv changes TERM for the whole process, so its value is saved here and put back at the end.
  const std::string saved = term != nullptr ? term : "";
  for (const bool dumb : {true, false}) {
    SCOPED_TRACE(dumb);
    ::setenv("TERM", dumb ? "dumb" : "xterm", 1);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      TProgressDisplay progress(fds[1], "pic.bmp", true);
      progress.SetPhase("matrix", 100);
      progress.SetDone(100);
      progress.SetPhase("x", 100);
      progress.SetDone(5);
    }
    ::close(fds[1]);
    std::string shown;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    ::close(fds[0]);
    // "pic.bmp: matrix 100 %" is 21 characters and "pic.bmp: x 5 %" is 14, so 7 spaces cover the
    // rest of the longer line and 14 spaces clear the shorter one at the end; otherwise ESC [K
    // clears to the end of the line.
    if (dumb) {
      // The shorter line covers the longer one; the clearing covers the shorter one.
      EXPECT_EQ(shown, "\rpic.bmp: matrix 100 %\rpic.bmp: x 5 %" + std::string(7, ' ') + "\r" +
                           std::string(14, ' ') + "\r");
    } else {
      EXPECT_EQ(shown, "\rpic.bmp: matrix 100 %\x1b[K\rpic.bmp: x 5 %\x1b[K\r\x1b[K");
    }
  }
  if (term != nullptr) {
    ::setenv("TERM", saved.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

TEST_F(MatrixToolTest, HelpAndVersionInBothLanguages) {
  KARVELIN_REQUIRE_GERMAN_LOCALE();
  TRunOptions german;
  german.Locale = kGerman;
  // --help is answered even after an invalid --range 0, and exits 0.
  const TRun help = RunTool(dir_, {"--range", "0", "--help"}, german);
  EXPECT_EQ(help.Status, 0);
  // rfind from position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(help.Out.rfind("Aufruf: karvelin-matrix [OPTION]... BILD...\n", 0), 0u);
  EXPECT_NE(help.Out.find("\nOptionen:\n"), std::string::npos);
  EXPECT_NE(help.Out.find("\nExit-Status:\n"), std::string::npos);
  EXPECT_EQ(help.Err, "");

  const TRun english = RunTool(dir_, {"-h"});
  EXPECT_EQ(english.Status, 0);
  EXPECT_EQ(english.Out.rfind("Usage: karvelin-matrix [OPTION]... PICTURE...\n", 0), 0u);
  EXPECT_NE(english.Out.find("\nOptions:\n"), std::string::npos);
  EXPECT_NE(english.Out.find("\nExit status:\n"), std::string::npos);

  // Under an ISO-8859-1 locale the help is in that encoding: "Ländereinstellungen".
  if (Latin1Conversion()) {
    german.Locale = "de_DE.ISO-8859-1";
    const TRun latin1 = RunTool(dir_, {"--help"}, german);
    EXPECT_NE(latin1.Out.find("L\xE4ndereinstellungen"), std::string::npos);
  }

  const TRun version = RunTool(dir_, {"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.starts_with("karvelin-matrix 0.")) << version.Out;
  EXPECT_TRUE(version.Out.ends_with("\n"));
  // The version is a single line: its only newline is the last byte.
  EXPECT_EQ(version.Out.find('\n'), version.Out.size() - 1);
}

TEST_F(MatrixToolTest, ArgumentsAreReadInTheLocalesEncoding) {
  KARVELIN_REQUIRE_GERMAN_LOCALE();
  KARVELIN_REQUIRE_LATIN1_CONVERSION();
  TRunOptions latin1;
  latin1.Locale = "de_DE.ISO-8859-1";
  // "ä" is one byte, E4, in ISO-8859-1 as in Windows-1252.
  const TRun run = RunTool(dir_, {"--form", "hex", "--separator", "\xE4", "pic.bmp"}, latin1);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "#000000\xE4#010000\xE4#0000FF\xE4\r\n#563412\xE4#808080\xE4#FFFFFF\xE4\r\n");

  // A message comes back in that encoding too: "„" does not exist there.
  const TRun refused = RunTool(
      dir_, {"--separator", "\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4", "pic.bmp"}, latin1);
  EXPECT_EQ(refused.Status, 2);
  EXPECT_EQ(refused.Err,
            "karvelin-matrix: Das Trennzeichen ?\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4\xE4? ist "
            "l\xE4nger als 10 Zeichen\nHilfe: karvelin-matrix --help\n");

  // Under the C locale arguments are taken as UTF-8: a lone E4 is no character there.
  const TRun invalid = RunTool(dir_, {"--separator", "\xE4", "pic.bmp"});
  EXPECT_EQ(invalid.Status, 2);
}

TEST(OutputDirTarget, DropsOnlyTheLastExtensionOfTheFileName) {
  const struct {
    const char* dir;
    const char* picture;
    const char* target;
  } cases[] = {
      {"out", "pic.bmp", "out/pic.txt"},         {"out", "a/b/scan.v2.bmp", "out/scan.v2.txt"},
      {"out/", "Bild.BMP", "out/Bild.txt"},      {"out", "../x.y/noext", "out/noext.txt"},
      {"out", ".hidden.bmp", "out/.hidden.txt"}, {"out", "-", "out/stdin.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputDirTarget(c.dir, c.picture), c.target) << c.picture;
  }
}

TEST_F(MatrixToolTest, OutputDirNamesEachPictureAfterItsFile) {
  fs::create_directories(dir_ / "sub");
  TBmpLayout layout;
  layout.Width = 2;
  layout.Pixels = {0, 16777215};
  WriteFile(dir_ / "sub" / "scan.v2.bmp", AsString(BuildBmp(layout)));
  fs::create_directory(dir_ / "out");
  const TRun run =
      RunTool(dir_, {"--form", "hex", "--output-dir", "out", "pic.bmp", "sub/scan.v2.bmp"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"pic.txt", "scan.v2.txt"}));
  // The two-pixel picture gives one row: black and white in hex, with the trailing tab and CR LF.
  EXPECT_EQ(ReadFile(dir_ / "out" / "scan.v2.txt"), "#000000\t#FFFFFF\t\r\n");
}

}  // namespace
}  // namespace karvelin
