// karvelin-matrix --depth=16 and --channel=alpha: the samples of pictures written here give their
// exact values for every channel, from a file, from standard input that is a file and from a
// pipe; an 8-bit picture's 16-bit matrix is 257 times its 8-bit one; the usage errors; a file cut
// short fails at its row, the rows before it written; and a tall 16-bit picture streams in little
// memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/png_builder.h"
#include "tool_launcher.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

#if KARVELIN_HAVE_FORMATS

struct TSamples {
  std::uint16_t R, G, B, A;
};

std::string Be16(std::initializer_list<std::uint16_t> values) {
  std::string bytes;
  for (const std::uint16_t v : values)
    bytes += static_cast<char>(v >> 8), bytes += static_cast<char>(v);
  return bytes;
}

struct TPictureCase {
  const char* Name;
  std::string Bytes;
  int Width;
  std::vector<TSamples> Expected;  // row by row
  bool EightBit;                   // every sample v x 257: grey is the 8-bit grey level x 257
};

// An uncompressed little-endian TIFF of 16-bit samples, one strip a page: grey, or RGB with an
// unassociated alpha sample. Each page holds `width` x rows samples (times 1 or 4).
std::string Tiff16(int width, int height, bool rgba, const std::vector<std::vector<std::uint16_t>>& pages) {
  const int perPixel = rgba ? 4 : 1;
  std::string bytes("II*\0\0\0\0\0", 8);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  std::size_t link = 4;  // where the offset of the next page goes
  for (const std::vector<std::uint16_t>& samples : pages) {
    const auto dataAt = static_cast<std::uint32_t>(bytes.size());
    for (const std::uint16_t v : samples) bytes += static_cast<char>(v), bytes += static_cast<char>(v >> 8);
    const auto bitsAt = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < perPixel; ++i) bytes += std::string("\x10\0", 2);
    if (bytes.size() % 2 != 0) bytes += '\0';
    put32(link, static_cast<std::uint32_t>(bytes.size()));
    const std::uint32_t byteCount = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::array<std::uint32_t, 4>> tags{  // tag, type (3 short, 4 long), count, value
        {256, 4, 1, static_cast<std::uint32_t>(width)},
        {257, 4, 1, static_cast<std::uint32_t>(height)},
        {258, 3, static_cast<std::uint32_t>(perPixel), perPixel > 2 ? bitsAt : 16},
        {259, 3, 1, 1},
        {262, 3, 1, rgba ? 2u : 1u},
        {273, 4, 1, dataAt},
        {277, 3, 1, static_cast<std::uint32_t>(perPixel)},
        {278, 4, 1, static_cast<std::uint32_t>(height)},
        {279, 4, 1, byteCount},
        {284, 3, 1, 1}};
    if (rgba) tags.push_back({338, 3, 1, 2});
    bytes += static_cast<char>(tags.size()), bytes += '\0';
    for (const auto& [tag, type, count, value] : tags) {
      std::string entry(12, '\0');
      entry[0] = static_cast<char>(tag), entry[1] = static_cast<char>(tag >> 8);
      entry[2] = static_cast<char>(type);
      for (int i = 0; i < 4; ++i) entry[4 + i] = static_cast<char>(count >> (8 * i));
      for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<char>(value >> (8 * i));
      bytes += entry;
    }
    link = bytes.size();
    bytes += std::string(4, '\0');
  }
  return bytes;
}

std::vector<TPictureCase> Pictures() {
  std::vector<TPictureCase> cases;
  {
    TPngLayout l;
    l.Width = 3, l.Height = 2, l.Depth = 16, l.ColorType = 6;
    l.Samples = {0,   1,     2, 3,     65535, 32768, 257, 0,   12345, 54321, 40000, 1000,
                 258, 65534, 7, 65535, 100,   200,   300, 400, 65535, 65535, 65535, 32767};
    cases.push_back({"rgba16.png",
                     BuildPng(l),
                     3,
                     {{0, 1, 2, 3},
                      {65535, 32768, 257, 0},
                      {12345, 54321, 40000, 1000},
                      {258, 65534, 7, 65535},
                      {100, 200, 300, 400},
                      {65535, 65535, 65535, 32767}},
                     false});
  }
  {
    // Interlaced, so read whole.
    TPngLayout l;
    l.Width = 3, l.Height = 3, l.Depth = 16, l.ColorType = 4, l.Interlaced = true;
    l.Samples = {0, 65535, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 60000, 128, 65535, 0};
    std::vector<TSamples> expected;
    for (std::size_t i = 0; i < l.Samples.size(); i += 2) {
      const std::uint16_t g = l.Samples[i];
      expected.push_back({g, g, g, l.Samples[i + 1]});
    }
    cases.push_back({"greyalpha16_interlaced.png", BuildPng(l), 3, expected, false});
  }
  {
    // tRNS of one colour: the pixel of that colour (all three samples) is transparent.
    TPngLayout l;
    l.Width = 2, l.Height = 1, l.Depth = 16, l.ColorType = 2;
    l.Samples = {1000, 2000, 3000, 1000, 2000, 3001};
    const std::string trns = Be16({1000, 2000, 3000});
    l.Transparency.assign(trns.begin(), trns.end());
    cases.push_back({"rgb16_trns.png",
                     BuildPng(l),
                     2,
                     {{1000, 2000, 3000, 0}, {1000, 2000, 3001, 65535}},
                     false});
  }
  {
    // A palette with alpha for its first two entries only.
    TPngLayout l;
    l.Width = 3, l.Height = 1, l.Depth = 8, l.ColorType = 3;
    l.Palette = {10, 20, 30, 40, 50, 60, 255, 128, 0};
    l.Transparency = {0, 128};
    l.Samples = {0, 1, 2};
    cases.push_back(
        {"palette_trns.png",
         BuildPng(l),
         3,
         {{2570, 5140, 7710, 0}, {10280, 12850, 15420, 32896}, {65535, 32896, 0, 65535}},
         true});
  }
  {
    // 2-bit grey, v x 65535 / 3, with the grey level 1 transparent.
    TPngLayout l;
    l.Width = 4, l.Height = 1, l.Depth = 2, l.ColorType = 0;
    l.Samples = {0, 1, 2, 3};
    l.Transparency = {0, 1};
    cases.push_back({"grey2_trns.png",
                     BuildPng(l),
                     4,
                     {{0, 0, 0, 65535},
                      {21845, 21845, 21845, 0},
                      {43690, 43690, 43690, 65535},
                      {65535, 65535, 65535, 65535}},
                     true});
  }
  cases.push_back({"rgba16.pam",
                   "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                       Be16({1, 2, 3, 4, 65535, 40000, 0, 65535}),
                   2,
                   {{1, 2, 3, 4}, {65535, 40000, 0, 65535}},
                   false});
  // Maxval 1000: v x 65535 / 1000 rounded (1 -> 65.535 -> 66, 999 -> 65469.465 -> 65469).
  cases.push_back(
      {"greyalpha1000.pam",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1000\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
           Be16({1, 999, 500, 1000}),
       2,
       {{66, 66, 66, 65469}, {32768, 32768, 32768, 65535}},
       false});
  // Maxval 6, plain: 1 -> 10922.5 and 3 -> 32767.5, halves to even.
  cases.push_back(
      {"plain6.pgm",
       "P2 3 1 6\n1 3 6\n",
       3,
       {{10922, 10922, 10922, 65535}, {32768, 32768, 32768, 65535}, {65535, 65535, 65535, 65535}},
       false});
  cases.push_back({"grey16.pgm",
                   "P5 2 2 65535\n" + Be16({0, 1, 65534, 4660}),
                   2,
                   {{0, 0, 0, 65535},
                    {1, 1, 1, 65535},
                    {65534, 65534, 65534, 65535},
                    {4660, 4660, 4660, 65535}},
                   false});
  cases.push_back({"bits.pbm",
                   std::string("P4 3 1\n\xA0", 8),
                   3,
                   {{0, 0, 0, 65535}, {65535, 65535, 65535, 65535}, {0, 0, 0, 65535}},
                   true});
  cases.push_back({"rgba16.tif",
                   Tiff16(2, 1, true, {{0, 1, 65535, 32768, 12345, 54321, 258, 7}}),
                   2,
                   {{0, 1, 65535, 32768}, {12345, 54321, 258, 7}},
                   false});
  return cases;
}

std::uint16_t Level(const TSamples& s, const std::string& channel, bool eightBit) {
  if (channel == "red") return s.R;
  if (channel == "green") return s.G;
  if (channel == "blue") return s.B;
  if (channel == "alpha") return s.A;
  if (eightBit) {
    return static_cast<std::uint16_t>(
        ((77 * (s.R / 257) + 151 * (s.G / 257) + 28 * (s.B / 257)) >> 8) * 257);
  }
  return static_cast<std::uint16_t>((77 * s.R + 151 * s.G + 28 * s.B) >> 8);
}

// The matrix that --portable gives: the levels, a tab between them, LF after each row.
std::string Matrix(const std::vector<std::uint16_t>& levels, int width) {
  std::string text;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    text += std::to_string(levels[i]);
    text += (i + 1) % static_cast<std::size_t>(width) == 0 ? "\n" : "\t";
  }
  return text;
}

class MatrixToolSamplesTest : public TToolFolder {
 protected:
  // The tool's output with the picture on standard input through a pipe: read whole.
  TRun FromPipe(const std::string& picture, std::vector<std::string> args) {
    args.push_back("-");
    return RunToolFromPipe(dir_, args, ReadFile(dir_ / picture));
  }
};

TEST_F(MatrixToolSamplesTest, EveryChannelGivesThePicturesExactSamples) {
  for (const TPictureCase& picture : Pictures()) {
    SCOPED_TRACE(picture.Name);
    WriteFile(dir_ / picture.Name, picture.Bytes);
    for (const std::string channel : {"red", "green", "blue", "alpha", "gray"}) {
      SCOPED_TRACE(channel);
      std::vector<std::uint16_t> levels;
      std::vector<std::uint16_t> levels8;
      for (const TSamples& s : picture.Expected) {
        levels.push_back(Level(s, channel, picture.EightBit));
        levels8.push_back(static_cast<std::uint16_t>((levels.back() + 128) / 257));
      }
      const std::vector<std::string> args{"--depth=16", "--channel=" + channel, "--portable"};
      std::vector<std::string> withName = args;
      withName.push_back(picture.Name);
      const TRun run = RunTool(dir_, withName);
      EXPECT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
      EXPECT_EQ(run.Out, Matrix(levels, picture.Width));
      if (channel != "red") continue;
      // Standard input, a file (streamed where the file streams) and a pipe (read whole).
      TRunOptions options;
      options.StdinPath = (dir_ / picture.Name).string();
      std::vector<std::string> fromStdin = args;
      fromStdin.push_back("-");
      EXPECT_EQ(RunTool(dir_, fromStdin, options).Out, run.Out);
      EXPECT_EQ(FromPipe(picture.Name, args).Out, run.Out);
    }
    // Alpha at 8 bits: round(a / 257), normalized as the other channels are.
    std::vector<std::uint16_t> alpha;
    for (const TSamples& s : picture.Expected)
      alpha.push_back(static_cast<std::uint16_t>((s.A + 128) / 257));
    EXPECT_EQ(RunTool(dir_, {"--channel=alpha", "--portable", picture.Name}).Out,
              Matrix(alpha, picture.Width));
  }
}

// --page picks a TIFF's page for its samples too, from a file and through a pipe.
TEST_F(MatrixToolSamplesTest, PageOfATiffGivesThatPagesSamples) {
  WriteFile(dir_ / "pages.tif", Tiff16(3, 1, false, {{1, 2, 3}, {65535, 40000, 4}}));
  const std::vector<std::string> args{"--depth=16", "--channel=gray", "--portable", "--page=2"};
  std::vector<std::string> withName = args;
  withName.push_back("pages.tif");
  EXPECT_EQ(RunTool(dir_, withName).Out, "65535\t40000\t4\n");
  EXPECT_EQ(FromPipe("pages.tif", args).Out, "65535\t40000\t4\n");
  const TRun beyond = RunTool(dir_, {"--depth=16", "--channel=gray", "--page=3", "pages.tif"});
  EXPECT_EQ(beyond.Status, 1);
  EXPECT_NE(beyond.Err.find("2"), std::string::npos) << beyond.Err;
}

TEST_F(MatrixToolSamplesTest, ChannelsAtDepth16WriteRedGreenAndBlueFiles) {
  const TPictureCase picture = Pictures().front();
  WriteFile(dir_ / picture.Name, picture.Bytes);
  fs::create_directory(dir_ / "out");
  const TRun run = RunTool(dir_, {"--depth=16", "--channels", "--portable", "--output-dir=out",
                                  "-j4", "--gray", picture.Name});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // --gray makes every channel the grey level, as it does at 8 bits.
  std::vector<std::uint16_t> gray;
  for (const TSamples& s : picture.Expected) gray.push_back(Level(s, "gray", false));
  for (const char* channel : {"red", "green", "blue"}) {
    EXPECT_EQ(ReadFile(dir_ / "out" / (std::string("rgba16.") + channel + ".txt")),
              Matrix(gray, picture.Width))
        << channel;
  }
}

// The layout options shape the 16-bit matrix as they shape every other.
TEST_F(MatrixToolSamplesTest, TheLayoutOptionsShapeTheMatrix) {
  WriteFile(dir_ / "g.pgm", "P5 2 2 65535\n" + Be16({0, 1000, 65535, 7}));
  struct TCase {
    std::vector<std::string> Args;
    std::string Out;
  };
  const TCase cases[] = {
      {{}, "0\t1000\t\r\n65535\t7\t\r\n"},
      {{"--separator=; ", "--no-trailing-separator", "--line-end=lf"}, "0; 1000\n65535; 7\n"},
      {{"--separator=", "--jobs=3"}, "01000\r\n655357\r\n"},
      {{"--separator=\xA7", "--encoding=utf-8"},
       "0\xC2\xA7"
       "1000\xC2\xA7\r\n65535\xC2\xA7"
       "7\xC2\xA7\r\n"},
      {{"--separator=\xA7", "--encoding=windows-1252"},
       "0\xA7"
       "1000\xA7\r\n65535\xA7"
       "7\xA7\r\n"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"--depth=16", "--channel=green"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back("g.pgm");
    TRunOptions options;
    options.Locale = "de_DE.ISO-8859-1";
    const TRun run = RunTool(dir_, args, options);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out) << testing::PrintToString(c.Args);
  }
}

// For a picture of 8-bit samples the 16-bit matrix is the 8-bit one of --range=255 times 257,
// for every channel, with and without --gray, whatever reads it: a BMP (streamed, or a palette
// picture read whole, whose grey pass keeps the palette's nearest colours), PNG, Netpbm and JPEG
// (one scan, streamed, and progressive, read whole).
TEST_F(MatrixToolSamplesTest, AnEightBitPicturesSamplesAre257TimesItsLevels) {
  std::vector<std::uint32_t> colors;
  std::uint32_t state = 7;
  for (int i = 0; i < 12; ++i) {
    state = state * 1103515245u + 12345u;
    colors.push_back((state >> 8) & 0xFFFFFF);
  }
  TBmpLayout bmp;
  bmp.Width = 4, bmp.Height = 3;
  bmp.Pixels = colors;
  WriteFile(dir_ / "rgb.bmp", AsString(BuildBmp(bmp)));
  TBmpLayout palette = bmp;
  palette.BitsPerPixel = 8;
  palette.Palette = {colors.begin(), colors.begin() + 6};
  palette.Pixels = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
  WriteFile(dir_ / "palette.bmp", AsString(BuildBmp(palette)));
  TPngLayout png;
  png.Width = 4, png.Height = 3, png.ColorType = 2;
  std::string ppm = "P6 4 3 255\n";
  for (const std::uint32_t c : colors) {
    for (const int shift : {0, 8, 16}) {
      png.Samples.push_back(static_cast<std::uint16_t>((c >> shift) & 0xFF));
      ppm += static_cast<char>((c >> shift) & 0xFF);
    }
  }
  WriteFile(dir_ / "rgb8.png", BuildPng(png));
  WriteFile(dir_ / "rgb8.ppm", ppm);
  const fs::path seeds = fs::path(KARVELIN_SOURCE_DIR) / "tests" / "data" / "formats";
  fs::copy_file(seeds / "baseline.jpg", dir_ / "baseline.jpg");
  fs::copy_file(seeds / "progressive.jpg", dir_ / "progressive.jpg");

  for (const char* picture :
       {"rgb.bmp", "palette.bmp", "rgb8.png", "rgb8.ppm", "baseline.jpg", "progressive.jpg"}) {
    for (const std::string channel : {"red", "green", "blue", "gray"}) {
      for (const bool gray : {false, true}) {
        SCOPED_TRACE(std::string(picture) + " " + channel + (gray ? " --gray" : ""));
        std::vector<std::string> args{"--channel=" + channel, "--portable", picture};
        if (gray) args.push_back("--gray");
        std::vector<std::string> eight = args;
        eight.push_back("--range=255");
        std::vector<std::string> sixteen = args;
        sixteen.push_back("--depth=16");
        const TRun levels = RunTool(dir_, eight);
        const TRun samples = RunTool(dir_, sixteen);
        ASSERT_EQ(levels.Status, 0) << levels.Err;
        ASSERT_EQ(samples.Status, 0) << samples.Err;
        // Every number of the 8-bit matrix, times 257, in the same place.
        std::string expected;
        std::string number;
        for (const char c : levels.Out + " ") {
          if (c >= '0' && c <= '9') {
            number += c;
            continue;
          }
          if (!number.empty()) expected += std::to_string(std::stoi(number) * 257);
          number.clear();
          if (c != ' ') expected += c;
        }
        EXPECT_EQ(samples.Out, expected);
      }
    }
  }
}

TEST_F(MatrixToolSamplesTest, UsageErrors) {
  WriteFile(dir_ / "g.pgm", "P5 1 1 65535\n" + Be16({1}));
  struct TCase {
    std::vector<std::string> Args;
    const char* Message;
  };
  const TCase cases[] = {
      {{"--depth=16"}, "--depth=16 needs --channel or --channels"},
      {{"--depth=16", "--gray"}, "--depth=16 needs --channel or --channels"},
      {{"--depth=16", "--channel=red", "--range=3"}, "--form, --range and --fraction do not go"},
      {{"--depth=16", "--channel=red", "--fraction"}, "--form, --range and --fraction do not go"},
      {{"--depth=16", "--channel=red", "--form=normalized"},
       "--form, --range and --fraction do not go"},
      {{"--depth=12", "--channel=red"}, "unknown depth \"12\" (allowed: 8, 16)"},
      {{"--depth=", "--channel=red"}, "unknown depth \"\" (allowed: 8, 16)"},
      {{"--channel=opacity"}, "(allowed: red, green, blue, gray, alpha)"},
      {{"--channel=alpha", "--form=hex"}, "--form does not go with them"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back("g.pgm");
    const TRun run = RunTool(dir_, args);
    EXPECT_EQ(run.Status, 2) << testing::PrintToString(c.Args);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // --depth=8 is the default: the output is the same as without it.
  EXPECT_EQ(RunTool(dir_, {"--depth=8", "--channel=red", "g.pgm"}).Out,
            RunTool(dir_, {"--channel=red", "g.pgm"}).Out);
}

// A file cut short fails at the row where its data ends, after the rows before it: what the
// writer's buffer handed on of them (most of a MiB) is on standard output, the beginning of the
// whole picture's matrix;
// a file named by -o is left as it was. A plain PGM (whose samples' room is not known before
// they are read) and a 16-bit PNG, each cut in row 300 of 400.
TEST_F(MatrixToolSamplesTest, AFileCutShortFailsAtItsRow) {
  constexpr int kWidth = 1000, kHeight = 400;
  std::string pgm = "P2 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 65535\n";
  TPngLayout l;
  l.Width = kWidth, l.Height = kHeight, l.Depth = 16;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const auto v = static_cast<std::uint16_t>(10000 + i % 50000);
    pgm += std::to_string(v) + (i % kWidth == kWidth - 1 ? "\n" : " ");
    l.Samples.push_back(v);
  }
  const std::string png = BuildPng(l);
  WriteFile(dir_ / "whole.pgm", pgm);
  WriteFile(dir_ / "cut.pgm", pgm.substr(0, pgm.size() * 300 / 400));
  WriteFile(dir_ / "cut.png", png.substr(0, png.size() * 300 / 400));
  const std::string whole = RunTool(dir_, {"--depth=16", "--channel=red", "whole.pgm"}).Out;
  ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), kHeight);
  for (const char* picture : {"cut.pgm", "cut.png"}) {
    for (const bool toFile : {false, true}) {
      SCOPED_TRACE(std::string(picture) + (toFile ? " -o" : ""));
      WriteFile(dir_ / "m.txt", "before");
      std::vector<std::string> args{"--depth=16", "--channel=red", picture};
      if (toFile) args.push_back("-om.txt");
      const TRun run = RunTool(dir_, args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Err.rfind(std::string(picture) + ": ", 0), 0u) << run.Err;
      EXPECT_EQ(ReadFile(dir_ / "m.txt"), "before");
      if (toFile) continue;
      EXPECT_GT(run.Out.size(), std::size_t{1} << 19);
      EXPECT_LT(run.Out.size(), whole.size() * 300 / 400);
      EXPECT_EQ(whole.compare(0, run.Out.size(), run.Out), 0);
    }
  }
}

// A small picture that fails leaves the rows before its failure on standard output, for the
// colours and the samples, streamed and read whole: the writer's buffer is handed on, not
// dropped. (Leading zeros make the file long enough for its size not to be refused at once.)
TEST_F(MatrixToolSamplesTest, TheRowsBeforeAFailureReachStandardOutput) {
  WriteFile(dir_ / "cut.pgm", "P2 3 4 255\n1 2 3\n4 5 6\n0000007 0000008 0000009\n");
  const struct {
    std::vector<std::string> Args;
    std::string Rows;
  } cases[] = {
      {{"--form=winrgb", "--portable", "-j1"}, "65793\t131586\t197379\n263172\t328965\t394758\n460551\t526344\t592137\n"},
      {{"--form=winrgb", "--portable", "-j4"}, "65793\t131586\t197379\n263172\t328965\t394758\n460551\t526344\t592137\n"},
      {{"--depth=16", "--channel=red", "--portable"}, "257\t514\t771\n1028\t1285\t1542\n1799\t2056\t2313\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    std::vector<std::string> args = c.Args;
    args.push_back("cut.pgm");
    const TRun run = RunTool(dir_, args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, c.Rows);
  }
}

// A 16-bit PGM of 16 x (2^24 + 1) pixels, beyond the raster limit, whose samples would take 2 GiB
// held whole (the file is sparse, its samples 0), and a 16-bit PNG of 2^22 pixels, whose samples
// would take 32 MiB: both stream, in a few rows at a time.
TEST_F(MatrixToolSamplesTest, ATallSixteenBitPictureStreamsInLittleMemory) {
  constexpr const char* kLauncher[] = {KARVELIN_MATRIX_LAUNCHER nullptr};
  if (kLauncher[0] != nullptr) GTEST_SKIP() << "2^28 pixels take too long under an emulator";
#ifdef KARVELIN_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory has no bound of the tool's";
#endif
  constexpr std::uint64_t kHeight = (std::uint64_t{1} << 24) + 1;
  const std::string head = "P5 16 " + std::to_string(kHeight) + " 65535\n";
  WriteFile(dir_ / "tall.pgm", head);
  fs::resize_file(dir_ / "tall.pgm", head.size() + 32 * kHeight);
  TRunOptions options;
  options.StdoutPath = "/dev/null";
  const TRun run =
      RunTool(dir_, {"--depth=16", "--channel=gray", "--separator=", "tall.pgm"}, options);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_LT(run.MaxRssKb, 16 * 1024);

  {
    // Built in a scope of its own: the forked tool counts the test's pages until it starts.
    TPngLayout l;
    l.Width = 256, l.Height = 16384, l.Depth = 16;
    l.Samples.resize(std::size_t{256} * 16384);
    for (std::size_t i = 0; i < l.Samples.size(); ++i) l.Samples[i] = static_cast<std::uint16_t>(i);
    WriteFile(dir_ / "tall.png", BuildPng(l));
  }
  const TRun png = RunTool(dir_, {"--depth=16", "--channel=red", "tall.png"}, options);
  EXPECT_EQ(png.Status, 0) << png.Err;
  EXPECT_LT(png.MaxRssKb, 16 * 1024);
}

#endif  // KARVELIN_HAVE_FORMATS

}  // namespace
}  // namespace karvelin
