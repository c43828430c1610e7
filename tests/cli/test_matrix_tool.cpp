// karvelin-matrix end to end: the bytes it writes, how it replaces files, its exit statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "matrix_tool.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A bottom-up 24-bit BMP; `pixels` are TColor values (0x00BBGGRR), top row first.
std::string Bmp24(int width, int height, const std::vector<std::uint32_t>& pixels) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  PutLe(bmp, 54 + stride * height, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 54, 4);
  PutLe(bmp, 40, 4);
  PutLe(bmp, width, 4);
  PutLe(bmp, height, 4);
  PutLe(bmp, 1, 2);
  PutLe(bmp, 24, 2);
  PutLe(bmp, 0, 4);
  PutLe(bmp, stride * height, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = pixels[y * width + x];
      bmp.push_back(static_cast<char>((c >> 16) & 0xFF));
      bmp.push_back(static_cast<char>((c >> 8) & 0xFF));
      bmp.push_back(static_cast<char>(c & 0xFF));
    }
    bmp.append(stride - width * 3, '\0');
  }
  return bmp;
}

// A placeable Windows metafile holding only its header and the end record: loads, has no pixels.
std::string PlaceableWmf() {
  std::string wmf;
  PutLe(wmf, 0x9AC6CDD7, 4);
  PutLe(wmf, 0, 2);                                 // handle
  for (int v : {0, 0, 100, 100}) PutLe(wmf, v, 2);  // bounding box
  PutLe(wmf, 1440, 2);                              // units per inch
  PutLe(wmf, 0, 4);                                 // reserved
  std::uint16_t checksum = 0;
  for (int i = 0; i < 20; i += 2) {
    checksum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(wmf[i]) |
                                           static_cast<unsigned char>(wmf[i + 1]) << 8);
  }
  PutLe(wmf, checksum, 2);
  for (std::uint32_t v : {1u, 9u, 0x300u}) PutLe(wmf, v, 2);  // type, header words, version
  PutLe(wmf, 12, 4);                                          // size in words
  PutLe(wmf, 0, 2);                                           // objects
  PutLe(wmf, 3, 4);                                           // largest record
  PutLe(wmf, 0, 2);                                           // parameters
  PutLe(wmf, 3, 4);                                           // end record: 3 words,
  PutLe(wmf, 0, 2);                                           // function 0
  return wmf;
}

// Six pixels whose texts are hand-checked: black, red 1, pure blue, hexadecimal 123456,
// grey 128 and white.
const std::string& SixPixels() {
  static const std::string bmp = Bmp24(3, 2, {0, 1, 16711680, 1193046, 8421504, 16777215});
  return bmp;
}

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs the built tool in `cwd` under LC_ALL=C; standard output goes to `stdoutPath` when given.
TRun RunTool(const fs::path& cwd, const std::vector<std::string>& args,
             const std::string& stdoutPath = "") {
  const fs::path outFile = cwd / ".run.out";
  const fs::path errFile = cwd / ".run.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const std::string out = stdoutPath.empty() ? outFile.string() : stdoutPath;
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
    ::setenv("LC_ALL", "C", 1);
    std::vector<char*> argv{const_cast<char*>(KARVELIN_MATRIX_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KARVELIN_MATRIX_EXE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  TRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = stdoutPath.empty() ? ReadFile(outFile) : "";
  run.Err = ReadFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return run;
}

class MatrixToolTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "karvelin-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    WriteFile(dir_ / "pic.bmp", SixPixels());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(MatrixToolTest, WritesTheWindowsBytesInEveryForm) {
  // "ä" ten times: ten characters but twenty bytes in UTF-8, one byte each in Windows-1252.
  std::string ae10Utf8;
  for (int i = 0; i < 10; ++i) ae10Utf8 += "\xC3\xA4";
  const std::string ae10(10, '\xE4');
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--form", "winrgb"}, "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n"},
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
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("pic.bmp");
    const TRun run = RunTool(dir_, args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, c.expected);
  }
}

TEST_F(MatrixToolTest, FileOutputReplacesALongerFileCompletely) {
  WriteFile(dir_ / "out.txt", std::string(5000, 'x'));
  const TRun run = RunTool(dir_, {"--form", "winrgb", "-o", "out.txt", "pic.bmp"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n");
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.txt", "pic.bmp"}));
}

// A raster whose row `failRow` cannot be read, so the failure comes after earlier rows have
// already reached the temporary file (each row is larger than the write buffer).
class TFailingRaster : public TPictureRaster {
 public:
  explicit TFailingRaster(int failRow) : failRow_(failRow) {}
  int Width() const override { return 300000; }
  int Height() const override { return 3; }
  TColor GetPixel(int, int y) const override {
    if (y == failRow_) throw EInvalidOperation(kMsgNotABitmap);
    return 16777215;
  }
  void SetPixel(int, int, TColor) override {}

 private:
  int failRow_;
};

TEST_F(MatrixToolTest, FailureMidWayKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string old = "old contents\r\n";
  WriteFile(dir_ / "out.txt", old);
  TFailingRaster raster(1);
  TConvertOptions options;
  options.Form = pfHtmlHex;
  TProgressDisplay progress(2, "x", false);
  EXPECT_THROW(WriteMatrixFile(raster, options, (dir_ / "out.txt").string(), progress),
               EInvalidOperation);
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), old);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.txt", "pic.bmp"}));

  // The same raster without the fault writes all three rows of 2.4 MB each.
  TFailingRaster sound(-1);
  WriteMatrixFile(sound, options, (dir_ / "new.txt").string(), progress);
  EXPECT_EQ(fs::file_size(dir_ / "new.txt"), 3u * (300000u * 8u + 2u));
}

TEST_F(MatrixToolTest, ExitStatusOneWhenAPictureFailsAndTheOthersStillConvert) {
  WriteFile(dir_ / "bad.bmp", "GIF89a, not a bitmap at all");
  WriteFile(dir_ / "meta.wmf", PlaceableWmf());
  WriteFile(dir_ / "grey.bmp", Bmp24(1, 1, {8421504}));
  fs::create_directory(dir_ / "out");
  WriteFile(dir_ / "out" / "meta.txt", "keep\r\n");
  const TRun run = RunTool(dir_, {"--form", "winrgb", "--output-dir", "out", "pic.bmp", "bad.bmp",
                                  "meta.wmf", "missing.bmp", "grey.bmp"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "bad.bmp: Bitmap ist ungültig\n"
            "meta.wmf: Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält\n"
            "missing.bmp: Datei missing.bmp kann nicht geöffnet werden\n");
  EXPECT_EQ(ReadFile(dir_ / "out" / "pic.txt"),
            "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n");
  EXPECT_EQ(ReadFile(dir_ / "out" / "grey.txt"), "8421504\t\r\n");
  // The metafile failed after its temporary was made: the old file stays, the temporary goes.
  EXPECT_EQ(ReadFile(dir_ / "out" / "meta.txt"), "keep\r\n");
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"grey.txt", "meta.txt", "pic.txt"}));
}

// A metafile of 0 x 0 pixels has no pixels to walk, yet it is no bitmap: the run fails.
TEST_F(MatrixToolTest, EmptyMetafileFailsAndKeepsTheOutputFile) {
  const auto wmf = test::BuildPlaceableWmf({7, 7, 7, 7}, 1440);
  WriteFile(dir_ / "empty.wmf", std::string(wmf.begin(), wmf.end()));
  WriteFile(dir_ / "out.txt", "keep\r\n");
  const TRun run = RunTool(dir_, {"-o", "out.txt", "empty.wmf"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "empty.wmf: Ein Bild kann nur ge\u00E4ndert werden, wenn es ein Bitmap enth\u00E4lt\n");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "keep\r\n");
}

TEST_F(MatrixToolTest, WriteFailuresAreReportedAndLeaveNothingBehind) {
  WriteFile(dir_ / "plain", "not a folder");
  fs::create_directory(dir_ / "folder");
  const struct {
    std::vector<std::string> args;
    std::string stdoutPath;
    std::string err;
  } cases[] = {
      {{"pic.bmp"},
       "/dev/full",
       "pic.bmp: Fehler beim Schreiben in die Standardausgabe: No space left on device\n"},
      {{"-o", "/dev/full", "pic.bmp"},
       "",
       "pic.bmp: Fehler beim Schreiben in /dev/full: No space left on device\n"},
      {{"-o", "plain/x.txt", "pic.bmp"},
       "",
       "pic.bmp: Datei plain/x.txt kann nicht erstellt werden: Not a directory\n"},
      {{"-o", "folder", "pic.bmp"},
       "",
       "pic.bmp: Datei folder kann nicht erstellt werden: Is a directory\n"},
      {{"--output-dir", "nowhere", "pic.bmp"},
       "",
       "pic.bmp: Datei nowhere/pic.txt kann nicht erstellt werden: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRun run = RunTool(dir_, c.args, c.stdoutPath);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, c.err);
  }
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"folder", "pic.bmp", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(ReadFile(dir_ / "plain"), "not a folder");
}

TEST_F(MatrixToolTest, UsageErrorsExitTwoAndWriteNothing) {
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
      {{"pic.bmp", "--range"}, "Option --range: Wert fehlt"},
      {{"--range", "3", "--range", "4", "pic.bmp"},
       "Option --range darf nur einmal angegeben werden"},
      {{"--output-dir", "out", "pic.bmp", "sub/pic.bmp"},
       "Die Bilder „pic.bmp“ und „sub/pic.bmp“ ergäben beide „out/pic.txt“"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRun run = RunTool(dir_, c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "karvelin-matrix: " + c.message + "\nHilfe: karvelin-matrix --help\n");
  }
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"pic.bmp"}));

  const TRun help = RunTool(dir_, {"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Out.rfind("Aufruf: karvelin-matrix [Optionen] BILD...\n", 0), 0u);
  EXPECT_EQ(help.Err, "");
}

TEST(OutputDirTarget, DropsOnlyTheLastExtensionOfTheFileName) {
  const struct {
    const char* dir;
    const char* picture;
    const char* target;
  } cases[] = {
      {"out", "pic.bmp", "out/pic.txt"},         {"out", "a/b/scan.v2.bmp", "out/scan.v2.txt"},
      {"out/", "Bild.BMP", "out/Bild.txt"},      {"out", "../x.y/noext", "out/noext.txt"},
      {"out", ".hidden.bmp", "out/.hidden.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputDirTarget(c.dir, c.picture), c.target) << c.picture;
  }
}

TEST_F(MatrixToolTest, OutputDirNamesEachPictureAfterItsFile) {
  fs::create_directories(dir_ / "sub");
  WriteFile(dir_ / "sub" / "scan.v2.bmp", Bmp24(2, 1, {0, 16777215}));
  fs::create_directory(dir_ / "out");
  const TRun run =
      RunTool(dir_, {"--form", "hex", "--output-dir", "out", "pic.bmp", "sub/scan.v2.bmp"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Listing(dir_ / "out"), (std::set<std::string>{"pic.txt", "scan.v2.txt"}));
  EXPECT_EQ(ReadFile(dir_ / "out" / "scan.v2.txt"), "#000000\t#FFFFFF\t\r\n");
}

}  // namespace
}  // namespace karvelin
