#pragma once

// A small set of valid picture files of every kind the loader reads, for the robustness test
// and as the fuzzer's seed corpus.

#include <string>
#include <vector>

#include "bitmap.h"
#include "bmp_reader.h"
#include "errors.h"
#include "picture.h"
#include "support/bmp_builder.h"

namespace karvelin::test {

struct TSeedFile {
  std::string Name;  // with the extension that chooses its reader
  std::vector<std::uint8_t> Bytes;
};

inline std::vector<TSeedFile> PictureSeeds() {
  std::vector<TSeedFile> seeds;
  auto bmp = [&](std::string name, TBmpLayout s) {
    seeds.push_back({std::move(name), BuildBmp(s)});
  };
  std::vector<std::uint32_t> gradient;
  for (std::uint32_t i = 0; i < 15; ++i) gradient.push_back(i * 0x111111 % 0x1000000);
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < 15; ++i) indices.push_back(i % 4);

  TBmpLayout s;
  s.Width = 5, s.Height = 3;
  s.Pixels = gradient;
  bmp("rgb24.bmp", s);
  s.TopDown = true, s.HeaderSize = 124;
  bmp("v5_24_topdown.bmp", s);

  TBmpLayout p = s;
  p.TopDown = false, p.HeaderSize = 12, p.BitsPerPixel = 8;
  p.Palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  p.Pixels = indices;
  bmp("core8_short_table.bmp", p);
  p.HeaderSize = 40, p.BitsPerPixel = 4, p.ColorsUsed = 4;
  bmp("info4.bmp", p);
  p.BitsPerPixel = 1, p.ColorsUsed.reset(), p.Palette = {0x000000, 0xFFFFFF};
  bmp("info1.bmp", p);

  TBmpLayout f = s;
  f.TopDown = false, f.HeaderSize = 40, f.BitsPerPixel = 16, f.Compression = 3;
  f.Masks = {{0xF800, 0x07E0, 0x001F}};
  f.Pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234};
  bmp("bf565.bmp", f);
  f.HeaderSize = 56, f.BitsPerPixel = 32, f.Masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}};
  f.Pixels = {0x3FF00000, 0x000FFC00, 0x3FF, 0x12345678};
  bmp("v3_1010.bmp", f);

  TBmpLayout r;
  r.Width = 6, r.Height = 3, r.BitsPerPixel = 8, r.Compression = 1;
  r.Palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  r.PixelData = std::vector<std::uint8_t>{3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 6, 2, 0, 1};
  bmp("rle8.bmp", r);
  r.BitsPerPixel = 4, r.Compression = 2;
  r.PixelData = std::vector<std::uint8_t>{5, 0x12, 0, 0, 0, 5, 0x32, 0x10, 0x30,
                                          0, 0,    2, 1, 1, 2, 0x33, 0,    1};
  bmp("rle4.bmp", r);

  const std::vector<std::uint32_t> argb = {0xFFFF0000, 0x00000000, 0x80123456, 0xFF00FF00};
  seeds.push_back({"icon.ico", BuildIco({{2, 2, 32, BuildIconImage(2, 2, argb, false)},
                                         {32, 32, 32, BuildIconImage(2, 2, argb, true)}})});
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                         'I',  'H', 'D', 'R', 0,    0,    0,    16,   0, 0, 0, 16};
  seeds.push_back({"png.ico", BuildIco({{16, 16, 32, png}})});
  seeds.push_back({"frame.emf", BuildEmf({0, 0, 99, 49}, {0, 0, 2646, 1323})});
  seeds.push_back({"placeable.wmf", BuildPlaceableWmf({0, 0, 1440, 720}, 1440)});
  seeds.push_back({"stored.dfm", BuildStoredBlock("TBitmap", seeds.front().Bytes)});
  return seeds;
}

// Reads every pixel and writes some, so a raster whose size and data disagree shows up under
// the sanitizers. Returns a value that depends on every pixel, so nothing is optimised away.
inline std::uint32_t TouchPixels(TBitmap& b) {
  std::uint32_t sum = 0;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(b.Width()));
  // A raster without columns may have millions of rows, with nothing in them to touch.
  for (int y = 0; y < b.Height() && b.Width() > 0; ++y) {
    b.ReadRowArgb(y, row);
    for (int x = 0; x < b.Width(); ++x)
      sum += static_cast<std::uint32_t>(b.GetPixel(x, y)) ^ row[x];
    if (b.Width() > 0) {
      b.SetPixel(y % b.Width(), y, 0x808080);
      b.SetPixel(b.Width() - 1, y, static_cast<TColor>(sum & 0xFFFFFF));
    }
  }
  return sum;
}

// Feeds the data to every reader. A reader may fail only with the program's own errors; any
// other exception escapes to the caller.
inline std::uint32_t LoadEveryWay(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  try {
    TBitmap b = ReadBmp(data);
    sum += TouchPixels(b);
  } catch (const Exception&) {
  }
  try {
    // The file path: the raster takes the file's bytes over instead of copying them.
    TBitmap b = ReadBmp(TByteBuffer(data.begin(), data.end()));
    sum += TouchPixels(b);
  } catch (const Exception&) {
  }
  try {
    const auto icon = ReadIcon(data);
    for (std::uint32_t v : icon->ImageArgb) sum += v;
    sum += static_cast<std::uint32_t>(icon->ImagePng.size());
  } catch (const Exception&) {
  }
  try {
    const auto metafile = ReadMetafile(data);
    sum += static_cast<std::uint32_t>(metafile->Width()) +
           static_cast<std::uint32_t>(metafile->Height());
  } catch (const Exception&) {
  }
  try {
    TPicture picture;
    picture.LoadFromStoredData(data);
    if (TBitmap* b = picture.Bitmap()) sum += TouchPixels(*b);
  } catch (const Exception&) {
  }
  return sum;
}

}  // namespace karvelin::test
