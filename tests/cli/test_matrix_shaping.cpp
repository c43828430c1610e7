// karvelin-matrix's channel matrices and output shaping: hand-checked bytes of each option, and
// the command lines it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process.h"
#include "matrix_tool.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

// Each test gets a folder holding pic.bmp with six hand-checked pixels; Matrix runs the tool in
// process in that folder with the picture as the last operand, so each case lists options only.
class MatrixShapingTest : public TToolFolder {
 protected:
  // Under LC_ALL=C the tool takes its arguments as UTF-8, so the cases can pass separators as
  // UTF-8 bytes and expect Windows-1252 or UTF-8 bytes out.
  void SetUp() override {
    TToolFolder::SetUp();
    ::setenv("LC_ALL", "C", 1);
    // Black, red 1, pure blue, hexadecimal 123456 (red 86, green 52, blue 18), grey 128, white.
    TBmpLayout layout;
    layout.Width = 3;
    layout.Height = 2;
    // In the winrgb number red is the low byte: 16711680 is FF0000 in hexadecimal, hence pure
    // blue, and 1193046 is 123456.
    layout.Pixels = {0, 1, 16711680, 1193046, 8421504, 16777215};
    WriteFile(dir_ / "pic.bmp", AsString(BuildBmp(layout)));
  }
  // args comes by value, so appending the picture leaves the caller's case list unchanged.
  TInProcessRun Matrix(std::vector<std::string> args) {
    args.push_back("pic.bmp");
    return RunInProcess(RunMatrixTool, dir_, args);
  }
};

TEST_F(MatrixShapingTest, ChannelsAndShapingGiveTheseBytes) {
  // --channel takes one channel's level, 0 to 255, and scales it onto the range: red 86 of the
  // 123456 pixel with --range 100 gives 86 × 100 / 255 ≈ 33.73, printed as 34, or as
  // 33,7254901960784 with --fraction and a comma.
  const struct {
    std::vector<std::string> Args;
    std::string Expected;
  } cases[] = {
      {{"--form", "winrgb", "--no-trailing-separator", "--line-end", "lf"},
       "0\t1\t16711680\n1193046\t8421504\t16777215\n"},
      {{"--form", "winrgb", "--line-end", "crlf"},
       "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n"},
      {{"--form", "hex", "--no-trailing-separator", "--separator", "; "},
       "#000000; #010000; #0000FF\r\n#563412; #808080; #FFFFFF\r\n"},
      // Without a separator there is nothing to drop.
      {{"--form", "winrgb", "--no-trailing-separator", "--separator="},
       "0116711680\r\n1193046842150416777215\r\n"},
      // "€§" and "·": one byte each in Windows-1252, two and three in UTF-8.
      {{"--form", "hex", "--separator", "\xE2\x82\xAC\xC2\xA7"},
       "#000000\x80\xA7#010000\x80\xA7#0000FF\x80\xA7\r\n"
       "#563412\x80\xA7#808080\x80\xA7#FFFFFF\x80\xA7\r\n"},
      {{"--form", "hex", "--separator", "\xE2\x82\xAC\xC2\xA7", "--encoding", "utf-8",
        "--no-trailing-separator"},
       "#000000\xE2\x82\xAC\xC2\xA7#010000\xE2\x82\xAC\xC2\xA7#0000FF\r\n"
       "#563412\xE2\x82\xAC\xC2\xA7#808080\xE2\x82\xAC\xC2\xA7#FFFFFF\r\n"},
      {{"--fraction", "--decimal-separator", "\xC2\xB7", "--encoding", "utf-8"},
       "0\t1\xC2\xB7"
       "51991853236667E-5\t254\xC2\xB7"
       "003921389814\t\r\n"
       "18\xC2\xB7"
       "1333272536592\t128\t255\t\r\n"},
      {{"--fraction", "--decimal-separator", "\xC2\xB7", "--encoding", "windows-1252"},
       "0\t1\xB7"
       "51991853236667E-5\t254\xB7"
       "003921389814\t\r\n"
       "18\xB7"
       "1333272536592\t128\t255\t\r\n"},
      // A channel's level, scaled onto the range like the grey colour of that level.
      {{"--channel", "red"}, "0\t1\t0\t\r\n86\t128\t255\t\r\n"},
      {{"--channel", "green"}, "0\t0\t0\t\r\n52\t128\t255\t\r\n"},
      {{"--channel", "blue", "--fraction"}, "0\t0\t255\t\r\n18\t128\t255\t\r\n"},
      {{"--channel", "gray"}, "0\t0\t27\t\r\n58\t128\t255\t\r\n"},
      {{"--channel", "red", "--range", "100"}, "0\t0\t0\t\r\n34\t50\t100\t\r\n"},
      {{"--channel", "red", "--range", "100", "--fraction", "--decimal-separator", ",",
        "--no-trailing-separator", "--line-end", "lf", "--form", "normalized"},
       "0\t0,392156862745098\t0\n33,7254901960784\t50,1960784313725\t100\n"},
      // The grey pass first: every channel is the grey level.
      {{"--channel", "blue", "--gray"}, "0\t0\t27\t\r\n58\t128\t255\t\r\n"},
  };
  for (const auto& c : cases) {
    const TInProcessRun run = Matrix(c.Args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Every case has at least two arguments, so naming the first two in the failure message stays
    // in range.
    EXPECT_EQ(run.Out, c.Expected) << c.Args[0] << " " << c.Args[1];
  }
}

// --channels gives three files named after the picture with the channel before .txt; their values
// are those of the --channel cases above, here without the trailing separator and with LF.
TEST_F(MatrixShapingTest, ChannelsWritesThreeFilesInOnePass) {
  fs::create_directory(dir_ / "out");
  const TInProcessRun run =
      Matrix({"--channels", "--output-dir", "out", "--no-trailing-separator", "--line-end", "lf"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Listing(dir_ / "out"),
            (std::set<std::string>{"pic.red.txt", "pic.green.txt", "pic.blue.txt"}));
  EXPECT_EQ(ReadFile(dir_ / "out/pic.red.txt"), "0\t1\t0\n86\t128\t255\n");
  EXPECT_EQ(ReadFile(dir_ / "out/pic.green.txt"), "0\t0\t0\n52\t128\t255\n");
  EXPECT_EQ(ReadFile(dir_ / "out/pic.blue.txt"), "0\t0\t255\n18\t128\t255\n");
}

// The refused lines are conflicts (--channels without --output-dir, with -o or with --channel, a
// channel with the winrgb or hex form), a value outside its list, and a value given to an option
// that takes none.
TEST_F(MatrixShapingTest, RefusedCommandLinesExitTwoAndWriteNothing) {
  fs::create_directory(dir_ / "out");
  const std::vector<std::vector<std::string>> cases = {
      {"--channels"},
      {"--channels", "-o", "x.txt"},
      {"--channels", "--channel", "red", "--output-dir", "out"},
      {"--channel", "opacity"},
      {"--channel", "red", "--form", "winrgb"},
      {"--channels", "--form", "hex", "--output-dir", "out"},
      {"--line-end", "cr"},
      {"--encoding", "latin1"},
      {"--no-trailing-separator=yes"},
  };
  // The checks run after each case, so a file that one case writes wrongly fails that case and not
  // a later one.
  for (const auto& args : cases) {
    const TInProcessRun run = Matrix(args);
    EXPECT_EQ(run.Status, 2) << args[0];
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
  }
}

}  // namespace
}  // namespace karvelin
