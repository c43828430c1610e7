// karvelin-matrix reading a BMP (uncompressed or run-length coded), a Netpbm file (raw or
// plain), a PNG without interlacing or a JPEG of one scan as its rows are formatted: from a file
// and from standard input that is a file, the output is the one that reading the picture whole
// gives (standard input from a pipe, which is read whole), in every form, shaping and channel, at
// any --jobs; a damaged file fails with the whole reading's message; and a tall picture beyond
// the raster limit converts in little memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "tool_launcher.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

class MatrixToolStreamTest : public TToolFolder {
 protected:
  // The tool's output with the picture on standard input through a pipe: read whole.
  TRun FromPipe(const std::string& picture, std::vector<std::string> args) {
    args.push_back("-");
    return RunToolFromPipe(dir_, args, ReadFile(dir_ / picture));
  }

  // The damaged picture `name` streamed, from standard input that is its file and from the file
  // itself, at -j 1 and 3, fails as reading it whole from a pipe does: the same status and
  // message, and the rows before the failure those of `full`, the undamaged picture's text.
  // Returns what the file's run wrote.
  std::string ExpectFailsAsReadWhole(const char* name, const std::string& full) {
    const TRun whole = FromPipe(name, {"--form", "hex"});
    EXPECT_NE(whole.Status, 0) << name;
    std::string out;
    for (const char* jobs : {"-j1", "-j3"}) {
      SCOPED_TRACE(testing::Message() << name << " " << jobs);
      TRunOptions options;
      options.StdinPath = (dir_ / name).string();
      const TRun input = RunTool(dir_, {"--form", "hex", jobs, "-"}, options);
      EXPECT_EQ(input.Status, whole.Status);
      EXPECT_EQ(input.Err, whole.Err);
      // The same from the file, whose name leads the message instead.
      const TRun file = RunTool(dir_, {"--form", "hex", jobs, name});
      EXPECT_EQ(file.Status, whole.Status);
      EXPECT_EQ(file.Err, name + whole.Err.substr(whole.Err.find(':')));
      EXPECT_TRUE(file.Out == input.Out);
      EXPECT_EQ(full.compare(0, file.Out.size(), file.Out), 0);
      out = file.Out;
    }
    return out;
  }
};

TEST_F(MatrixToolStreamTest, StreamedOutputIsTheWholePicturesInEveryFormAndAtAnyJobs) {
  const auto picture = [](int width, int height, int bits, bool topDown) {
    TBmpLayout l;
    l.Width = width;
    l.Height = height;
    l.BitsPerPixel = static_cast<std::uint16_t>(bits);
    l.TopDown = topDown;
    std::uint32_t state = 5;
    for (int i = 0; i < width * height; ++i) {
      state = state * 1664525u + 1013904223u;
      l.Pixels.push_back((state >> 8) & (bits >= 24 ? 0xFFFFFFu : (1u << bits) - 1));
    }
    if (bits <= 8) {
      for (std::uint32_t i = 0; i < (1u << bits); ++i) l.Palette.push_back(i * 0x050301u);
    }
    return AsString(BuildBmp(l));
  };
  // Large enough for bands of several workers at -j 3 (2 MiB of text room).
  WriteFile(dir_ / "p24.bmp", picture(300, 120, 24, false));
  WriteFile(dir_ / "p8.bmp", picture(301, 120, 8, true));
  WriteFile(dir_ / "p1.bmp", picture(333, 120, 1, false));
  std::string cut = picture(300, 120, 24, false);
  cut.resize(cut.size() / 2 + 7);
  WriteFile(dir_ / "cut.bmp", cut);
  std::vector<std::string> names = {"p24.bmp", "p8.bmp", "p1.bmp", "cut.bmp"};
  // Run-length codes: the rows are decoded top row first from notes of one walk over them; a
  // file cut short shows table entry 0 where its codes are missing, as read whole.
  for (const bool fourBit : {false, true}) {
    TBmpLayout l;
    l.Width = 301;
    l.Height = 120;
    l.BitsPerPixel = fourBit ? 4 : 8;
    l.Compression = fourBit ? 2 : 1;
    for (std::uint32_t i = 0; i < (fourBit ? 16u : 256u); ++i) l.Palette.push_back(i * 0x070503u);
    l.PixelData = VariedRle(301, 120, fourBit, fourBit ? 3 : 4, fourBit);
    std::string rle = AsString(BuildBmp(l));
    WriteFile(dir_ / (fourBit ? "rle4.bmp" : "rle8.bmp"), rle);
    rle.resize(rle.size() * 2 / 3);
    WriteFile(dir_ / (fourBit ? "rle4cut.bmp" : "rle8cut.bmp"), rle);
  }
  names.insert(names.end(), {"rle8.bmp", "rle4.bmp", "rle8cut.bmp", "rle4cut.bmp"});
#if KARVELIN_HAVE_FORMATS
  // Raw Netpbm streams too; its samples are the BMP's bytes.
  const std::string samples = picture(300, 120, 24, false).substr(54);
  WriteFile(dir_ / "wide.ppm",
            "P6\n# wide samples\n150 80 1000\n" + samples.substr(0, 150 * 80 * 6));
  WriteFile(dir_ / "grey.pgm", "P5 300 120 17\n" + samples.substr(0, 300 * 120));
  WriteFile(dir_ / "bits.pbm", "P4\n300 120\n" + samples.substr(0, 38 * 120));
  WriteFile(dir_ / "alpha.pam",
            "P7\nWIDTH 100\nHEIGHT 120\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                samples.substr(0, 100 * 120 * 4));
  names.insert(names.end(), {"wide.ppm", "grey.pgm", "bits.pbm", "alpha.pam"});
  // Plain Netpbm: its tokens in order, with comments, line ends of every kind, PBM digits with
  // and without space between them.
  std::string ppm = "P3\n# plain\n150 80\n# maxval next\n1000\n", pgm = "P2 300 120 17\r\n";
  std::string pbm = "P1\n300 120\n";
  for (std::size_t i = 0; i < 300 * 120; ++i) {
    const auto byte = static_cast<unsigned char>(samples[i]);
    if (i < 150 * 80 * 3) ppm += std::to_string(byte * 1000 / 255) + (i % 17 == 0 ? "\n" : " ");
    if (i % 1000 == 999) ppm += "# a comment 1 2 3\n";
    pgm += std::to_string(byte % 18) + (i % 300 == 299 ? "\r\n" : "\t");
    pbm += (byte & 1) != 0 ? "1" : "0";
    if (i % 7 == 0) pbm += " ";
  }
  WriteFile(dir_ / "plain.ppm", ppm);
  WriteFile(dir_ / "plain.pgm", pgm);
  WriteFile(dir_ / "plain.pbm", pbm);
  names.insert(names.end(), {"plain.ppm", "plain.pgm", "plain.pbm"});
  // PNG without interlacing is decoded row by row; an interlaced one is read whole either way.
  for (const char* png :
       {"rgba16.png", "rgb8_trns.png", "palette4_trns.png", "grey2_interlaced.png"}) {
    fs::copy_file(fs::path(KARVELIN_SOURCE_DIR) / "tests/data/formats" / png, dir_ / png);
    names.push_back(png);
  }
  // A JPEG of one scan is decoded by scanlines (chroma at half size, restart markers, grey,
  // CMYK); a progressive one, or one with a scan per component, is decoded whole either way.
  for (const char* jpeg : {"stream_420_restarts.jpg", "stream_grey.jpg", "cmyk.jpg",
                           "stream_progressive.jpg", "stream_three_scans.jpg"}) {
    fs::copy_file(fs::path(KARVELIN_SOURCE_DIR) / "tests/data/formats" / jpeg, dir_ / jpeg);
    names.push_back(jpeg);
  }
#endif
  const std::vector<std::vector<std::string>> forms = {
      {},
      {"--gray", "--fraction", "--range", "1000"},
      {"--form", "hex", "--separator", ";", "--no-trailing-separator"},
      {"--channel", "green", "--fraction"},
  };
  for (const std::string& name : names) {
    for (const auto& form : forms) {
      const TRun whole = FromPipe(name, form);
      ASSERT_EQ(whole.Status, 0) << whole.Err;
      for (const char* jobs : {"-j1", "-j3", "-j8"}) {
        SCOPED_TRACE(testing::Message()
                     << name << " " << testing::PrintToString(form) << " " << jobs);
        std::vector<std::string> args = form;
        args.push_back(jobs);
        args.push_back(name);
        const TRun file = RunTool(dir_, args);
        EXPECT_EQ(file.Status, 0) << file.Err;
        EXPECT_TRUE(file.Out == whole.Out);
        args.back() = "-";
        TRunOptions options;
        options.StdinPath = (dir_ / name).string();
        const TRun input = RunTool(dir_, args, options);
        EXPECT_EQ(input.Status, 0) << input.Err;
        EXPECT_TRUE(input.Out == whole.Out);
      }
    }
  }
}

#if KARVELIN_HAVE_FORMATS
// A JPEG cut short, or whose data turns into a marker, inside a scan fails as the whole picture's
// reading does: the same status and message, the rows before it as they would have been.
TEST_F(MatrixToolStreamTest, ADamagedStreamedJpegFailsWithTheWholeReadingsMessage) {
  const std::string jpeg =
      ReadFile(fs::path(KARVELIN_SOURCE_DIR) / "tests/data/formats/stream_420_restarts.jpg");
  WriteFile(dir_ / "whole.jpg", jpeg);
  WriteFile(dir_ / "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  std::string marker = jpeg;
  marker[marker.size() / 2] = '\xFF';
  marker[marker.size() / 2 + 1] = '\xC4';  // a table in the middle of the scan
  WriteFile(dir_ / "marker.jpg", marker);
  const TRun full = RunTool(dir_, {"--form", "hex", "whole.jpg"});
  ASSERT_EQ(full.Status, 0) << full.Err;
  for (const char* name : {"cut.jpg", "marker.jpg"}) {
    ExpectFailsAsReadWhole(name, full.Out);
  }
}
#endif

#if KARVELIN_HAVE_FORMATS
// A plain Netpbm file cut short, with a bad token, or with a sample above its maxval fails as
// the whole picture's reading does: the same status and message, the rows before it as they
// would have been.
TEST_F(MatrixToolStreamTest, ADamagedStreamedPlainNetpbmFileFailsWithTheWholeReadingsMessage) {
  // Large enough that the rows before the failure fill the tool's output buffer of 1 MiB.
  std::string pgm = "P2\n# grey\n600 400 255\n";
  for (int i = 0; i < 600 * 400; ++i) {
    pgm += std::to_string(i * 37 % 256) + (i % 20 == 19 ? "\n" : " ");
  }
  WriteFile(dir_ / "whole.pgm", pgm);
  const std::size_t middle = pgm.size() * 3 / 5;
  WriteFile(dir_ / "cut.pgm", pgm.substr(0, middle));
  WriteFile(dir_ / "token.pgm", pgm.substr(0, middle) + "x" + pgm.substr(middle));
  WriteFile(dir_ / "long.pgm",
            pgm.substr(0, middle) + "1234567890123456789012345x " + pgm.substr(middle));
  WriteFile(dir_ / "maxval.pgm", pgm.substr(0, middle) + " 256 " + pgm.substr(middle));
  const std::string pbm = "P1 600 400\n" + std::string(600 * 240, '1');
  WriteFile(dir_ / "whole.pbm", pbm + std::string(600 * 160 + 1, '0'));
  WriteFile(dir_ / "digit.pbm", pbm + "2" + std::string(600 * 160, '0'));
  for (const char* name : {"cut.pgm", "token.pgm", "long.pgm", "maxval.pgm", "digit.pbm"}) {
    const bool bits = std::string(name) == "digit.pbm";
    const TRun full = RunTool(dir_, {"--form", "hex", bits ? "whole.pbm" : "whole.pgm"});
    ASSERT_EQ(full.Status, 0) << full.Err;
    // Rows before the failing one, as they would have been, and none after it.
    const std::string out = ExpectFailsAsReadWhole(name, full.Out);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LE(out.size(), full.Out.size() / 400 * (bits ? 240 : 241));
  }
}
#endif

// 16 × (2^24 + 1) pixels, one more row than the raster limit of 2^28 pixels allows; the file is
// sparse, its rows black. The tool holds a few rows at a time, whatever the height.
TEST_F(MatrixToolStreamTest, ATallPictureBeyondTheRasterLimitConvertsInLittleMemory) {
  constexpr const char* kLauncher[] = {KARVELIN_MATRIX_LAUNCHER nullptr};
  if (kLauncher[0] != nullptr) GTEST_SKIP() << "2^28 pixels take too long under an emulator";
#ifdef KARVELIN_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory has no bound of the tool's, and 2^28 pixels take "
                  "a minute under them";
#endif
  constexpr std::int32_t kHeight = (1 << 24) + 1;
  TBmpLayout l;
  l.Width = 16;
  l.Height = kHeight;
  l.BitsPerPixel = 1;
  l.Palette = {0x000000, 0xFFFFFF};
  l.PixelData = std::vector<std::uint8_t>{};
  l.ImageSize = 4u * kHeight;
  const std::vector<std::uint8_t> head = BuildBmp(l);
  WriteFile(dir_ / "tall.bmp", AsString(head));
  fs::resize_file(dir_ / "tall.bmp", head.size() + 4u * kHeight);
  TRunOptions options;
  options.StdoutPath = "/dev/null";
  const TRun run = RunTool(dir_, {"--form", "hex", "--separator", "", "-j4", "tall.bmp"}, options);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_LT(run.MaxRssKb, 48 * 1024);
  // A slice of it says what all its rows are.
  l.Height = 3;
  l.ImageSize = 12;
  const std::vector<std::uint8_t> small = BuildBmp(l);
  WriteFile(dir_ / "small.bmp", AsString(small));
  fs::resize_file(dir_ / "small.bmp", small.size() + 12);
  const TRun slice = RunTool(dir_, {"--form", "hex", "--separator", "", "small.bmp"});
  std::string row;
  for (int x = 0; x < 16; ++x) row += "#000000";
  EXPECT_EQ(slice.Out, row + "\r\n" + row + "\r\n" + row + "\r\n");
}

// The same for run-length codes: 16 × (2^24 + 1) pixels in 263 KB of codes, a run in the bottom
// and the top row and deltas between them. The walk's notes and the rows decoded at a time stay
// small, whatever the height.
TEST_F(MatrixToolStreamTest, ATallRunLengthPictureConvertsInLittleMemory) {
  constexpr const char* kLauncher[] = {KARVELIN_MATRIX_LAUNCHER nullptr};
  if (kLauncher[0] != nullptr) GTEST_SKIP() << "2^28 pixels take too long under an emulator";
#ifdef KARVELIN_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory has no bound of the tool's";
#endif
  TBmpLayout l;
  l.Width = 16;
  l.Height = (1 << 24) + 1;
  l.BitsPerPixel = 8;
  l.Compression = 1;
  l.Palette = {0x000000, 0xFFFFFF, 0x808080};
  std::vector<std::uint8_t> codes = {16, 1, 0, 0};
  for (int i = 0; i < ((1 << 24) - 1) / 255; ++i) codes.insert(codes.end(), {0, 2, 0, 255});
  codes.insert(codes.end(), {16, 2, 0, 1});
  l.PixelData = codes;
  WriteFile(dir_ / "tall.bmp", AsString(BuildBmp(l)));
  TRunOptions options;
  options.StdoutPath = "/dev/null";
  const TRun run = RunTool(dir_, {"--form", "hex", "--separator", "", "-j4", "tall.bmp"}, options);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_LT(run.MaxRssKb, 48 * 1024);
  // Its first and last rows, from the same codes cut to a few rows.
  l.Height = 3;
  l.PixelData = std::vector<std::uint8_t>{16, 1, 0, 0, 0, 2, 0, 1, 16, 2, 0, 1};
  WriteFile(dir_ / "small.bmp", AsString(BuildBmp(l)));
  const TRun slice = RunTool(dir_, {"--form", "hex", "--separator", "", "small.bmp"});
  std::string top, middle, bottom;
  for (int x = 0; x < 16; ++x) top += "#808080", middle += "#000000", bottom += "#FFFFFF";
  EXPECT_EQ(slice.Out, top + "\r\n" + middle + "\r\n" + bottom + "\r\n");
}

}  // namespace
}  // namespace karvelin
