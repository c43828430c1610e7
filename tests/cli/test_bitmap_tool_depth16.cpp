// karvelin-bitmap --depth=16: a matrix of 16-bit samples becomes a 16-bit grey PNG whose samples,
// read back by libpng, are exactly the matrix's values; the faults of such a matrix and of the
// command line; nothing left behind by a failure.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap_tool.h"
#include "fd_writer.h"
#include "in_process.h"
#include "matrix_reader.h"
#include "matrix_tool.h"

#if KARVELIN_HAVE_FORMATS
#include <png.h>

#include <csetjmp>
#endif

namespace karvelin {
namespace {

using namespace karvelin::test;

// Fixture that runs karvelin-bitmap in 16-bit mode inside dir_, with the locale pinned to C as in
// the 8-bit tests.
class BitmapDepth16Test : public TToolFolder {
 protected:
  void SetUp() override {
    TToolFolder::SetUp();
    ::setenv("LC_ALL", "C", 1);
  }

  // args is taken by value because "--depth=16" is put in front of every argument list.
  TInProcessRun Bitmap(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "--depth=16");
    return RunInProcess(RunBitmapTool, dir_, args, input);
  }
};

// Each text is parsed with "," as the decimal separator. Whole numbers 0 to 65535 with leading
// zeros are Ok. A leading "-" makes even "-0" Negative. A decimal point or comma with digits on
// both sides is a Fraction, and exponents or a "+" are Unknown.
TEST(ParseSample16, ReadsWholeNumbersUpTo65535AndNamesWhatIsWrong) {
  using S = TValueStatus;
  const struct {
    const char* Text;
    S Status;
    std::uint16_t Sample;
  } cases[] = {
      {"0", S::Ok, 0},
      {"65535", S::Ok, 65535},
      {"000065535", S::Ok, 65535},
      {"65536", S::OutOfRange, 0},
      {"99999999999999999999999", S::OutOfRange, 0},
      {"-1", S::Negative, 0},
      {"-0", S::Negative, 0},
      {"-1,5", S::Negative, 0},
      {"1.5", S::Fraction, 0},
      {"1,5", S::Fraction, 0},  // the decimal separator given
      {"1.0", S::Fraction, 0},
      {"1.", S::Unknown, 0},
      {".5", S::Unknown, 0},
      {"1E3", S::Unknown, 0},
      {"+1", S::Unknown, 0},
      {"-", S::Unknown, 0},
      {"#00FF00", S::Unknown, 0},
      {"", S::Unknown, 0},
  };
  for (const auto& c : cases) {
    // 12345 is not the expected sample of any Ok case, so an Ok result must have written the
    // sample.
    std::uint16_t sample = 12345;
    EXPECT_EQ(ParseSample16(c.Text, ",", sample), c.Status) << c.Text;
    if (c.Status == S::Ok) {
      EXPECT_EQ(sample, c.Sample) << c.Text;
    }
  }
}

#if KARVELIN_HAVE_FORMATS

// A PNG as libpng reads it, without any transformation.
struct TPng {
  // Width and height from the IHDR chunk, as libpng reports them.
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  // -1 and 0 mark that no header was read.
  int ColorType = -1;
  int BitDepth = 0;
  // Filled only for 16-bit grey; stays empty for any other colour type or depth.
  std::vector<std::uint16_t> Samples;  // top row first
  // Read straight from the bytes, one entry per chunk, so repeated IDAT chunks appear as many
  // entries.
  std::vector<std::string> Chunks;     // the chunk types, in order
};

struct TPngSource {
  // Not owned; the string must outlive the decoding.
  const std::string* Bytes;
  // Starts past the 8 signature bytes, which ReadPng16 checks and png_set_sig_bytes tells libpng
  // are consumed.
  std::size_t At = 8;
};

// Read callback given to libpng. It copies the next size bytes and advances At.
void ReadFromString(png_structp png, png_bytep out, png_size_t size) {
  auto& source = *static_cast<TPngSource*>(png_get_io_ptr(png));
  // At never exceeds the size, so the subtraction cannot wrap. png_error does not return; it jumps
  // back to the setjmp in DecodeInto.
  if (size > source.Bytes->size() - source.At) png_error(png, "file ends early");
  std::memcpy(out, source.Bytes->data() + source.At, size);
  source.At += size;
}

// No object with a destructor in the frame of the setjmp: `out` and `row` live in the caller's.
bool DecodeInto(png_structp png, png_infop info, TPngSource& source, TPng& out,
                std::vector<png_byte>& row) {
  // setjmp returns nonzero when libpng jumps back after an error, a short file included; the
  // decode then reports failure.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, ReadFromString);
  // Matches At = 8 in the source.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  out.Width = png_get_image_width(png, info);
  out.Height = png_get_image_height(png, info);
  out.ColorType = png_get_color_type(png, info);
  out.BitDepth = png_get_bit_depth(png, info);
  // Any other type or depth returns with no samples, and the caller's checks of ColorType and
  // BitDepth fail.
  if (out.ColorType != PNG_COLOR_TYPE_GRAY || out.BitDepth != 16) return true;
  out.Samples.resize(std::size_t{out.Width} * out.Height);
  // Two bytes per 16-bit sample.
  row.resize(std::size_t{out.Width} * 2);
  for (png_uint_32 y = 0; y < out.Height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (png_uint_32 x = 0; x < out.Width; ++x) {
      // PNG stores 16-bit samples high byte first: the bytes 0x01 and 0x00 give 256.
      out.Samples[std::size_t{y} * out.Width + x] =
          static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
    }
  }
  // Reads the chunks after the image data through IEND, so a damaged end also takes the error
  // path.
  png_read_end(png, nullptr);
  return true;
}

// Checks the signature, lists the chunk types by walking their length fields, then decodes the
// samples with libpng. A missing signature fails the test and returns an empty TPng.
TPng ReadPng16(const std::string& bytes) {
  TPng result;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) {
    ADD_FAILURE() << "no PNG signature";
    return result;
  }
  // Stops once fewer than 8 bytes, one length and one type, remain.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const auto byte = [&](std::size_t i) { return std::uint32_t{std::uint8_t(bytes[at + i])}; };
    // The length field is big-endian.
    const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    result.Chunks.push_back(bytes.substr(at + 4, 4));
    // Length, type and CRC take 12 bytes, so the next chunk starts 12 + length bytes on.
    at += 12 + std::size_t{length};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  TPngSource source{&bytes};
  std::vector<png_byte> row;
  // A libpng error fails the test, but the fields read so far are still returned.
  EXPECT_TRUE(DecodeInto(png, info, source, result, row));
  // Frees both the read and info structures.
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

// The chunks that a PNG of ours holds: the header, the image data, the end.
std::vector<std::string> OnlyDataChunks(const std::vector<std::string>& chunks) {
  std::vector<std::string> kinds;
  for (const std::string& chunk : chunks) {
    if (kinds.empty() || kinds.back() != chunk) kinds.push_back(chunk);
  }
  return kinds;
}

TEST_F(BitmapDepth16Test, SamplesComeBackExactlyThroughLibpng) {
  // The values on both sides of each byte boundary, and the ends of the range.
  const std::vector<std::uint16_t> edges = {0, 1, 255, 256, 32768, 65535};
  const struct {
    std::vector<std::string> Args;
    std::string Input;
  } cases[] = {
      {{}, "0;1;255\r\n256;32768;65535\r\n"},
      {{}, "0\t1\t255\t\n256\t32768\t65535\t\n"},
      {{},
       "\xEF\xBB\xBF"
       "0 1 255\n00256 32768 65535"},
      // A comma is the separator even where it is the decimal separator.
      {{"--decimal-separator", ","}, "0,1,255\n256,32768,65535\n"},
      {{"--separator", "\xC2\xA7", "--encoding", "utf-8"},
       "0\xC2\xA7"
       "1\xC2\xA7"
       "255\n256\xC2\xA7"
       "32768\xC2\xA7"
       "65535\n"},
  };
  // Bytes of the first PNG produced. Every case and output must equal them.
  std::string first;
  for (const auto& c : cases) {
    // Each case is written to a lower-case .png name, an upper-case one, and standard output.
    for (const std::string output : {"out.png", "OUT.PNG", "-"}) {
      std::vector<std::string> args = c.Args;
      args.insert(args.end(), {"-o", output, "-"});
      const TInProcessRun run = Bitmap(args, c.Input);
      ASSERT_EQ(run.Status, 0) << c.Input << run.Err;
      EXPECT_EQ(run.Err, "");
      // With "-" the PNG is on standard output; otherwise it is in the named file.
      const std::string bytes = output == "-" ? run.Out : ReadFile(dir_ / output);
      const TPng png = ReadPng16(bytes);
      EXPECT_EQ(png.Width, 3u);
      EXPECT_EQ(png.Height, 2u);
      EXPECT_EQ(png.ColorType, PNG_COLOR_TYPE_GRAY);
      EXPECT_EQ(png.BitDepth, 16);
      EXPECT_EQ(png.Samples, edges) << c.Input;
      EXPECT_EQ(OnlyDataChunks(png.Chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
      // The same samples give the same bytes, whatever the matrix looked like.
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first) << c.Input;
      // Removes the file so the next name starts from an empty folder; for "-" there is nothing to
      // remove.
      fs::remove(dir_ / output);
    }
  }
  // At depth 8 a name ending in .png gets the 24-bit BMP as before.
  const TInProcessRun eight =
      RunInProcess(RunBitmapTool, dir_, {"-o", "eight.png", "-"}, "0;1\r\n");
  ASSERT_EQ(eight.Status, 0) << eight.Err;
  EXPECT_TRUE(ReadFile(dir_ / "eight.png").starts_with("BM"));
}

TEST_F(BitmapDepth16Test, RandomMatricesOfEverySizeComeBackExactly) {
  // A fixed seed gives the same matrices each run.
  std::mt19937 random(20261217);
  // Rows far wider than the read buffer, and one of a single sample.
  const struct { int Width, Height; } sizes[] = {{1, 1}, {1, 7}, {5, 3}, {20000, 2}, {300, 300}};
  for (const auto& size : sizes) {
    std::vector<std::uint16_t> samples;
    std::string matrix;
    for (int y = 0; y < size.Height; ++y) {
      for (int x = 0; x < size.Width; ++x) {
        // The cast keeps the low 16 bits of the generator's 32-bit output.
        const auto sample = static_cast<std::uint16_t>(random());
        samples.push_back(sample);
        // Every value is followed by a tab, the last one too, and each row ends with CRLF.
        matrix += std::to_string(sample) + "\t";
      }
      matrix += "\r\n";
    }
    WriteFile(dir_ / "m.txt", matrix);
    const TInProcessRun run = Bitmap({"-o", "back.png", "m.txt"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TPng png = ReadPng16(ReadFile(dir_ / "back.png"));
    EXPECT_EQ(png.Width, static_cast<png_uint_32>(size.Width));
    EXPECT_EQ(png.Height, static_cast<png_uint_32>(size.Height));
    // Uses EXPECT_TRUE so a mismatch prints only the size, not up to 90000 samples.
    EXPECT_TRUE(png.Samples == samples) << size.Width << "x" << size.Height;
  }
}

// Each faulty matrix is run twice: to a new name and over an existing old.png. Both runs must exit
// with 1, leave old.png as it was, and leave no other file in the folder.
TEST_F(BitmapDepth16Test, FaultsNameRowAndColumnAndWriteNothing) {
  const struct {
    std::vector<std::string> Args;
    std::string Input;
    std::string Message;
  } cases[] = {
      {{}, "0;65536\r\n", "row 1, column 2: value \"65536\" outside 0 to 65535"},
      {{}, "0;1\r\n2;-1\r\n", "row 2, column 2: value \"-1\" is negative (allowed: 0 to 65535)"},
      {{}, "0 1.5\n", "row 1, column 2: value \"1.5\" is not a whole number (allowed: 0 to 65535)"},
      {{"--decimal-separator", ","},
       "7;1,5\n",
       "row 1, column 2: value \"1,5\" is not a whole number (allowed: 0 to 65535)"},
      {{}, "1;2\r\n3\r\n", "row 2, column 2: the row has 1 values, row 1 has 2"},
      {{}, "1;2\r\n3;4;5\r\n", "row 2, column 3: the row has more values than row 1 (2)"},
      {{}, "1;1E3\r\n", "row 1, column 2: unknown value \"1E3\""},
      {{}, "#FFFFFF\r\n", "row 1, column 1: \"#FFFFFF\" is not a number"},
      {{}, "", "holds no matrix"},
  };
  // An existing output whose content must survive a failed conversion.
  WriteFile(dir_ / "old.png", "old");
  for (const auto& c : cases) {
    for (const char* output : {"out.png", "old.png"}) {
      std::vector<std::string> args = c.Args;
      args.insert(args.end(), {"-o", output, "-"});
      const TInProcessRun run = Bitmap(args, c.Input);
      EXPECT_EQ(run.Status, 1) << c.Input;
      EXPECT_EQ(run.Err, "standard input: " + c.Message + "\n") << c.Input;
      // Listing returns the names in dir_; only old.png may remain, with no partial or temporary
      // file.
      EXPECT_EQ(Listing(dir_), (std::set<std::string>{"old.png"})) << c.Input;
      EXPECT_EQ(ReadFile(dir_ / "old.png"), "old");
    }
  }
}

TEST_F(BitmapDepth16Test, AWriteThatFailsPartWayKeepsTheOldFileAndLeavesNothing) {
  // 1000 x 700 random samples: 1.4 MB of PNG, more than the writer's buffer, so that the
  // failure comes from inside libpng's call of the output, beyond the file size limit below.
  constexpr int kWidth = 1000;
  constexpr int kHeight = 700;
  // A fixed seed, so the PNG is the same size each run.
  std::mt19937 random(5);
  std::string matrix;
  for (int y = 0; y < kHeight; ++y) {
    // Random 16-bit samples compress poorly, which keeps the PNG large.
    for (int x = 0; x < kWidth; ++x) matrix += std::to_string(random() & 0xFFFF) + ";";
    matrix += "\n";
  }
  WriteFile(dir_ / "m.txt", matrix);
  WriteFile(dir_ / "old.png", "old");
  // The limit holds for this process: SIGXFSZ ignored, the write fails with EFBIG.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // 64 KiB is the most any file may grow to; the maximum stays as before.
  const rlimit limit{64 * 1024, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::vector<TInProcessRun> runs;
  // Both runs happen while the limit holds; their results are checked only after it is lifted.
  for (const char* name : {"old.png", "new.png"}) runs.push_back(Bitmap({"-o", name, "m.txt"}));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string name = i == 0 ? "old.png" : "new.png";
    EXPECT_EQ(runs[i].Status, 1);
    // The message names the input, the output and the system's text for EFBIG.
    EXPECT_EQ(runs[i].Err, "m.txt: error writing to " + name + ": File too large\n");
  }
  // The failed write over old.png must keep its old content.
  EXPECT_EQ(ReadFile(dir_ / "old.png"), "old");
  // Neither run may leave new.png or any other file.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"m.txt", "old.png"}));
  // Without the limit the same matrix is written whole.
  const TInProcessRun sound = Bitmap({"-o", "new.png", "m.txt"});
  ASSERT_EQ(sound.Status, 0) << sound.Err;
  EXPECT_EQ(ReadPng16(ReadFile(dir_ / "new.png")).Samples.size(), std::size_t{kWidth} * kHeight);
  // Confirms the file is larger than the writer's buffer, so the limited runs failed inside a
  // write of their own.
  EXPECT_GT(fs::file_size(dir_ / "new.png"), TFdWriter::kBufferSize);
}

// The way there and back: the PNG made from a matrix, turned into a matrix of its 16-bit samples
// by karvelin-matrix and back into a PNG, is the same file. Skipped by a karvelin-matrix that
// does not take --depth=16.
TEST_F(BitmapDepth16Test, APictureComesBackThroughKarvelinMatrixExactly) {
  // A fixed seed makes the 40 random rows the same each run.
  std::mt19937 random(16);
  // The first row holds the values at the byte boundaries and range ends.
  std::string matrix = "0\t1\t255\t256\t32768\t65535\t\r\n";
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 6; ++x) matrix += std::to_string(random() & 0xFFFF) + "\t";
    matrix += "\r\n";
  }
  WriteFile(dir_ / "m.txt", matrix);
  ASSERT_EQ(Bitmap({"-o", "there.png", "m.txt"}).Status, 0);
  const TInProcessRun samples = RunInProcess(
      RunMatrixTool, dir_, {"--depth=16", "--channel=gray", "-o", "back.txt", "there.png"});
  // Exit 2 is taken to mean that karvelin-matrix refuses --depth=16, and the test is skipped.
  if (samples.Status == 2) GTEST_SKIP() << "karvelin-matrix without --depth=16: " << samples.Err;
  ASSERT_EQ(samples.Status, 0) << samples.Err;
  const TInProcessRun back = Bitmap({"-o", "back.png", "back.txt"});
  ASSERT_EQ(back.Status, 0) << back.Err;
  // The samples are compared first, so a difference in samples is told apart from one in the
  // file's bytes alone.
  EXPECT_EQ(ReadPng16(ReadFile(dir_ / "back.png")).Samples,
            ReadPng16(ReadFile(dir_ / "there.png")).Samples);
  // The rebuilt PNG must also be the same file, byte for byte.
  EXPECT_EQ(ReadFile(dir_ / "back.png"), ReadFile(dir_ / "there.png"));
}

#endif  // KARVELIN_HAVE_FORMATS

// Command-line faults of 16-bit mode; which cases apply depends on KARVELIN_HAVE_FORMATS. Each
// must exit with 2, name its fault, point to --help, and leave only m.txt in the folder. In the
// last case the fixture's --depth=16 comes before --depth=12, and the run still fails on "12".
TEST_F(BitmapDepth16Test, UsageErrorsExitTwoAndWriteNothing) {
  WriteFile(dir_ / "m.txt", "1\r\n");
  const struct {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
#if KARVELIN_HAVE_FORMATS
    {{"-o", "out.bmp", "m.txt"}, "--depth=16 writes a PNG file: the name given to -o must end"},
    {{"-o", "out.png.txt", "m.txt"}, "the name given to -o must end in \".png\""},
    {{"--form=winrgb", "-o", "out.png", "m.txt"}, "--form and --range do not apply"},
    {{"--range", "65535", "-o", "out.png", "m.txt"}, "--form and --range do not apply"},
#else
    {{"-o", "out.png", "m.txt"}, "--depth=16 is not available in this karvelin-bitmap"},
#endif
    {{"--depth=12", "-o", "out.png", "m.txt"}, "unknown depth \"12\" (allowed: 8, 16)"},
  };
  for (const auto& c : cases) {
    // Bitmap adds --depth=16 in front of each argument list.
    const TInProcessRun run = Bitmap(c.Args);
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Try 'karvelin-bitmap --help'"), std::string::npos) << run.Err;
    // No output file, not even a partial one, may appear.
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"m.txt"}));
  }
}

}  // namespace
}  // namespace karvelin
