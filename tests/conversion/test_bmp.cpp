// The BMP reader and the raster: every variant the format defines, the failures, the choices
// for odd but real files, and hostile sizes.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bitmap.h"
#include "errors.h"
#include "raster.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

using test::BuildBmp;
using test::TBmpLayout;

std::vector<TColor> AllPixels(const TBitmap& b) {
  std::vector<TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
  return out;
}

// Entry i: red 17 i, blue 255 - 17 i.
std::vector<std::uint32_t> Palette16() {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < 16; ++i) p.push_back(0x11 * i | (0xFF - 0x11 * i) << 16);
  return p;
}

// Entry i: red i, green 255 - i, blue 0x40.
std::vector<std::uint32_t> Palette256() {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < 256; ++i) p.push_back(i | (255 - i) << 8 | 0x40 << 16);
  return p;
}

struct TVariant {
  const char* Name;
  std::uint32_t HeaderSize;
  std::uint16_t Bits;
  std::uint32_t Compression;
  std::optional<std::array<std::uint32_t, 3>> Masks;
  std::vector<std::uint32_t> Palette;
  std::vector<std::uint32_t> Raw;  // 3 x 2 values, top row first
  std::vector<TColor> Expected;    // the same pixels as colours
};

const std::vector<TVariant>& Variants() {
  static const std::vector<TVariant> v = {
      {"core1",
       12,
       1,
       0,
       {},
       {0x102030, 0xA0B0C0},
       {0, 1, 1, 1, 0, 0},
       {0x102030, 0xA0B0C0, 0xA0B0C0, 0xA0B0C0, 0x102030, 0x102030}},
      {"info1",
       40,
       1,
       0,
       {},
       {0x102030, 0xA0B0C0},
       {1, 0, 1, 0, 0, 1},
       {0xA0B0C0, 0x102030, 0xA0B0C0, 0x102030, 0x102030, 0xA0B0C0}},
      {"core4",
       12,
       4,
       0,
       {},
       Palette16(),
       {0, 5, 15, 9, 1, 14},
       {0xFF0000, 0xAA0055, 0x0000FF, 0x660099, 0xEE0011, 0x1100EE}},
      {"info4",
       40,
       4,
       0,
       {},
       Palette16(),
       {0, 5, 15, 9, 1, 14},
       {0xFF0000, 0xAA0055, 0x0000FF, 0x660099, 0xEE0011, 0x1100EE}},
      {"core8",
       12,
       8,
       0,
       {},
       Palette256(),
       {0, 1, 127, 128, 200, 255},
       {0x40FF00, 0x40FE01, 0x40807F, 0x407F80, 0x4037C8, 0x4000FF}},
      {"v5_8",
       124,
       8,
       0,
       {},
       Palette256(),
       {255, 200, 128, 127, 1, 0},
       {0x4000FF, 0x4037C8, 0x407F80, 0x40807F, 0x40FE01, 0x40FF00}},
      // 5-5-5 without masks: 31 widens to 255, 16 to 132, 1 to 8.
      {"rgb555",
       40,
       16,
       0,
       {},
       {},
       {0x7C00, 0x03E0, 0x001F, 0x4210, 0x0001, 0x7FFF},
       {0x0000FF, 0x00FF00, 0xFF0000, 0x848484, 0x080000, 0xFFFFFF}},
      // 5-6-5 masks behind the 40-byte header: green 1 of 63 widens to 4.
      {"bf565",
       40,
       16,
       3,
       {{0xF800, 0x07E0, 0x001F}},
       {},
       {0xF800, 0x07E0, 0x0020, 0x001F, 0xFFFF, 0x8000},
       {0x0000FF, 0x00FF00, 0x000400, 0xFF0000, 0xFFFFFF, 0x000084}},
      {"v2_565",
       52,
       16,
       3,
       {{0xF800, 0x07E0, 0x001F}},
       {},
       {0xF800, 0x07E0, 0x0020, 0x001F, 0xFFFF, 0x8000},
       {0x0000FF, 0x00FF00, 0x000400, 0xFF0000, 0xFFFFFF, 0x000084}},
      // A 16-bit file without bit fields ignores the masks a long header carries.
      {"v4_555",
       108,
       16,
       0,
       {{0xF800, 0x07E0, 0x001F}},
       {},
       {0x7C00, 0x03E0, 0x001F, 0x4210, 0x0001, 0x7FFF},
       {0x0000FF, 0x00FF00, 0xFF0000, 0x848484, 0x080000, 0xFFFFFF}},
      {"core24",
       12,
       24,
       0,
       {},
       {},
       {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF},
       {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF}},
      {"info24",
       40,
       24,
       0,
       {},
       {},
       {0x010203, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFEDCBA},
       {0x010203, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFEDCBA}},
      // 32 bits without masks: B, G, R and an unused byte (here 0xAA).
      {"info32",
       40,
       32,
       0,
       {},
       {},
       {0xAA112233, 0xAAFF0000, 0x0000FF00, 0x000000FF, 0, 0xFFFFFFFF},
       {0x332211, 0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0xFFFFFF}},
      {"v3_32",
       56,
       32,
       3,
       {{0x00FF0000, 0x0000FF00, 0x000000FF}},
       {},
       {0xAA112233, 0xAAFF0000, 0x0000FF00, 0x000000FF, 0, 0xFFFFFFFF},
       {0x332211, 0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0xFFFFFF}},
      // Red in the low byte: the masks, not the byte order, place the channels.
      {"v5_rgbx",
       124,
       32,
       3,
       {{0x000000FF, 0x0000FF00, 0x00FF0000}},
       {},
       {0x00332211, 0x000000FF, 0, 0, 0, 0},
       {0x332211, 0x0000FF, 0, 0, 0, 0}},
      // 10-bit channels: 1023 widens to 255, 512 to 128.
      {"bf1010",
       40,
       32,
       3,
       {{0x3FF00000, 0x000FFC00, 0x000003FF}},
       {},
       {0x3FF00000, 0x000FFC00, 0x000003FF, 0x00000200, 0x3FFFFFFF, 0},
       {0x0000FF, 0x00FF00, 0xFF0000, 0x800000, 0xFFFFFF, 0}},
  };
  return v;
}

TEST(BmpVariants, EveryDepthHeaderAndRowOrderReadsExactPixels) {
  for (const TVariant& v : Variants()) {
    for (bool topDown : {false, true}) {
      if (topDown && v.HeaderSize == 12) continue;  // a core header's height is unsigned
      SCOPED_TRACE(std::string(v.Name) + (topDown ? " top-down" : " bottom-up"));
      TBmpLayout s;
      s.Width = 3, s.Height = 2, s.TopDown = topDown;
      s.HeaderSize = v.HeaderSize, s.BitsPerPixel = v.Bits, s.Compression = v.Compression;
      s.Masks = v.Masks, s.Palette = v.Palette, s.Pixels = v.Raw;
      const TBitmap b = ReadBmp(BuildBmp(s));
      ASSERT_EQ(b.Width(), 3);
      ASSERT_EQ(b.Height(), 2);
      EXPECT_EQ(b.BitsPerPixel(), v.Bits);
      EXPECT_EQ(b.ColorTable().size(), v.Bits <= 8 ? v.Palette.size() : 0u);
      EXPECT_EQ(AllPixels(b), v.Expected);
      // Row reads give the same values, also for a part of a row.
      std::vector<TColor> rows;
      for (int y = 0; y < 2; ++y) {
        TColor first[1], rest[2];
        b.ReadRow(0, y, first);
        b.ReadRow(1, y, rest);
        rows.insert(rows.end(), {first[0], rest[0], rest[1]});
      }
      EXPECT_EQ(rows, v.Expected);
    }
  }
}

// Bit-field channels widen without dividing up to 16 bits; every value of every such width
// must round as v × 255 / max does.
TEST(BmpVariants, BitFieldChannelsWidenAsTheRoundedQuotient) {
  for (std::uint32_t width = 1; width <= 20; ++width) {
    for (std::uint32_t shift : {0u, 32 - width}) {
      const std::uint32_t max = (std::uint32_t{1} << width) - 1;
      const TChannel channel = TChannel::FromMask(max << shift);
      const std::uint32_t step = width <= 16 ? 1 : 257;
      for (std::uint64_t v = 0; v <= max; v += step) {
        const auto expected = static_cast<std::uint32_t>((v * 255 + max / 2) / max);
        ASSERT_EQ(channel.Widen(static_cast<std::uint32_t>(v << shift)), expected)
            << "width " << width << " shift " << shift << " value " << v;
      }
      ASSERT_EQ(channel.Widen(max << shift), 255u);
    }
  }
  EXPECT_EQ(TChannel::FromMask(0xFFFFFFFF).Widen(0x80000000), 128u);
  EXPECT_EQ(TChannel::FromMask(0).Widen(0xFFFFFFFF), 0u);
}

TEST(BmpVariants, ReadRowArgbSwapsToDisplayOrder) {
  TBmpLayout s;
  s.Width = 2, s.Pixels = {0x123456, 0x0000FF};
  const TBitmap b = ReadBmp(BuildBmp(s));
  std::uint32_t row[2];
  b.ReadRowArgb(0, std::span(row));
  EXPECT_EQ(row[0], 0xFF563412u);
  EXPECT_EQ(row[1], 0xFFFF0000u);
}

// --- Run-length data ------------------------------------------------------------------------

TBmpLayout RleLayout(std::uint16_t bits, std::vector<std::uint8_t> data) {
  TBmpLayout s;
  s.Width = 4, s.Height = 3, s.BitsPerPixel = bits, s.Compression = bits == 8 ? 1 : 2;
  s.Palette = {0x0A0A0A, 0x0000FF, 0x00FF00, 0xFF0000};
  s.PixelData = std::move(data);
  return s;
}

TEST(BmpRle, Rle8RunsAbsoluteRunsDeltaAndUndefinedPixels) {
  // Stored rows bottom first. Row 0: a delta of (1, 0), a run of 2 x index 1, end of line.
  // Row 1: absolute 2, 3, 1 plus one pad byte. A delta of (0, 1) up into row 2 at x = 3, a run
  // of 1 x index 2, end of picture.
  const TBitmap b = ReadBmp(BuildBmp(RleLayout(8, {0, 2, 1, 0, 2, 1, 0, 0,  //
                                                   0, 3, 2, 3, 1, 0,        //
                                                   0, 2, 0, 1, 1, 2, 0, 1})));
  EXPECT_EQ(b.BitsPerPixel(), 32);
  EXPECT_TRUE(b.ColorTable().empty());
  const TColor u = 0x0A0A0A;                                       // left undefined: table entry 0
  EXPECT_EQ(AllPixels(b), (std::vector<TColor>{u, u, u, 0x00FF00,  //
                                               0x00FF00, 0xFF0000, 0x0000FF, u,  //
                                               u, 0x0000FF, 0x0000FF, u}));
}

TEST(BmpRle, Rle4NibblesAndOddAbsoluteRun) {
  // Row 0: run of 3 alternating 1, 2. Row 1: absolute 5 nibbles 3 2 1 0 3 (3 bytes + pad).
  const TBitmap b = ReadBmp(BuildBmp(RleLayout(4, {3, 0x12, 0, 0,                    //
                                                   0, 5, 0x32, 0x10, 0x30, 0, 0, 0,  //
                                                   4, 0x33, 0, 1})));
  EXPECT_EQ(AllPixels(b), (std::vector<TColor>{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000,  //
                                               0xFF0000, 0x00FF00, 0x0000FF, 0x0A0A0A,  //
                                               0x0000FF, 0x00FF00, 0x0000FF, 0x0A0A0A}));
}

TEST(BmpRle, HostileRunsStayInsideTheRaster) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Data;
    std::vector<TColor> Expected;
  };
  const TColor u = 0x0A0A0A, r = 0x0000FF, g = 0x00FF00;
  const std::vector<TCase> cases = {
      // 255 pixels into a row of 4: the row fills, the next row stays untouched.
      {"long run", {255, 1, 0, 1}, {u, u, u, u, u, u, u, u, r, r, r, r}},
      // An absolute run longer than the row, cut short by the data's end.
      {"absolute past row and data",
       {0, 200, 1, 1, 1, 1, 1, 1},
       {u, u, u, u, u, u, u, u, r, r, r, r}},
      // Deltas far past the right edge and the top: nothing is written, nothing is read past.
      {"delta off the raster",
       {0, 2, 255, 0, 2, 2, 0, 2, 0, 255, 2, 2},
       {u, u, u, u, u, u, u, u, u, u, u, u}},
      // A delta with its bytes missing, and a lone last byte.
      {"cut delta", {1, 2, 0, 2, 1}, {u, u, u, u, u, u, u, u, g, u, u, u}},
      {"odd length", {2, 2, 7}, {u, u, u, u, u, u, u, u, g, g, u, u}},
      // More end-of-line codes than rows.
      {"too many rows", {0, 0, 0, 0, 0, 0, 0, 0, 4, 1}, {u, u, u, u, u, u, u, u, u, u, u, u}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AllPixels(ReadBmp(BuildBmp(RleLayout(8, c.Data)))), c.Expected);
  }
}

// --- Failures -------------------------------------------------------------------------------

TBmpLayout Small24() {
  TBmpLayout s;
  s.Width = 2, s.Height = 2, s.Pixels = {1, 2, 3, 4};
  return s;
}

TEST(BmpFailures, EachCauseGivesItsErrorAndText) {
  enum TError { kInvalid, kRead, kMemory };
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> File;
    TError Error;
    std::string Text;
  };
  auto with = [](auto change) {
    TBmpLayout s = Small24();
    change(s);
    return BuildBmp(s);
  };
  auto patch = [](std::vector<std::uint8_t> file, std::size_t at, std::uint8_t all) {
    for (std::size_t i = at; i < at + 4; ++i) file[i] = all;
    return file;
  };
  auto cut = [](std::vector<std::uint8_t> file, std::size_t size) {
    file.resize(size);
    return file;
  };
  std::vector<std::uint8_t> notBm = BuildBmp(Small24());
  notBm[1] = 'A';
  const std::string invalid = kMsgBitmapInvalid.German, read = kMsgStreamRead.German;
  const TBmpLayout indexed = [] {
    TBmpLayout s;
    s.Width = 2, s.Height = 2, s.BitsPerPixel = 8, s.Palette = Palette256();
    return s;
  }();

  const std::vector<TCase> cases = {
      {"not BM", notBm, kInvalid, invalid},
      {"planes 2", with([](TBmpLayout& s) { s.Planes = 2; }), kInvalid, invalid},
      {"planes 0", with([](TBmpLayout& s) { s.Planes = 0; }), kInvalid, invalid},
      {"header 64", with([](TBmpLayout& s) { s.HeaderSize = 64; }), kInvalid, invalid},
      {"header 3", with([](TBmpLayout& s) { s.HeaderSize = 3; }), kInvalid, invalid},
      {"header 0xFFFFFFFF", patch(BuildBmp(Small24()), 14, 0xFF), kRead, read},
      {"bits 7", with([](TBmpLayout& s) { s.BitsPerPixel = 7; }), kInvalid, invalid},
      {"bits 0", with([](TBmpLayout& s) { s.BitsPerPixel = 0; }), kInvalid, invalid},
      {"jpeg", with([](TBmpLayout& s) { s.Compression = 4; }), kInvalid, invalid},
      {"png", with([](TBmpLayout& s) { s.Compression = 5; }), kInvalid, invalid},
      {"alpha bit fields", with([](TBmpLayout& s) { s.Compression = 6; }), kInvalid, invalid},
      {"bit fields 24", with([](TBmpLayout& s) { s.Compression = 3; }), kInvalid, invalid},
      {"rle8 with 4 bits", with([](TBmpLayout& s) { s.BitsPerPixel = 4, s.Compression = 1; }),
       kInvalid, invalid},
      {"rle4 with 8 bits", with([](TBmpLayout& s) { s.BitsPerPixel = 8, s.Compression = 2; }),
       kInvalid, invalid},
      {"rle8 top-down",
       with([](TBmpLayout& s) { s.BitsPerPixel = 8, s.Compression = 1, s.TopDown = true; }),
       kInvalid, invalid},
      {"negative width", with([](TBmpLayout& s) {
         s.Width = -2;
         s.PixelData = std::vector<std::uint8_t>(16);
       }),
       kInvalid, invalid},
      {"height INT_MIN", with([](TBmpLayout& s) {
         s.Height = INT_MIN;
         s.PixelData = std::vector<std::uint8_t>(16);
       }),
       kInvalid, invalid},
      {"cut in file header", cut(BuildBmp(Small24()), 10), kRead, read},
      {"cut in info header", cut(BuildBmp(Small24()), 40), kRead, read},
      {"cut in masks",
       cut(with([](TBmpLayout& s) {
             s.BitsPerPixel = 16, s.Compression = 3, s.Masks = {{0xF800, 0x7E0, 0x1F}};
           }),
           60),
       kRead, read},
      {"cut in colour table", cut(BuildBmp(indexed), 54 + 4 * 100 + 2), kRead, read},
      // The table is read before the header size is refused.
      {"header 64 cut in colour table",
       cut(
           [&] {
             TBmpLayout s = indexed;
             s.HeaderSize = 64;
             return BuildBmp(s);
           }(),
           14 + 64 + 4 * 100 + 2),
       kRead, read},
      {"header 16 cut in colour table",
       cut(
           [&] {
             TBmpLayout s = indexed;
             s.HeaderSize = 16;  // its fields read as 0 past the height: planes 0
             return BuildBmp(s);
           }(),
           14 + 16 + 2),
       kInvalid, invalid},
      {"header 64 whole", with([](TBmpLayout& s) { s.HeaderSize = 64; }), kInvalid, invalid},
      {"60000 x 60000 in 100 bytes",
       cut(with([](TBmpLayout& s) {
             s.Width = 60000, s.Height = 60000;
             s.PixelData = std::vector<std::uint8_t>(46);
           }),
           100),
       kMemory, "Bitmap ist zu gro\u00DF (60000 \u00D7 60000 Pixel)"},
      {"one pixel past the limit", with([](TBmpLayout& s) {
         s.Width = 16385, s.Height = 16384, s.BitsPerPixel = 1, s.Palette = {0, 0xFFFFFF};
         s.PixelData = std::vector<std::uint8_t>(4);
       }),
       kMemory, "Bitmap ist zu gro\u00DF (16385 \u00D7 16384 Pixel)"},
      // An empty side does not make the other one free.
      {"wide and empty", with([](TBmpLayout& s) {
         s.Width = 0x42000005, s.Height = 0;
         s.PixelData = std::vector<std::uint8_t>(4);
       }),
       kMemory, "Bitmap ist zu gro\u00DF (1107296261 \u00D7 0 Pixel)"},
      {"tall and empty", with([](TBmpLayout& s) {
         s.Width = 0, s.Height = 268435457;
         s.PixelData = std::vector<std::uint8_t>(4);
       }),
       kMemory, "Bitmap ist zu gro\u00DF (0 \u00D7 268435457 Pixel)"},
      {"rle limit", with([](TBmpLayout& s) {
         s.Width = 0x7FFFFFFF, s.Height = 2, s.BitsPerPixel = 8, s.Compression = 1;
         s.PixelData = std::vector<std::uint8_t>(4);
       }),
       kMemory, "Bitmap ist zu gro\u00DF (2147483647 \u00D7 2 Pixel)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ReadBmp(c.File);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(c.Error, kInvalid);
      EXPECT_EQ(e.what(), c.Text);
    } catch (const EReadError& e) {
      EXPECT_EQ(c.Error, kRead);
      EXPECT_EQ(e.what(), c.Text);
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(c.Error, kMemory);
      EXPECT_EQ(e.what(), c.Text);
    }
  }
}

TEST(BmpFailures, ZeroLengthIsAnEmptyRaster) {
  const TBitmap b = ReadBmp(std::span<const std::uint8_t>());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}

TEST(BmpFailures, LargestAllowedRasterLoadsFromAFewBytes) {
  TBmpLayout s;
  s.Width = 16384, s.Height = 16384, s.BitsPerPixel = 1, s.Palette = {0x000000, 0xFFFFFF};
  s.PixelData = std::vector<std::uint8_t>{0x80};
  const TBitmap b = ReadBmp(BuildBmp(s));
  EXPECT_EQ(b.Width(), 16384);
  EXPECT_EQ(b.GetPixel(0, 16383), 0xFFFFFF);  // the first stored byte is the bottom row
  EXPECT_EQ(b.GetPixel(1, 16383), 0x000000);
  EXPECT_EQ(b.GetPixel(16383, 0), 0x000000);
}

// --- Sizes, offsets and tables of real files ------------------------------------------------

TEST(BmpLayout, ImageSizeZeroOrSmallAndShortData) {
  struct TCase {
    const char* Name;
    std::optional<std::uint32_t> ImageSize;
    std::size_t CutPixelBytes;  // bytes of pixel data left out at the end
    std::vector<TColor> Expected;
  };
  // 3 x 2 at 24 bits: rows of 9 bytes padded to 12; the bottom row is stored first.
  const std::vector<TCase> cases = {
      {"size 0 computed", 0u, 0, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}},
      {"size covers one row", 12u, 0, {0, 0, 0, 0x0A0B0C, 0x0D0E0F, 0x101112}},
      {"cut inside the top row", {}, 9, {0x010203, 0, 0, 0x0A0B0C, 0x0D0E0F, 0x101112}},
      {"no pixel bytes at all", {}, 24, {0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpLayout s;
    s.Width = 3, s.Height = 2, s.ImageSize = c.ImageSize;
    s.Pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    auto file = BuildBmp(s);
    file.resize(file.size() - c.CutPixelBytes);
    EXPECT_EQ(AllPixels(ReadBmp(file)), c.Expected);
  }
}

TEST(BmpLayout, PixelOffsetIsHonouredOnlyInsideTheFile) {
  TBmpLayout s;
  s.Width = 1, s.Height = 1, s.Pixels = {0x112233};
  s.GapBeforePixels = 4;  // pixels at 58; the four gap bytes are 0x00
  EXPECT_EQ(ReadBmp(BuildBmp(s)).GetPixel(0, 0), 0x112233);
  // An offset before the headers' end or past the file: the pixels follow the headers.
  s.GapBeforePixels = 0;
  for (std::uint32_t offset : {0u, 20u, 1000u}) {
    s.PixelOffset = offset;
    EXPECT_EQ(ReadBmp(BuildBmp(s)).GetPixel(0, 0), 0x112233) << offset;
  }
}

TEST(BmpLayout, ShortCoreTableEndsWhereThePixelsStart) {
  // An 8-bit core file with 3 of 256 entries; indices past them read as entry 0.
  TBmpLayout s;
  s.HeaderSize = 12, s.BitsPerPixel = 8, s.Width = 4, s.Height = 1;
  s.Palette = {0x0000FF, 0x00FF00, 0xFF0000};
  s.Pixels = {2, 1, 0, 77};
  const TBitmap b = ReadBmp(BuildBmp(s));
  EXPECT_EQ(b.ColorTable(), (std::vector<TColor>{0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(AllPixels(b), (std::vector<TColor>{0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF}));
}

TEST(BmpLayout, ColourCountsBeyondTheDepth) {
  // 1 bit declaring 1000 colours with its 2 real ones: the table holds 2.
  TBmpLayout one;
  one.BitsPerPixel = 1, one.Width = 2, one.ColorsUsed = 1000;
  one.Palette = {0x0000FF, 0x00FF00};
  one.Pixels = {1, 0};
  const TBitmap b1 = ReadBmp(BuildBmp(one));
  EXPECT_EQ(b1.ColorTable().size(), 2u);
  EXPECT_EQ(AllPixels(b1), (std::vector<TColor>{0x00FF00, 0x0000FF}));

  // 8 bits with a 300-entry table: 256 kept, the pixels found behind all 300.
  TBmpLayout eight;
  eight.BitsPerPixel = 8, eight.Width = 2, eight.ColorsUsed = 300;
  eight.Palette = Palette256();
  for (int i = 0; i < 44; ++i) eight.Palette.push_back(0xFFFFFF);
  eight.Pixels = {1, 255};
  const TBitmap b8 = ReadBmp(BuildBmp(eight));
  EXPECT_EQ(b8.ColorTable().size(), 256u);
  EXPECT_EQ(AllPixels(b8), (std::vector<TColor>{0x40FE01, 0x4000FF}));

  // The same without a pixel-data offset: the declared count, not the depth, says where the
  // pixels are.
  eight.PixelOffset = 0;
  EXPECT_EQ(AllPixels(ReadBmp(BuildBmp(eight))), (std::vector<TColor>{0x40FE01, 0x4000FF}));
  one.PixelOffset = 0, one.ColorsUsed = 4;
  one.Palette = {0x0000FF, 0x00FF00, 0x111111, 0x222222};
  EXPECT_EQ(AllPixels(ReadBmp(BuildBmp(one))), (std::vector<TColor>{0x00FF00, 0x0000FF}));
  // A declared table the file cannot hold is a short read.
  one.ColorsUsed = 1000;
  EXPECT_THROW(ReadBmp(BuildBmp(one)), EReadError);

  // A 24-bit file with an optional table of 3: passed over.
  TBmpLayout direct;
  direct.Width = 1, direct.ColorsUsed = 3, direct.Palette = {1, 2, 3}, direct.Pixels = {0xABCDEF};
  direct.PixelOffset = 0;  // not trusted: the table must be passed over by its count
  EXPECT_EQ(ReadBmp(BuildBmp(direct)).GetPixel(0, 0), 0xABCDEF);
}

TEST(BmpLayout, ZeroAndFullWidthMasks) {
  TBmpLayout s;
  s.BitsPerPixel = 32, s.Compression = 3, s.Width = 2;
  s.Masks = {{0, 0xFFFFFFFF, 0}};
  s.Pixels = {0xFFFFFFFF, 0x80000000};
  // Green spans all 32 bits: 2^31 of 2^32 - 1 widens to 128; red and blue have no bits.
  EXPECT_EQ(AllPixels(ReadBmp(BuildBmp(s))), (std::vector<TColor>{0x00FF00, 0x008000}));
}

// --- Writing pixels -------------------------------------------------------------------------

TEST(BmpSetPixel, IndexedRastersTakeTheNearestTableColour) {
  TBmpLayout s;
  s.BitsPerPixel = 8, s.Width = 1, s.Height = 1;
  s.Palette = {0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF, 0x00FD00};
  s.Pixels = {0};
  TBitmap b = ReadBmp(BuildBmp(s));
  struct TCase {
    TColor Written, Read;
  };
  const std::vector<TCase> cases = {
      {0x0000C0, 0x0000FF},                          // 63 from red, 192 from black
      {0x404040, 0x000000},   {0x808080, 0xFFFFFF},  // 3 x 127^2 to white beats 3 x 128^2 to black
      {0x00FE00, 0x00FF00},  // as near to entry 2 as to entry 4: the lower index
      {0x00FC00, 0x00FD00},   {0x00FF00, 0x00FF00},
      {0x7F00FF00, 0x00FF00},  // the top byte plays no part
  };
  for (const TCase& c : cases) {
    b.SetPixel(0, 0, c.Written);
    EXPECT_EQ(b.GetPixel(0, 0), c.Read) << std::hex << c.Written;
  }
  EXPECT_EQ(b.ColorTable().size(), 5u);
  EXPECT_EQ(b.ColorTable()[1], 0x0000FF);
}

TEST(BmpSetPixel, PackedIndicesLeaveTheirNeighboursAlone) {
  for (std::uint16_t bits : {1, 4}) {
    SCOPED_TRACE(bits);
    TBmpLayout s;
    s.BitsPerPixel = bits, s.Width = 9, s.Height = 1;
    s.Palette = {0x000000, 0xFFFFFF};
    s.Pixels = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    TBitmap b = ReadBmp(BuildBmp(s));
    b.SetPixel(0, 0, 0x101010);
    b.SetPixel(7, 0, 0x101010);
    b.SetPixel(8, 0, 0x101010);
    b.SetPixel(8, 0, 0xF0F0F0);
    const TColor w = 0xFFFFFF;
    EXPECT_EQ(AllPixels(b), (std::vector<TColor>{0, w, w, w, w, w, w, 0, w}));
  }
}

TEST(BmpSetPixel, DirectRastersKeepTheirFormatsPrecision) {
  struct TCase {
    const char* Name;
    std::uint16_t Bits;
    std::uint32_t Compression;
    std::optional<std::array<std::uint32_t, 3>> Masks;
    TColor Read;  // after writing 0x123456
  };
  const std::vector<TCase> cases = {
      {"24", 24, 0, {}, 0x123456},
      {"32", 32, 0, {}, 0x123456},
      // 5 bits: red 0x56 -> 10 -> 0x52, green 0x34 -> 6 -> 0x31, blue 0x12 -> 2 -> 0x10.
      {"555", 16, 0, {}, 0x103152},
      // 6-bit green: 0x34 -> 13 -> 0x35.
      {"565", 16, 3, {{0xF800, 0x07E0, 0x001F}}, 0x103552},
      {"4-bit channels", 16, 3, {{0x0F00, 0x00F0, 0x000F}}, 0x113355},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpLayout s;
    s.BitsPerPixel = c.Bits, s.Compression = c.Compression, s.Masks = c.Masks;
    TBitmap b = ReadBmp(BuildBmp(s));
    b.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(b.GetPixel(0, 0), c.Read);
    b.SetPixel(0, 0, 0xFFFFFF);
    EXPECT_EQ(b.GetPixel(0, 0), 0xFFFFFF);
  }
}

TEST(BmpSetPixel, CopiesAreIndependent) {
  TBitmap a = TBitmap::Create24(2, 1);
  EXPECT_EQ(a.GetPixel(1, 0), 0);
  TBitmap b = a;
  b.SetPixel(1, 0, 0x010203);
  EXPECT_EQ(a.GetPixel(1, 0), 0);
  EXPECT_EQ(b.GetPixel(1, 0), 0x010203);
}

}  // namespace
}  // namespace karvelin
