// karvelin-matrix reading a BMP, a raw Netpbm file, a PNG without interlacing or a JPEG of one
// scan as its rows are formatted: from a file and from standard input that is a file, the output
// is the one that reading the picture whole gives (standard input from a pipe, which is read
// whole), in every form, shaping and channel, at any --jobs; and a tall picture beyond the
// raster limit converts in little memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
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
    const fs::path fifo = dir_ / "fifo";
    fs::remove(fifo);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string bytes = ReadFile(dir_ / picture);
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    args.push_back("-");
    TRunOptions options;
    options.StdinPath = fifo.string();
    TRun run = RunTool(dir_, args, options);
    writer.join();
    return run;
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
    const TRun whole = FromPipe(name, {"--form", "hex"});
    EXPECT_NE(whole.Status, 0) << name;
    for (const char* jobs : {"-j1", "-j3"}) {
      SCOPED_TRACE(testing::Message() << name << " " << jobs);
      TRunOptions options;
      options.StdinPath = (dir_ / name).string();
      const TRun input = RunTool(dir_, {"--form", "hex", jobs, "-"}, options);
      EXPECT_EQ(input.Status, whole.Status);
      EXPECT_EQ(input.Err, whole.Err);
      EXPECT_EQ(full.Out.compare(0, input.Out.size(), input.Out), 0);
      // The same from the file, whose name leads the message instead.
      const TRun file = RunTool(dir_, {"--form", "hex", jobs, name});
      EXPECT_EQ(file.Status, whole.Status);
      EXPECT_EQ(file.Err, name + whole.Err.substr(whole.Err.find(':')));
      EXPECT_EQ(full.Out.compare(0, file.Out.size(), file.Out), 0);
    }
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

}  // namespace
}  // namespace karvelin
