// The GIF and WebP readers over small files that giflib's and libwebp's own encoders write here:
// the first image's place, palette, transparency and interlace, lossless and lossy WebP with and
// without alpha, the 16-bit samples of both, and the refusals (a cut-short file of each, the
// declared size, what may come before a GIF's first image). Files that Pillow writes are
// compared with Pillow's pixels by compare_with_pillow.py.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap_limits.h"
#include "errors.h"
#include "picture_formats.h"

namespace karvelin {
namespace {

using TBytes = std::vector<std::uint8_t>;

std::vector<TColor> Pixels(const TBitmap& b) {
  std::vector<TColor> pixels;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) pixels.push_back(b.GetPixel(x, y));
  return pixels;
}

// TColor is 0x00BBGGRR.
constexpr TColor Color(int r, int g, int b) {
  return static_cast<TColor>(r | g << 8 | b << 16);
}

std::vector<TSample16> AllSamples(TSampleRows& rows) {
  std::vector<TSample16> all(std::size_t(rows.Width()) * std::size_t(rows.Height()));
  int done = 0;
  rows.NextRows(all, done);
  EXPECT_EQ(done, rows.Height());
  return all;
}

// --- GIF, written by giflib -----------------------------------------------------------------

struct TGifFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<int> Indices;  // Width x Height, rows top down
  std::vector<TColor> Local;  // a local palette, or none
  int Transparent = -1;
  bool Interlaced = false;
};

TGifFrame Frame(int left, int top, int width, int height, std::vector<int> indices,
                std::vector<TColor> local = {}, int transparent = -1, bool interlaced = false) {
  return {left, top, width, height, std::move(indices), std::move(local), transparent, interlaced};
}

ColorMapObject* MapOf(const std::vector<TColor>& colors) {
  int count = 2;
  while (count < static_cast<int>(colors.size())) count *= 2;
  std::vector<GifColorType> entries(std::size_t(count), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colors.size(); ++i) {
    entries[i] = GifColorType{static_cast<GifByteType>(colors[i] & 0xFF),
                              static_cast<GifByteType>(colors[i] >> 8 & 0xFF),
                              static_cast<GifByteType>(colors[i] >> 16 & 0xFF)};
  }
  return GifMakeMapObject(count, entries.data());
}

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto& out = *static_cast<TBytes*>(gif->UserData);
  out.insert(out.end(), bytes, bytes + count);
  return count;
}

TBytes WriteGif(int width, int height, const std::vector<TColor>& global,
                const std::vector<TGifFrame>& frames) {
  TBytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
  EXPECT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* globalMap = global.empty() ? nullptr : MapOf(global);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, globalMap), GIF_OK);
  for (const TGifFrame& frame : frames) {
    if (frame.Transparent >= 0) {
      GraphicsControlBlock control{};
      control.TransparentColor = frame.Transparent;
      GifByteType block[4];
      EGifGCBToExtension(&control, block);
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
    }
    ColorMapObject* local = frame.Local.empty() ? nullptr : MapOf(frame.Local);
    EXPECT_EQ(EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height,
                               frame.Interlaced, local),
              GIF_OK);
    // giflib writes the lines in the order given: an interlaced image's in its passes' order.
    std::vector<int> order;
    if (frame.Interlaced) {
      for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = first; y < frame.Height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    for (const int y : order) {
      std::vector<GifPixelType> line(frame.Indices.begin() + y * frame.Width,
                                     frame.Indices.begin() + (y + 1) * frame.Width);
      EXPECT_EQ(EGifPutLine(gif, line.data(), frame.Width), GIF_OK);
    }
    GifFreeMapObject(local);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(globalMap);
  return out;
}

const std::vector<TColor> kGlobal = {Color(10, 20, 30), Color(40, 50, 60), Color(70, 80, 90),
                                     Color(100, 110, 120)};

TEST(Gif, TheFirstImageOnItsScreen) {
  const TColor a = kGlobal[0], b = kGlobal[1], c = kGlobal[2], d = kGlobal[3];
  const TColor l0 = Color(1, 2, 3), l1 = Color(4, 5, 6);
  struct TCase {
    const char* Name;
    int Width, Height;
    std::vector<TGifFrame> Frames;
    std::vector<TColor> Expected;
  };
  const TCase cases[] = {
      {"whole screen", 3, 2, {Frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 1})}, {a, b, c, d, c, b}},
      // The local palette comes before the global one.
      {"local palette", 2, 1, {Frame(0, 0, 2, 1, {1, 0}, {l0, l1})}, {l1, l0}},
      // The screen outside the image is index 0 ...
      {"image inside", 3, 2, {Frame(1, 1, 2, 1, {3, 2})}, {a, a, a, a, d, c}},
      // ... or the transparent index, whose colour stays as in the palette.
      {"transparent", 3, 2, {Frame(1, 0, 1, 2, {2, 1}, {}, 2)}, {c, c, c, c, b, c}},
      // The lines of an interlaced image come in four passes.
      {"interlaced",
       1,
       10,
       {Frame(0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}, {}, -1, true)},
       {a, b, c, d, a, b, c, d, a, b}},
      // Only the first image counts.
      {"several frames",
       2,
       1,
       {Frame(0, 0, 2, 1, {1, 2}), Frame(0, 0, 2, 1, {3, 3}), Frame(0, 0, 1, 1, {0}, {l0, l1})},
       {b, c}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const TBytes file = WriteGif(test.Width, test.Height, kGlobal, test.Frames);
    ASSERT_EQ(PictureFormatOfContent(std::string_view(reinterpret_cast<const char*>(file.data()),
                                                      file.size())),
              TPictureFormat::Gif);
    const TBitmap bitmap = ReadGif(file);
    EXPECT_EQ(bitmap.Width(), test.Width);
    EXPECT_EQ(bitmap.Height(), test.Height);
    EXPECT_EQ(Pixels(bitmap), test.Expected);
  }
}

// giflib's encoder keeps indices within the palette: the global table is cut to 2 entries in
// the written file, so that indices 2 and 3 lie past its end and read as grey levels.
TEST(Gif, AnIndexPastThePaletteIsItsGreyLevel) {
  TBytes file = WriteGif(4, 1, kGlobal, {Frame(0, 0, 4, 1, {0, 1, 2, 3})});
  ASSERT_EQ(file[10] & 7, 1);  // 4 entries
  file[10] = static_cast<std::uint8_t>((file[10] & ~7) | 0);
  file.erase(file.begin() + 13 + 6, file.begin() + 13 + 12);
  EXPECT_EQ(Pixels(ReadGif(file)),
            (std::vector<TColor>{kGlobal[0], kGlobal[1], Color(2, 2, 2), Color(3, 3, 3)}));
}

TEST(Gif, SamplesAreTheColoursTimes257AndTheTransparentIndexHasNoAlpha) {
  const TBytes file = WriteGif(3, 1, kGlobal, {Frame(1, 0, 2, 1, {2, 3}, {}, 2)});
  const auto rows = OpenGifSamples(file);
  ASSERT_EQ(rows->Width(), 3);
  ASSERT_EQ(rows->Height(), 1);
  const std::vector<TSample16> samples = AllSamples(*rows);
  // Outside the image: the transparent index.
  const std::uint16_t expected[3][4] = {
      {70 * 257, 80 * 257, 90 * 257, 0},
      {70 * 257, 80 * 257, 90 * 257, 0},
      {100 * 257, 110 * 257, 120 * 257, 65535},
  };
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(samples[x].Red, expected[x][0]);
    EXPECT_EQ(samples[x].Green, expected[x][1]);
    EXPECT_EQ(samples[x].Blue, expected[x][2]);
    EXPECT_EQ(samples[x].Alpha, expected[x][3]);
  }
}

// A few hand-made files: giflib would not write them.
TBytes Bytes(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

void ExpectRefused(const TBytes& file, const char* message) {
  try {
    ReadGif(file);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), message);
  }
  EXPECT_THROW(OpenGifSamples(file), EInvalidGraphic);
}

TEST(Gif, BrokenFilesAreRefusedWithTheirReason) {
  const TBytes good = WriteGif(2, 2, kGlobal, {Frame(0, 0, 2, 2, {0, 1, 2, 3})});
  const std::size_t image = 13 + 12;  // the image descriptor, behind the global palette
  ASSERT_EQ(good[image], ',');
  TBytes outside = good;
  outside[image + 1] = 1;  // left 1: the image's 2 columns end beyond the screen
  TBytes garbage = good;
  garbage[image + 12] = 0xFF;  // the first LZW code: past the table, not a clear code
  garbage[image + 13] = 0xFF;
  // 1 x 1, no palette anywhere; the LZW data is clear, 0, end.
  const TBytes noPalette = Bytes(std::string_view(
      "GIF89a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2\x44\1\0;", 29));
  struct TCase {
    const char* Name;
    TBytes File;
    const char* Message;
  };
  const TCase cases[] = {
      {"outside", outside, "GIF-Datei ist ungültig (Bild 1, 0, 2 × 2 außerhalb der Bildfläche)"},
      {"garbage", garbage,
       "GIF-Datei ist ungültig (giflib meldet „Image is defective, decoding aborted“)"},
      {"no palette", noPalette, "GIF-Datei ist ungültig (keine Farbtabelle)"},
      {"no image", Bytes(std::string_view("GIF89a\1\0\1\0\0\0\0;", 14)),
       "GIF-Datei ist ungültig (kein Bild)"},
      {"empty screen", Bytes(std::string_view("GIF89a\0\0\1\0\0\0\0;", 14)),
       "GIF-Datei ist ungültig (Bildfläche 0 × 1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRefused(c.File, c.Message);
  }
  // A file cut short anywhere is a short read, as a PNG's.
  for (std::size_t size = 6; size + 1 < good.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(ReadGif(std::span(good).first(size)), EReadError);
  }
}

// What follows the first image is never read: a file whose first image is followed by endless
// frames costs that one image (here the records behind it are cut off, and it still loads).
// What comes before it is bounded: 16 MiB of comment blocks are refused.
TEST(Gif, OnlyTheFirstImageAndABoundedLeadAreRead) {
  const TBytes one = WriteGif(2, 1, kGlobal, {Frame(0, 0, 2, 1, {1, 2})});
  TBytes endless(one.begin(), one.end() - 1);  // without the trailer
  const TBytes frame(one.begin() + 13 + 12, one.end() - 1);
  for (int i = 0; i < 1000; ++i) endless.insert(endless.end(), frame.begin(), frame.end());
  endless.resize(endless.size() - 3);  // the last frame cut short
  EXPECT_EQ(Pixels(ReadGif(endless)), (std::vector<TColor>{kGlobal[1], kGlobal[2]}));

  TBytes lead(one.begin(), one.begin() + 13 + 12);
  for (int block = 0; block < (17 << 20) / 256; ++block) {
    if (block % 1000 == 0) lead.insert(lead.end(), {'!', 0xFE});
    lead.push_back(255);
    lead.insert(lead.end(), 255, 'c');
    if (block % 1000 == 999) lead.push_back(0);
  }
  lead.push_back(0);
  lead.insert(lead.end(), one.begin() + 13 + 12, one.end());
  ExpectRefused(lead, "GIF-Datei ist ungültig (mehr als 16 MiB Erweiterungen vor dem ersten Bild)");
}

// --- WebP, written by libwebp ---------------------------------------------------------------

TBytes Take(std::uint8_t* data, std::size_t size) {
  TBytes bytes(data, data + size);
  WebPFree(data);
  return bytes;
}

// 8 x 6 RGBA: a pattern of colours, alpha from 1 to 255 (never 0, whose colour libwebp's
// encoder may replace).
constexpr int kW = 8, kH = 6;
TBytes SourceRgba() {
  TBytes rgba;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40),
                               static_cast<std::uint8_t>(200 - x * 10 - y * 5),
                               static_cast<std::uint8_t>(1 + (x + y * kW) * 5)});
    }
  return rgba;
}

TBytes RgbOf(const TBytes& rgba) {
  TBytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
  return rgb;
}

struct TWebpCase {
  const char* Name;
  TBytes File;
  bool Lossless;
  bool Alpha;
};

std::vector<TWebpCase> WebpCases() {
  const TBytes rgba = SourceRgba();
  const TBytes rgb = RgbOf(rgba);
  std::uint8_t* out = nullptr;
  std::vector<TWebpCase> cases;
  std::size_t n = WebPEncodeLosslessRGB(rgb.data(), kW, kH, kW * 3, &out);
  cases.push_back({"lossless", Take(out, n), true, false});
  n = WebPEncodeLosslessRGBA(rgba.data(), kW, kH, kW * 4, &out);
  cases.push_back({"lossless alpha", Take(out, n), true, true});
  n = WebPEncodeRGB(rgb.data(), kW, kH, kW * 3, 75, &out);
  cases.push_back({"lossy", Take(out, n), false, false});
  n = WebPEncodeRGBA(rgba.data(), kW, kH, kW * 4, 75, &out);
  cases.push_back({"lossy alpha", Take(out, n), false, true});
  return cases;
}

// Lossless files give their samples back exactly; lossy ones what libwebp's RGBA decoding gives
// (the output Pillow takes), which the reader's BGR decoding must equal byte for byte.
TEST(Webp, PixelsAndSamplesOfEveryKind) {
  const TBytes source = SourceRgba();
  for (const TWebpCase& c : WebpCases()) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(PictureFormatOfContent(std::string_view(
                  reinterpret_cast<const char*>(c.File.data()), c.File.size())),
              TPictureFormat::Webp);
    int width = 0, height = 0;
    std::uint8_t* decoded = WebPDecodeRGBA(c.File.data(), c.File.size(), &width, &height);
    ASSERT_NE(decoded, nullptr);
    const TBytes reference = Take(decoded, std::size_t(width) * std::size_t(height) * 4);
    ASSERT_EQ(width, kW);
    if (c.Lossless) {
      for (std::size_t i = 0; i < source.size(); ++i) {
        if (c.Alpha || i % 4 != 3) {
          ASSERT_EQ(reference[i], source[i]) << i;
        }
      }
    }
    const TBitmap bitmap = ReadWebp(c.File);
    ASSERT_EQ(bitmap.Width(), kW);
    ASSERT_EQ(bitmap.Height(), kH);
    const auto rows = OpenWebpSamples(c.File);
    const std::vector<TSample16> samples = AllSamples(*rows);
    for (int i = 0; i < kW * kH; ++i) {
      const std::uint8_t* p = &reference[std::size_t(i) * 4];
      EXPECT_EQ(bitmap.GetPixel(i % kW, i / kW), Color(p[0], p[1], p[2])) << i;
      EXPECT_EQ(samples[std::size_t(i)].Red, p[0] * 257);
      EXPECT_EQ(samples[std::size_t(i)].Green, p[1] * 257);
      EXPECT_EQ(samples[std::size_t(i)].Blue, p[2] * 257);
      EXPECT_EQ(samples[std::size_t(i)].Alpha, c.Alpha ? p[3] * 257 : 65535);
    }
    // A lossy picture is near its source: the reference is not the decoder fooling itself.
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (i % 4 != 3) {
        EXPECT_NEAR(reference[i], source[i], 40) << i;
      }
    }
  }
}

TEST(Webp, CutShortAndBrokenFilesAreRefused) {
  for (const TWebpCase& c : WebpCases()) {
    SCOPED_TRACE(c.Name);
    // Cut anywhere behind the RIFF header: a short read; the header itself cut: a short read
    // too, as the features cannot be known.
    for (std::size_t size = 12; size < c.File.size(); ++size) {
      SCOPED_TRACE(size);
      EXPECT_THROW(ReadWebp(std::span(c.File).first(size)), EReadError);
    }
    // A lossless bitstream is checked; lossy data decodes to whatever it says, as in libwebp.
    if (c.Lossless) {
      TBytes broken = c.File;
      for (std::size_t i = 30; i < broken.size(); ++i) broken[i] = 0xA5;
      try {
        ReadWebp(broken);
        ADD_FAILURE() << "loaded";
      } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(), "WebP-Datei ist ungültig (libwebp meldet „bitstream error“)");
      }
    }
  }
}

// An animation (Pillow's, among the seeds): its first frame, whose pixels compare_with_pillow.py
// checks; cut short anywhere behind its header, it is a short read like a still file.
TEST(Webp, AnAnimationGivesItsFirstFrame) {
  std::ifstream in(std::string(KARVELIN_FORMAT_SEEDS_DIR) + "/animated.webp", std::ios::binary);
  const TBytes file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(file.size(), 100u);
  const TBitmap bitmap = ReadWebp(file);
  const auto rows = OpenWebpSamples(file);
  EXPECT_EQ(bitmap.Width(), 9);
  EXPECT_EQ(bitmap.Height(), 7);
  const std::vector<TSample16> samples = AllSamples(*rows);
  for (int i = 0; i < 9 * 7; ++i) {
    const TSample16& s = samples[std::size_t(i)];
    EXPECT_EQ(bitmap.GetPixel(i % 9, i / 9), Color(s.Red / 257, s.Green / 257, s.Blue / 257));
  }
  for (std::size_t size = 12; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(ReadWebp(std::span(file).first(size)), EReadError);
  }
}

TEST(Formats, DeclaredGifAndWebpSizesBeyondTheLimitAreRefusedFirst) {
  const TBytes gif = WriteGif(11, 10, kGlobal, {Frame(0, 0, 1, 1, {1})});
  const TWebpCase webp = WebpCases()[0];
  SetBitmapPixelLimit(47);
  EXPECT_THROW(ReadGif(gif), EOutOfMemory);
  EXPECT_THROW(OpenGifSamples(gif), EOutOfMemory);
  EXPECT_THROW(ReadWebp(webp.File), EOutOfMemory);
  EXPECT_THROW(OpenWebpSamples(webp.File), EOutOfMemory);
  SetBitmapPixelLimit(48);
  EXPECT_NO_THROW(ReadWebp(webp.File));
  SetBitmapPixelLimit(0);
}

}  // namespace
}  // namespace karvelin
