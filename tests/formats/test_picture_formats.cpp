// The PNG, JPEG and Netpbm readers: the mapping onto 24-bit colours where it takes a decision
// (maxval scaling, PBM's and PAM's black and white), the refusals, and every truncation and
// thousands of bit-flipped copies of small valid files, which must load or fail with the
// program's own error. The pixels of the whole table of colour types and depths are compared
// with Pillow's by compare_with_pillow.py.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "bitmap_limits.h"
#include "errors.h"
#include "picture_formats.h"

namespace karvelin {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<TColor> Pixels(const TBitmap& b) {
  std::vector<TColor> pixels;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) pixels.push_back(b.GetPixel(x, y));
  return pixels;
}

constexpr TColor Gray(int g) {
  return g * 0x010101;
}

struct TSeed {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

std::vector<TSeed> Seeds() {
  std::vector<TSeed> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(KARVELIN_FORMAT_SEEDS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.push_back({entry.path().filename().string(),
                     std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  return seeds;
}

// Loads by content as the tool does; only the program's own errors may come out.
std::uint32_t LoadOrFail(std::span<const std::uint8_t> data) {
  const auto format = PictureFormatOfContent(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()).substr(0, 16));
  if (!format) return 0;
  try {
    const TBitmap b = ReadPictureData(*format, data);
    std::uint32_t sum = 0;
    for (const TColor c : Pixels(b)) sum += static_cast<std::uint32_t>(c);
    return sum;
  } catch (const Exception&) {
    return 1;
  }
}

TEST(Netpbm, SamplesScaleToNearestLevelHalvesToEven) {
  struct TCase {
    std::string_view Data;
    std::vector<TColor> Expected;
  };
  const TCase cases[] = {
      // 1 x 255 / 2 = 127.5 and 3 x 255 / 6 = 127.5 go to 128; 1 x 255 / 6 = 42.5 to 42.
      {"P2 3 1 2 0 1 2"sv, {Gray(0), Gray(128), Gray(255)}},
      {"P2\n4 1\n6\n1 3 5 6\n"sv, {Gray(42), Gray(128), Gray(212), Gray(255)}},
      // 16 bits: v / 257 rounded (32896 / 257 = 127.998...).
      {"P3 2 1 65535 0 257 32896 65535 65534 128\n"sv, {0x800100, 0x0000FFFF}},
      // Comments anywhere between header tokens; colour order red, green, blue.
      {"P3#c\n1#c\n 1 # c\n255\n1 2 3"sv, {0x030201}},
      // PBM: 1 is black, the digits need no space between them.
      {"P1 3 1 011"sv, {Gray(255), Gray(0), Gray(0)}},
      {"P4 3 1\n\xA0"sv, {Gray(0), Gray(255), Gray(0)}},
      // Raw samples above maxval become white; 50 x 255 / 100 = 127.5 goes to 128.
      {"P5 2 1 100\n\x32\xC8"sv, {Gray(128), Gray(255)}},
      // PAM: BLACKANDWHITE has 1 white, alpha is dropped, a missing TUPLTYPE follows DEPTH.
      {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"sv,
       {Gray(0), Gray(255)}},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x10\x20\x30\x00"sv,
       {0x302010}},
      {"P7\n# c\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 3\nENDHDR\n\x01\x03"sv, {Gray(85)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Data);
    EXPECT_EQ(Pixels(ReadNetpbm(Bytes(c.Data))), c.Expected);
  }
}

TEST(Netpbm, BrokenHeadersAndSamplesAreRefused) {
  struct TCase {
    std::string_view Data;
    const char* Message;
  };
  const TCase cases[] = {
      {"P6\n99999999999999999999999 1\n255\n",
       "Netpbm-Datei ist ungültig (Breite 99999999999999999999...)"},
      {"P6\n3 -1\n255\n", "Netpbm-Datei ist ungültig (Höhe -1)"},
      {"P5 1 1 0\n\0", "Netpbm-Datei ist ungültig (Höchstwert 0)"},
      {"P5 1 1 65536\n\0", "Netpbm-Datei ist ungültig (Höchstwert 65536)"},
      {"P2 2 1 9 3 x", "Netpbm-Datei ist ungültig (Abtastwert x)"},
      {"P2 2 1 9 3 10", "Netpbm-Datei ist ungültig (Abtastwert 10)"},
      {"P1 2 1 02", "Netpbm-Datei ist ungültig (Abtastwert 2)"},
      {"P6 1 1 255x", "Netpbm-Datei ist ungültig (Höchstwert 255x)"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\1\1\1",
       "Netpbm-Datei ist ungültig (DEPTH 3 GRAYSCALE)"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 2\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\1",
       "Netpbm-Datei ist ungültig (MAXVAL BLACKANDWHITE)"},
      {"P7\nWIDTH 1\nDEPTH 1\nMAXVAL 2\nENDHDR\n\1", "Netpbm-Datei ist ungültig (HEIGHT)"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 2\nENDHDR\n\1",
       "Netpbm-Datei ist ungültig (DEPTH 5)"},
      {"P7\nWIDE 1\n", "Netpbm-Datei ist ungültig (WIDE)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Data);
    try {
      ReadNetpbm(Bytes(c.Data));
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
  }
  // Data that ends too early, in the header or in the samples, is a short read.
  for (const std::string_view data :
       {"P6 2 2", "P6 2 2 255", "P6 2 2 255\n\1\2\3", "P3 1 1 9 1 2", "P7\nWIDTH 1\n"}) {
    SCOPED_TRACE(data);
    EXPECT_THROW(ReadNetpbm(Bytes(data)), EReadError);
  }
}

// The declared size is checked before anything is allocated, and before the data is looked at:
// a picture beyond the limit is "too large" whatever follows its header.
TEST(Formats, DeclaredSizeBeyondTheLimitIsRefusedFirst) {
  SetBitmapPixelLimit(100);
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                         0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 11,
                                         0,    0,   0,   10,  8,    2,    0,    0,    0};
  EXPECT_THROW(ReadPng(png), EOutOfMemory);
  EXPECT_THROW(ReadNetpbm(Bytes("P6 11 10 255\n")), EOutOfMemory);
  EXPECT_THROW(ReadNetpbm(Bytes("P7\nWIDTH 101\nHEIGHT 1\nDEPTH 1\nMAXVAL 9\nENDHDR\n")),
               EOutOfMemory);
  try {
    ReadNetpbm(Bytes("P4 50000 40000\n"));
    ADD_FAILURE() << "loaded";
  } catch (const EOutOfMemory& error) {
    EXPECT_STREQ(error.what(), "Bitmap ist zu groß (50000 × 40000 Pixel)");
  }
  SetBitmapPixelLimit(0);
}

TEST(Formats, LibraryErrorsBecomeExceptionsWithTheirText) {
  for (const TSeed& seed : Seeds()) {
    if (seed.Name != "rgb8_trns.png") continue;
    std::vector<std::uint8_t> bytes = seed.Bytes;
    bytes[29] ^= 1;  // the header chunk's CRC
    try {
      ReadPng(bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), "PNG-Datei ist ungültig (IHDR: CRC error)");
    }
    EXPECT_THROW(ReadPng(std::span(seed.Bytes).first(seed.Bytes.size() - 20)), Exception);
  }
  try {
    ReadJpeg(Bytes("\xFF\xD8\xFF\xD9"));
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "JPEG-Datei ist ungültig (JPEG datastream contains no image)");
  }
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  be32(static_cast<std::uint32_t>(
      crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A 1 x 1 RGB PNG whose image data, the one row of filter byte and pixel, is followed inside
// its deflate stream by `zeros` more bytes: a few kilobytes of file that inflate to megabytes.
std::vector<std::uint8_t> InflationBomb(bool interlaced, std::size_t zeros) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendChunk(png, "IHDR",
              {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, interlaced ? std::uint8_t{1} : std::uint8_t{0}});
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<std::uint8_t> compressed(zeros / 500 + 4096);
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  std::uint8_t row[] = {0, 30, 20, 10};
  z.next_in = row;
  z.avail_in = sizeof row;
  EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
  const std::vector<std::uint8_t> block(1 << 16);
  for (std::size_t left = zeros; left > 0;) {
    const std::size_t size = std::min(left, block.size());
    z.next_in = const_cast<std::uint8_t*>(block.data());
    z.avail_in = static_cast<uInt>(size);
    EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    left -= size;
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  compressed.resize(z.total_out);
  deflateEnd(&z);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", {});
  return png;
}

// Data that libpng would inflate after the last row, only to see that nothing should be there,
// is not read: the picture is whole without it. (That the cost stays that of the raster is a
// benchmark figure; here the bomb is 64 MiB behind one pixel.)
TEST(Formats, APngStopsAtItsLastRow) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const std::vector<std::uint8_t> png = InflationBomb(interlaced, std::size_t{64} << 20);
    EXPECT_LT(png.size(), 100000u);
    const TBitmap bitmap = ReadPng(png);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{0x0A141E}));
  }
}

// A progressive JPEG whose last refinement scan is repeated: each copy is another pass over
// the coefficients. The work is counted from the markers before a scan is decoded.
// Compressed text chunks (and the other ancillary chunks the pixels do not need) are skipped, not
// inflated: 300 zTXt chunks, each inflating to just under libpng's 8 MiB chunk limit, cost some
// seconds of CPU when read. std::clock() counts the process's CPU time (on Windows its wall
// time, which bounds it from above); the bound is generous.
TEST(Formats, APngsTextChunksAreSkippedUninflated) {
  std::vector<std::uint8_t> png = InflationBomb(false, 0);
  const std::vector<std::uint8_t> head(png.begin(), png.begin() + 8 + 25);  // signature, IHDR
  const std::vector<std::uint8_t> tail(png.begin() + 8 + 25, png.end());
  std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, method
  {
    const std::vector<std::uint8_t> zeros((std::size_t{8} << 20) - 4096, ' ');
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<std::uint8_t> compressed(size);
    ASSERT_EQ(
        compress2(compressed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9),
        Z_OK);
    text.insert(text.end(), compressed.begin(), compressed.begin() + static_cast<long>(size));
  }
  png = head;
  for (int i = 0; i < 300; ++i) AppendChunk(png, "zTXt", text);
  png.insert(png.end(), tail.begin(), tail.end());
  const std::clock_t start = std::clock();
  const TBitmap bitmap = ReadPng(png);
  const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{0x0A141E}));
  EXPECT_LT(seconds, 1.0) << "the text was inflated";
}

TEST(Formats, AJpegWhoseScansTakeTooMuchWorkIsRefusedBeforeDecoding) {
  for (const TSeed& seed : Seeds()) {
    if (seed.Name != "progressive.jpg") continue;
    ASSERT_NO_THROW(ReadJpeg(seed.Bytes));
    // The last scan runs from its SOS marker to EOI at the end of the file.
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < seed.Bytes.size(); ++i) {
      if (seed.Bytes[i] == 0xFF && seed.Bytes[i + 1] == 0xDA) last = i;
    }
    ASSERT_GT(last, 0u);
    const std::size_t eoi = seed.Bytes.size() - 2;
    ASSERT_EQ(seed.Bytes[eoi + 1], 0xD9);
    std::vector<std::uint8_t> bomb(seed.Bytes.begin(), seed.Bytes.begin() + eoi);
    for (int copy = 0; copy < 40; ++copy) {
      bomb.insert(bomb.end(), seed.Bytes.begin() + last, seed.Bytes.begin() + eoi);
    }
    bomb.insert(bomb.end(), {0xFF, 0xD9});
    try {
      ReadJpeg(bomb);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(),
                   "JPEG-Datei ist ungültig (scans that take more than 8 passes over the "
                   "coefficients)");
    }
    return;
  }
  FAIL() << "no progressive.jpg among the seeds";
}

TEST(Formats, ContentDecidesTheFormat) {
  struct TCase {
    std::string_view Head;
    std::optional<TPictureFormat> Format;
  };
  const TCase cases[] = {
      {"\x89PNG\r\n\x1A\n", TPictureFormat::Png},
      {"\x89PNG\r\n", std::nullopt},
      {"\xFF\xD8\xFF\xE0", TPictureFormat::Jpeg},
      {"P6\n", TPictureFormat::Netpbm},
      {"P1#", TPictureFormat::Netpbm},
      {"P7 ", TPictureFormat::Netpbm},
      {"P8\n", std::nullopt},
      {"P6x", std::nullopt},
      {"BM", std::nullopt},
      {"", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Head);
    EXPECT_EQ(PictureFormatOfContent(c.Head), c.Format);
  }
}

// Flipped size fields would otherwise make rasters of hundreds of megabytes; the limit's edge
// is the same code at any size.
class Robustness : public ::testing::Test {
 protected:
  void SetUp() override { SetBitmapPixelLimit(1 << 16); }
  void TearDown() override { SetBitmapPixelLimit(0); }
};

TEST_F(Robustness, EverySeedLoadsAndEveryTruncationFailsCleanly) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 10u);
  for (const TSeed& seed : seeds) {
    SCOPED_TRACE(seed.Name);
    const auto format = PictureFormatOfContent(
        std::string_view(reinterpret_cast<const char*>(seed.Bytes.data()), 16));
    ASSERT_TRUE(format);
    EXPECT_GT(ReadPictureData(*format, seed.Bytes).Width(), 0);
    for (std::size_t size = 0; size < seed.Bytes.size(); ++size)
      LoadOrFail(std::span(seed.Bytes).first(size));
  }
}

TEST_F(Robustness, BitFlippedCopiesLoadOrFailCleanly) {
  std::mt19937 random(20261216);
  for (const TSeed& seed : Seeds()) {
    SCOPED_TRACE(seed.Name);
    std::uniform_int_distribution<std::size_t> byte(0, seed.Bytes.size() - 1);
    std::uniform_int_distribution<std::size_t> front(
        0, std::min<std::size_t>(63, seed.Bytes.size() - 1));
    for (int copy = 0; copy < 400; ++copy) {
      std::vector<std::uint8_t> bytes = seed.Bytes;
      for (int f = 0; f <= copy % 3; ++f) {
        const std::size_t at = copy % 2 ? front(random) : byte(random);
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      LoadOrFail(bytes);
    }
  }
}

}  // namespace
}  // namespace karvelin
