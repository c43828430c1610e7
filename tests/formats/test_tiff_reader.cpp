// The TIFF reader over small files that libtiff itself writes in the test: every kind it reads
// (depths, photometrics, alpha, planar and contiguous, strips and tiles, compressions) read
// whole, streamed and as 16-bit samples, each against the pixels the samples must give; pages;
// a file cut short, failing at its row the same way in every reading; and the hostile ones
// (huge declared sizes, a strip count beyond the file, a loop of pages), refused before their
// cost is paid. The pixels of files that Pillow and ImageMagick write are compared with Pillow's
// by compare_with_pillow.py.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "bitmap_limits.h"
#include "conversion_run.h"
#include "errors.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "positioned_file.h"

namespace karvelin {
namespace {

constexpr std::uint32_t kWidth = 37;  // three tiles of 16 and a part; odd for bit packing
constexpr std::uint32_t kHeight = 11;

struct TTiffCase {
  const char* Name = "";
  std::uint16_t Bits = 8;
  std::uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t Samples = 1;
  std::vector<std::uint16_t> Extra = {};  // ExtraSamples, none if empty
  std::uint16_t Planar = PLANARCONFIG_CONTIG;
  std::uint16_t Compression = COMPRESSION_NONE;
  bool Tiled = false;
  bool Exact = true;  // false: a lossy compression, compared with the whole read only
  bool WriteExtraTag = true;
  int Pages = 1;
};

// A sample of the test pictures: every value of the depth comes up, its ends included.
std::uint32_t SampleOf(const TTiffCase& picture, std::uint32_t x, std::uint32_t y, unsigned s, int page) {
  const std::uint32_t max = (std::uint32_t{1} << picture.Bits) - 1;
  const std::uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ (s * 977u) ^ (page * 131u);
  if (x == 0) return y % 2 ? max : 0;
  if (picture.Photometric == PHOTOMETRIC_YCBCR) return (x * 7 + y * 13 + s * 50) % 256;  // smooth
  return (v >> 7) % (max + 1);
}

std::uint16_t MapEntry(unsigned channel, std::uint32_t index) {
  // Arbitrary 16-bit entries: the high byte counts for 24-bit colours.
  return static_cast<std::uint16_t>(index * 4099u + channel * 21011u + 0x37);
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("karvelin-tiff-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + name))
      .string();
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Packs samples of one row (one plane's or all) at `bits` bits, MSB first.
void PackRow(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& samples,
             unsigned bits) {
  if (bits == 16) {
    for (const std::uint32_t v : samples) {
      const auto s = static_cast<std::uint16_t>(v);
      std::uint8_t b[2];
      std::memcpy(b, &s, 2);  // libtiff takes samples in the machine's order
      out.insert(out.end(), b, b + 2);
    }
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + (samples.size() * bits + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t bit = i * bits;
    out[start + bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - bits - bit % 8));
  }
}

// Writes the test picture `picture` with libtiff; returns the file's bytes.
std::vector<std::uint8_t> WriteTiff(const TTiffCase& picture, const std::string& path,
                                    std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  const unsigned planes = picture.Planar == PLANARCONFIG_SEPARATE ? picture.Samples : 1;
  const unsigned perPlane = planes == 1 ? picture.Samples : 1;
  for (int page = 0; page < picture.Pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, picture.Bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.Samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, picture.Planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, picture.Compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, picture.Photometric);
    if (picture.Compression == COMPRESSION_JPEG) {
      TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
      if (picture.Photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      }
    }
    if (!picture.Extra.empty() && picture.WriteExtraTag) {
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(picture.Extra.size()),
                   picture.Extra.data());
    }
    std::vector<std::uint16_t> map[3];
    if (picture.Photometric == PHOTOMETRIC_PALETTE) {
      for (unsigned c = 0; c < 3; ++c) {
        for (std::uint32_t i = 0; i < (1u << picture.Bits); ++i) map[c].push_back(MapEntry(c, i));
      }
      TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (picture.Pages > 1) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, picture.Pages);
    }
    // One row of one plane, packed.
    const auto rowOf = [&](std::uint32_t y, unsigned plane, std::uint32_t x0, std::uint32_t n) {
      std::vector<std::uint32_t> samples;
      for (std::uint32_t x = x0; x < x0 + n; ++x) {
        for (unsigned s = 0; s < perPlane; ++s) {
          samples.push_back(
              x < width && y < height ? SampleOf(picture, x, y, planes == 1 ? s : plane, page) : 0);
        }
      }
      std::vector<std::uint8_t> bytes;
      PackRow(bytes, samples, picture.Bits);
      return bytes;
    };
    if (picture.Tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      for (unsigned p = 0; p < planes; ++p) {
        for (std::uint32_t y = 0; y < height; y += 16) {
          for (std::uint32_t x = 0; x < width; x += 16) {
            std::vector<std::uint8_t> tile;
            for (std::uint32_t r = 0; r < 16; ++r) {
              const std::vector<std::uint8_t> row = rowOf(y + r, p, x, 16);
              tile.insert(tile.end(), row.begin(), row.end());
            }
            EXPECT_GE(TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, p), tile.data(),
                                           static_cast<tmsize_t>(tile.size())),
                      0);
          }
        }
      }
    } else {
      const std::uint32_t rowsPerStrip = picture.Compression == COMPRESSION_JPEG ? 8 : 3;
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
      for (unsigned p = 0; p < planes; ++p) {
        for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
          std::vector<std::uint8_t> strip;
          for (std::uint32_t r = y; r < std::min(height, y + rowsPerStrip); ++r) {
            const std::vector<std::uint8_t> row = rowOf(r, p, 0, width);
            strip.insert(strip.end(), row.begin(), row.end());
          }
          EXPECT_GE(TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, p), strip.data(),
                                          static_cast<tmsize_t>(strip.size())),
                    0);
        }
      }
    }
    EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
  std::vector<std::uint8_t> bytes = FileBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

std::uint32_t Round(std::uint64_t v, std::uint64_t to, std::uint64_t max) {
  // Halves to even; for the depths here a half comes up only at 16 -> 8 bits, never in fact.
  const std::uint64_t q = v * to / max, r = v * to % max;
  return static_cast<std::uint32_t>(q + (2 * r > max || (2 * r == max && q % 2) ? 1 : 0));
}

// What the reader must give: the 24-bit colour and the 16-bit samples of every pixel.
void Expected(const TTiffCase& picture, int page, std::vector<TColor>& colours,
              std::vector<TSample16>& samples) {
  const std::uint32_t max = (std::uint32_t{1} << picture.Bits) - 1;
  const unsigned colourSamples = picture.Photometric == PHOTOMETRIC_RGB       ? 3
                                 : picture.Photometric == PHOTOMETRIC_SEPARATED ? 4
                                                                             : 1;
  int alpha = -1;
  bool associated = false;
  for (std::size_t i = 0; i < picture.Extra.size(); ++i) {
    if (picture.Extra[i] != EXTRASAMPLE_UNSPECIFIED || !picture.WriteExtraTag) {
      alpha = static_cast<int>(colourSamples + i);
      associated = picture.WriteExtraTag && picture.Extra[i] == EXTRASAMPLE_ASSOCALPHA;
      break;
    }
  }
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint32_t c[4];
      for (unsigned s = 0; s < colourSamples; ++s) c[s] = SampleOf(picture, x, y, s, page);
      const std::uint32_t a = alpha < 0 ? max : SampleOf(picture, x, y, alpha, page);
      if (picture.Photometric == PHOTOMETRIC_MINISWHITE) c[0] = max - c[0];
      if (associated) {
        for (unsigned s = 0; s < colourSamples; ++s) {
          c[s] = a == 0 ? 0 : std::min(max, c[s] * max / a);
        }
      }
      std::uint32_t rgb8[3], rgb16[3];
      if (picture.Photometric == PHOTOMETRIC_PALETTE) {
        for (unsigned k = 0; k < 3; ++k) {
          rgb8[k] = MapEntry(k, c[0]) >> 8;
          rgb16[k] = MapEntry(k, c[0]);
        }
      } else if (picture.Photometric == PHOTOMETRIC_SEPARATED) {
        for (unsigned k = 0; k < 3; ++k) {
          // (255 - K) x (255 - C) / 255, rounded: the same as Pillow's form of it.
          rgb8[k] = Round((255 - c[3]) * (255 - c[k]), 1, 255);
          rgb16[k] = rgb8[k] * 257;
        }
      } else {
        for (unsigned k = 0; k < 3; ++k) {
          const std::uint32_t v = c[colourSamples == 3 ? k : 0];
          rgb8[k] = Round(v, 255, max);
          rgb16[k] = Round(v, 65535, max);
        }
      }
      colours.push_back(static_cast<TColor>(rgb8[0] | rgb8[1] << 8 | rgb8[2] << 16));
      samples.push_back({static_cast<std::uint16_t>(rgb16[0]), static_cast<std::uint16_t>(rgb16[1]),
                         static_cast<std::uint16_t>(rgb16[2]),
                         static_cast<std::uint16_t>(alpha < 0 ? 65535 : Round(a, 65535, max))});
    }
  }
}

std::vector<TColor> Pixels(const TBitmap& b) {
  std::vector<TColor> pixels;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) pixels.push_back(b.GetPixel(x, y));
  return pixels;
}

// The stream's rows as one worker of the conversion reads them, up to the row that fails.
std::vector<TColor> StreamedPixels(const TPictureRaster& stream, int& failedRow,
                                   std::string& failure) {
  failedRow = -1;
  std::vector<TColor> pixels;
  const std::unique_ptr<TRowReader> reader = stream.RowReader();
  reader->Band(0, stream.Height());
  std::vector<TColor> row(static_cast<std::size_t>(stream.Width()));
  for (int y = 0; y < stream.Height(); ++y) {
    try {
      reader->Row(0, y, row);
    } catch (const Exception& error) {
      failedRow = y;
      failure = error.what();
      return pixels;
    }
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return pixels;
}

// The file `bytes` as the tool streams it: written out and opened as a positioned file.
struct TOnDisk {
  explicit TOnDisk(const std::vector<std::uint8_t>& bytes, const std::string& name)
      : Path(TempPath(name)) {
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TOnDisk() { std::filesystem::remove(Path); }
  std::unique_ptr<TPositionedFile> Open() const { return TPositionedFile::Open(Path); }
  std::string Path;
};

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.what();
  }
  return "no error";
}

bool Same(const std::vector<TSample16>& a, const std::vector<TSample16>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TSample16& p, const TSample16& q) {
    return p.Red == q.Red && p.Green == q.Green && p.Blue == q.Blue && p.Alpha == q.Alpha;
  });
}

std::vector<TSample16> AllSamples(TSampleRows& rows) {
  std::vector<TSample16> samples(static_cast<std::size_t>(rows.Width()) *
                                 static_cast<std::size_t>(rows.Height()));
  int done = 0;
  rows.NextRows(samples, done);
  EXPECT_EQ(done, rows.Height());
  return samples;
}

TEST(Tiff, EveryKindReadsWholeStreamedAndAsSamples) {
  const std::uint16_t extraUnassociated[] = {EXTRASAMPLE_UNASSALPHA};
  const std::uint16_t extraAssociated[] = {EXTRASAMPLE_ASSOCALPHA};
  std::vector<TTiffCase> pictures = {
      {.Name = "grey1", .Bits = 1},
      {.Name = "grey1 white g4", .Bits = 1, .Photometric = PHOTOMETRIC_MINISWHITE,
       .Compression = COMPRESSION_CCITTFAX4},
      {.Name = "grey2 tiled", .Bits = 2, .Tiled = true},
      {.Name = "grey4 white packbits", .Bits = 4, .Photometric = PHOTOMETRIC_MINISWHITE,
       .Compression = COMPRESSION_PACKBITS},
      {.Name = "grey8 lzw", .Compression = COMPRESSION_LZW},
      {.Name = "grey8 white tiled deflate", .Photometric = PHOTOMETRIC_MINISWHITE,
       .Compression = COMPRESSION_ADOBE_DEFLATE, .Tiled = true},
      {.Name = "grey16", .Bits = 16},
      {.Name = "grey16 white lzw", .Bits = 16, .Photometric = PHOTOMETRIC_MINISWHITE,
       .Compression = COMPRESSION_LZW},
      {.Name = "grey alpha8", .Samples = 2, .Extra = {extraUnassociated[0]}},
      {.Name = "grey alpha16 associated", .Bits = 16, .Samples = 2,
       .Extra = {extraAssociated[0]}},
      {.Name = "rgb8", .Photometric = PHOTOMETRIC_RGB, .Samples = 3},
      {.Name = "rgb8 planar tiled lzw", .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
       .Planar = PLANARCONFIG_SEPARATE, .Compression = COMPRESSION_LZW, .Tiled = true},
      {.Name = "rgb16 deflate", .Bits = 16, .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
       .Compression = COMPRESSION_ADOBE_DEFLATE},
      {.Name = "rgb16 planar", .Bits = 16, .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
       .Planar = PLANARCONFIG_SEPARATE},
      {.Name = "rgba8 unassociated", .Photometric = PHOTOMETRIC_RGB, .Samples = 4,
       .Extra = {extraUnassociated[0]}},
      {.Name = "rgba8 associated packbits", .Photometric = PHOTOMETRIC_RGB, .Samples = 4,
       .Extra = {extraAssociated[0]}, .Compression = COMPRESSION_PACKBITS},
      {.Name = "rgba8 without ExtraSamples", .Photometric = PHOTOMETRIC_RGB, .Samples = 4,
       .Extra = {0}, .WriteExtraTag = false},
      {.Name = "rgbx8 unspecified extra", .Photometric = PHOTOMETRIC_RGB, .Samples = 4,
       .Extra = {EXTRASAMPLE_UNSPECIFIED}},
      {.Name = "rgba16 associated planar tiled", .Bits = 16, .Photometric = PHOTOMETRIC_RGB,
       .Samples = 4, .Extra = {extraAssociated[0]}, .Planar = PLANARCONFIG_SEPARATE,
       .Tiled = true},
      {.Name = "palette1", .Bits = 1, .Photometric = PHOTOMETRIC_PALETTE},
      {.Name = "palette4 tiled", .Bits = 4, .Photometric = PHOTOMETRIC_PALETTE, .Tiled = true},
      {.Name = "palette8 lzw", .Photometric = PHOTOMETRIC_PALETTE, .Compression = COMPRESSION_LZW},
      {.Name = "cmyk8", .Photometric = PHOTOMETRIC_SEPARATED, .Samples = 4},
      {.Name = "rgb8 jpeg", .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
       .Compression = COMPRESSION_JPEG, .Exact = false},
      {.Name = "ycbcr jpeg tiled", .Photometric = PHOTOMETRIC_YCBCR, .Samples = 3,
       .Compression = COMPRESSION_JPEG, .Tiled = true, .Exact = false},
  };
  // Whatever else Debian's libtiff writes and reads.
  for (const std::uint16_t compression : {COMPRESSION_LZMA, COMPRESSION_ZSTD}) {
    if (TIFFIsCODECConfigured(compression)) {
      pictures.push_back({.Name = compression == COMPRESSION_LZMA ? "rgb16 lzma" : "rgb16 zstd",
                       .Bits = 16, .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
                       .Compression = compression});
    }
  }
  for (const TTiffCase& picture : pictures) {
    SCOPED_TRACE(picture.Name);
    const std::vector<std::uint8_t> bytes = WriteTiff(picture, TempPath("kind.tif"));
    std::vector<TColor> colours;
    std::vector<TSample16> samples;
    Expected(picture, 0, colours, samples);

    const TBitmap whole = ReadTiff(bytes);
    ASSERT_EQ(whole.Width(), int{kWidth});
    ASSERT_EQ(whole.Height(), int{kHeight});
    const TOnDisk file(bytes, "kind.tif");
    EXPECT_EQ(Pixels(ReadTiffFile(*file.Open())), Pixels(whole));
    const std::unique_ptr<TPictureRaster> stream = OpenTiffStream(file.Open());
    ASSERT_NE(stream, nullptr);
    int failedRow = 0;
    std::string failure;
    EXPECT_EQ(StreamedPixels(*stream, failedRow, failure), Pixels(whole)) << failure;
    if (!picture.Exact) {
      // libjpeg's pixels: those of libtiff's own RGBA reading (which sets the same RGB mode).
      TIFF* tiff = TIFFOpen(file.Path.c_str(), "r");
      ASSERT_NE(tiff, nullptr);
      std::vector<std::uint32_t> abgr(std::size_t{kWidth} * kHeight);
      ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, kWidth, kHeight, abgr.data(), ORIENTATION_TOPLEFT, 0), 1);
      TIFFClose(tiff);
      for (std::uint32_t& c : abgr) c &= 0xFFFFFF;
      EXPECT_EQ(Pixels(whole), std::vector<TColor>(abgr.begin(), abgr.end()));
      continue;
    }
    EXPECT_EQ(Pixels(whole), colours);
    const std::unique_ptr<TSampleRows> rows = OpenTiffSamples(file.Open());
    EXPECT_TRUE(Same(AllSamples(*rows), samples));
    EXPECT_TRUE(Same(AllSamples(*OpenTiffSamples(std::span<const std::uint8_t>(bytes))), samples));
  }
}

// The 16-bit samples as the file holds them, by value: 8 bits x 257, 1 bit 0 or 65535 in the
// photometric's sense, associated alpha divided out, 65535 without alpha.
TEST(Tiff, SamplesKeepTheirValues) {
  const auto first = [](const TTiffCase& picture) {
    const std::vector<std::uint8_t> bytes = WriteTiff(picture, TempPath("samples.tif"));
    return AllSamples(*OpenTiffSamples(std::span<const std::uint8_t>(bytes)));
  };
  // Column 0 of the test pictures is 0 in even rows, the maximum in odd ones.
  const TTiffCase grey16{.Name = "grey16", .Bits = 16};
  const std::vector<TSample16> g16 = first(grey16);
  EXPECT_EQ(g16[0].Red, 0);
  EXPECT_EQ(g16[kWidth].Red, 65535);
  EXPECT_EQ(g16[1].Red, SampleOf(grey16, 1, 0, 0, 0));  // a value that is not a multiple of 257
  EXPECT_NE(g16[1].Red % 257, 0);
  EXPECT_EQ(g16[1].Alpha, 65535);
  const TTiffCase white1{.Name = "white1", .Bits = 1, .Photometric = PHOTOMETRIC_MINISWHITE};
  const std::vector<TSample16> w1 = first(white1);
  EXPECT_EQ(w1[0].Green, 65535);  // 0 is white
  EXPECT_EQ(w1[kWidth].Green, 0);
  const TTiffCase rgba8{.Name = "rgba8", .Photometric = PHOTOMETRIC_RGB, .Samples = 4,
                    .Extra = {EXTRASAMPLE_ASSOCALPHA}};
  const std::vector<TSample16> a8 = first(rgba8);
  const std::uint32_t alpha = SampleOf(rgba8, 5, 3, 3, 0);
  const std::uint32_t red = SampleOf(rgba8, 5, 3, 0, 0);
  EXPECT_EQ(a8[3 * kWidth + 5].Alpha, alpha * 257);
  EXPECT_EQ(a8[3 * kWidth + 5].Red,
            alpha == 0 ? 0 : std::min<std::uint32_t>(255, red * 255 / alpha) * 257);
}

TEST(Tiff, PagesAreReadOneByOne) {
  const TTiffCase picture{.Name = "pages", .Photometric = PHOTOMETRIC_RGB, .Samples = 3,
                   .Compression = COMPRESSION_LZW, .Pages = 3};
  const std::vector<std::uint8_t> bytes = WriteTiff(picture, TempPath("pages.tif"));
  const TOnDisk file(bytes, "pages.tif");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    std::vector<TColor> colours;
    std::vector<TSample16> samples;
    Expected(picture, page - 1, colours, samples);
    EXPECT_EQ(Pixels(ReadPictureData(TPictureFormat::Tiff, bytes, page)), colours);
    int failedRow = 0;
    std::string failure;
    EXPECT_EQ(StreamedPixels(*OpenTiffStream(file.Open(), page), failedRow, failure), colours);
    EXPECT_TRUE(Same(AllSamples(*OpenTiffSamples(file.Open(), page)), samples));
  }
  EXPECT_EQ(MessageOf([&] { ReadTiff(bytes, 4); }), "Die Datei hat nur 3 Seiten");
  EXPECT_EQ(MessageOf([&] { OpenTiffStream(file.Open(), 65535); }), "Die Datei hat nur 3 Seiten");
  const std::vector<std::uint8_t> single = WriteTiff({.Name = "one"}, TempPath("one.tif"));
  EXPECT_EQ(MessageOf([&] { ReadTiff(single, 2); }), "Das Bild hat nur eine Seite");
  const std::vector<std::uint8_t> netpbm = {'P', '5', ' ', '1', ' ', '1', ' ', '9', '\n', 0};
  EXPECT_EQ(MessageOf([&] { ReadPictureData(TPictureFormat::Netpbm, netpbm, 2); }),
            "Das Bild hat nur eine Seite");
}

// A TIFF of our own making, for what libtiff does not write: the directory before the image
// data (so that a cut keeps it), and hostile values. Little-endian; SHORT or LONG entries;
// StripOffsets (and TileOffsets) given relative to the data, which follows the directory.
struct TEntry {
  std::uint16_t Tag;
  std::uint16_t Type;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> Values;
  std::uint32_t Count = 0;  // 0: the number of values; more claims values the file lacks
};

std::vector<std::uint8_t> BuildTiff(std::vector<TEntry> entries,
                                    const std::vector<std::uint8_t>& data,
                                    std::uint32_t nextDirectory = 0) {
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put = [&](std::vector<std::uint8_t>& to, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
  const std::uint32_t directoryEnd = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::uint32_t outOfLine = 0;
  for (const TEntry& e : entries) {
    const std::uint32_t size = static_cast<std::uint32_t>(e.Values.size()) * (e.Type == 3 ? 2 : 4);
    if (size > 4) outOfLine += size;
  }
  const std::uint32_t dataStart = directoryEnd + outOfLine;
  std::vector<std::uint8_t> extra;
  put(out, static_cast<std::uint32_t>(entries.size()), 2);
  for (TEntry& e : entries) {
    if (e.Tag == TIFFTAG_STRIPOFFSETS || e.Tag == TIFFTAG_TILEOFFSETS) {
      for (std::uint32_t& v : e.Values) v += dataStart;
    }
    put(out, e.Tag, 2);
    put(out, e.Type, 2);
    put(out, e.Count ? e.Count : static_cast<std::uint32_t>(e.Values.size()), 4);
    std::vector<std::uint8_t> value;
    for (const std::uint32_t v : e.Values) put(value, v, e.Type == 3 ? 2 : 4);
    if (value.size() > 4) {
      put(out, directoryEnd + static_cast<std::uint32_t>(extra.size()), 4);
      extra.insert(extra.end(), value.begin(), value.end());
    } else {
      value.resize(4);
      out.insert(out.end(), value.begin(), value.end());
    }
  }
  put(out, nextDirectory, 4);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The tags of an RGB picture of 8 bits, in strips of `rows` rows, each of `stripBytes` (the
// sizes of compressed ones when given).
std::vector<TEntry> RgbTags(std::uint32_t width, std::uint32_t height, std::uint32_t rows,
                            std::uint16_t compression, std::vector<std::uint32_t> stripBytes) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 0;
  for (const std::uint32_t size : stripBytes) offsets.push_back(at), at += size;
  return {{TIFFTAG_IMAGEWIDTH, 4, {width}},
          {TIFFTAG_IMAGELENGTH, 4, {height}},
          {TIFFTAG_BITSPERSAMPLE, 3, {8, 8, 8}},
          {TIFFTAG_COMPRESSION, 3, {compression}},
          {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_RGB}},
          {TIFFTAG_STRIPOFFSETS, 4, offsets},
          {TIFFTAG_SAMPLESPERPIXEL, 3, {3}},
          {TIFFTAG_ROWSPERSTRIP, 4, {rows}},
          {TIFFTAG_STRIPBYTECOUNTS, 4, stripBytes}};
}

// A file that ends inside a strip: the rows before that strip stream, its first row fails, with
// the message of the whole read.
TEST(Tiff, AFileCutShortFailsAtItsRowTheSameEveryWay) {
  for (const std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
    SCOPED_TRACE(compression);
    const TTiffCase picture{.Name = "cut", .Photometric = PHOTOMETRIC_RGB, .Samples = 3};
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t y = 0; y < kHeight; y += 3) {
      std::vector<std::uint8_t> strip;
      for (std::uint32_t r = y; r < std::min(kHeight, y + 3); ++r) {
        for (std::uint32_t x = 0; x < kWidth; ++x)
          for (unsigned s = 0; s < 3; ++s) strip.push_back(static_cast<std::uint8_t>(SampleOf(picture, x, r, s, 0)));
      }
      if (compression != COMPRESSION_NONE) {
        uLongf size = compressBound(static_cast<uLong>(strip.size()));
        std::vector<std::uint8_t> packed(size);
        ASSERT_EQ(compress2(packed.data(), &size, strip.data(), static_cast<uLong>(strip.size()), 9), Z_OK);
        packed.resize(size);
        strip = packed;
      }
      sizes.push_back(static_cast<std::uint32_t>(strip.size()));
      data.insert(data.end(), strip.begin(), strip.end());
    }
    const std::vector<std::uint8_t> bytes =
        BuildTiff(RgbTags(kWidth, kHeight, 3, compression, sizes), data);
    std::vector<TColor> colours;
    std::vector<TSample16> samples;
    Expected(picture, 0, colours, samples);
    ASSERT_EQ(Pixels(ReadTiff(bytes)), colours);
    // Cut 5 bytes into strip 2, rows 6 to 8.
    const std::size_t cutAt = bytes.size() - data.size() + sizes[0] + sizes[1] + 5;
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(cutAt));
    const std::string message = MessageOf([&] { ReadTiff(cut); });
    EXPECT_EQ(message, "Stream-Read-Fehler");
    const TOnDisk file(cut, "cut.tif");
    int failedRow = 0;
    std::string failure;
    const std::vector<TColor> streamed = StreamedPixels(*OpenTiffStream(file.Open()), failedRow, failure);
    EXPECT_EQ(failedRow, 6);
    EXPECT_EQ(failure, message);
    EXPECT_EQ(streamed, std::vector<TColor>(colours.begin(), colours.begin() + 6 * kWidth));
    const std::unique_ptr<TSampleRows> rows = OpenTiffSamples(file.Open());
    std::vector<TSample16> out(std::size_t{kWidth} * kHeight);
    int done = 0;
    EXPECT_EQ(MessageOf([&] { rows->NextRows(out, done); }), message);
    EXPECT_EQ(done, 6);
  }
}

// Each hostile file fails with its message before its declared cost is paid: nothing is
// allocated for a size beyond the limits, libtiff allocates no array beyond its own limit, and a
// loop of directories ends.
TEST(Tiff, HostileFilesAreRefusedBeforeTheirCost) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Whole;   // the whole read's message
    const char* Stream;  // opening the stream, or reading its first row
    int Page = 1;
  };
  const std::vector<std::uint8_t> pixel = {1, 2, 3};
  std::vector<TEntry> huge = RgbTags(100000, 100000, 100000, COMPRESSION_ADOBE_DEFLATE, {3});
  // Tiles of 65536 x 65536 in a picture of 16 x 16.
  std::vector<TEntry> hugeTile = RgbTags(16, 16, 16, COMPRESSION_NONE, {3});
  hugeTile.erase(hugeTile.begin() + 5);  // StripOffsets
  hugeTile.pop_back();                   // StripByteCounts
  hugeTile.push_back({TIFFTAG_TILEWIDTH, 4, {65536}});
  hugeTile.push_back({TIFFTAG_TILELENGTH, 4, {65536}});
  hugeTile.push_back({TIFFTAG_TILEOFFSETS, 4, {0}});
  hugeTile.push_back({TIFFTAG_TILEBYTECOUNTS, 4, {3}});
  // A billion strips of one row, their arrays claimed but not in the file.
  std::vector<TEntry> strips = RgbTags(1, 1u << 30, 1, COMPRESSION_NONE, {3, 3});
  strips[5].Count = 1u << 30;
  strips[8].Count = 1u << 30;
  // Floating point, 32 bits, CIE L*a*b*, YCbCr without JPEG.
  std::vector<TEntry> floating = RgbTags(1, 1, 1, COMPRESSION_NONE, {12});
  floating[2].Values = {32, 32, 32};
  floating.push_back({TIFFTAG_SAMPLEFORMAT, 3, {SAMPLEFORMAT_IEEEFP, SAMPLEFORMAT_IEEEFP, SAMPLEFORMAT_IEEEFP}});
  std::vector<TEntry> wide = RgbTags(1, 1, 1, COMPRESSION_NONE, {12});
  wide[2].Values = {32, 32, 32};
  std::vector<TEntry> lab = RgbTags(1, 1, 1, COMPRESSION_NONE, {3});
  lab[4].Values = {PHOTOMETRIC_CIELAB};
  std::vector<TEntry> ycbcr = RgbTags(1, 1, 1, COMPRESSION_NONE, {3});
  ycbcr[4].Values = {PHOTOMETRIC_YCBCR};
  const TCase cases[] = {
      {"huge", BuildTiff(huge, pixel), "Bitmap ist zu groß (100000 × 100000 Pixel)",
       "Bitmap ist zu groß (100000 × 100000 Pixel)"},
      {"huge tile", BuildTiff(hugeTile, pixel), "Bitmap ist zu groß (65536 × 65536 Pixel)",
       "Bitmap ist zu groß (65536 × 65536 Pixel)"},
      {"a billion strips", BuildTiff(strips, pixel), nullptr, nullptr},
      // The directory is its own next: there is one page however often it is followed.
      {"loop of pages", BuildTiff(RgbTags(1, 1, 1, COMPRESSION_NONE, {3}), pixel, 8),
       "Das Bild hat nur eine Seite", "Das Bild hat nur eine Seite", 3},
      {"float", BuildTiff(floating, std::vector<std::uint8_t>(12)),
       "TIFF-Datei dieser Art wird nicht gelesen (SampleFormat 3)",
       "TIFF-Datei dieser Art wird nicht gelesen (SampleFormat 3)"},
      {"32 bits", BuildTiff(wide, std::vector<std::uint8_t>(12)),
       "TIFF-Datei dieser Art wird nicht gelesen (BitsPerSample 32)",
       "TIFF-Datei dieser Art wird nicht gelesen (BitsPerSample 32)"},
      {"lab", BuildTiff(lab, pixel),
       "TIFF-Datei dieser Art wird nicht gelesen (PhotometricInterpretation 8)",
       "TIFF-Datei dieser Art wird nicht gelesen (PhotometricInterpretation 8)"},
      {"ycbcr", BuildTiff(ycbcr, pixel),
       "TIFF-Datei dieser Art wird nicht gelesen (PhotometricInterpretation 6, Compression 1)",
       "TIFF-Datei dieser Art wird nicht gelesen (PhotometricInterpretation 6, Compression 1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string whole = MessageOf([&] { ReadTiff(c.Bytes, c.Page); });
    const TOnDisk file(c.Bytes, "hostile.tif");
    const std::string stream = MessageOf([&] {
      const std::unique_ptr<TPictureRaster> raster = OpenTiffStream(file.Open(), c.Page);
      int failedRow = 0;
      std::string failure;
      StreamedPixels(*raster, failedRow, failure);
      if (failedRow >= 0) throw EReadError(kMsgStreamRead, failure);
    });
    if (c.Whole == nullptr) {
      // libtiff's own refusal, whatever its words.
      EXPECT_EQ(whole.rfind("TIFF-Datei ist ungültig (", 0), 0u) << whole;
      EXPECT_EQ(stream.rfind("TIFF-Datei ist ungültig (", 0), 0u) << stream;
      continue;
    }
    EXPECT_EQ(whole, c.Whole);
    EXPECT_EQ(stream, c.Stream);
  }
}

// A strip's compressed data that goes on far beyond the strip: libtiff inflates as much as the
// strip holds and no more (that the cost stays the strip's is a benchmark figure; here 64 MiB
// of zeros follow one pixel in a file of some kilobytes).
TEST(Tiff, AStripsDataIsDecodedUpToTheStripOnly) {
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<std::uint8_t> packed(1 << 20);
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  std::uint8_t pixel[] = {30, 20, 10};
  z.next_in = pixel;
  z.avail_in = sizeof pixel;
  ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
  std::vector<std::uint8_t> zeros(1 << 16);
  for (int i = 0; i < 1024; ++i) {
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
  }
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  const std::vector<std::uint8_t> bytes = BuildTiff(
      RgbTags(1, 1, 1, COMPRESSION_ADOBE_DEFLATE, {static_cast<std::uint32_t>(packed.size())}),
      packed);
  EXPECT_LT(bytes.size(), 200000u);
  EXPECT_EQ(Pixels(ReadTiff(bytes)), (std::vector<TColor>{0x0A141E}));
}

TEST(Tiff, ContentDecidesTheFormat) {
  for (const std::string_view head : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
                                      std::string_view("II+\0", 4), std::string_view("MM\0+", 4)}) {
    EXPECT_EQ(PictureFormatOfContent(head), TPictureFormat::Tiff);
  }
  EXPECT_EQ(PictureFormatOfContent(std::string_view("II\0*", 4)), std::nullopt);
  EXPECT_EQ(PictureFormatOfContent("MM"), std::nullopt);
}

}  // namespace
}  // namespace karvelin
