#pragma once

// Builds picture files in memory for tests: BMP files of any variant (also broken ones), the
// stored picture block, icon files and metafile headers. Colours are TColor values, 0x00BBGGRR.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace karvelin::test {

class TByteWriter {
 public:
  void U8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) { U8(v), U8(v >> 8); }
  void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void Append(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

struct TBmpLayout {
  std::int32_t Width = 1;
  std::int32_t Height = 1;  // the number of rows; written negated when TopDown
  std::uint16_t BitsPerPixel = 24;
  std::uint32_t Compression = 0;
  // 12 (core), 40, 52, 56, 108, 124; any other value is written as given, the rest zero-filled.
  std::uint32_t HeaderSize = 40;
  bool TopDown = false;
  std::uint16_t Planes = 1;
  std::vector<std::uint32_t> Palette;  // TColor values; 3 bytes each after a core header
  // Red, green, blue: behind a 40-byte header, inside a longer one (a 12-byte header has none).
  std::optional<std::array<std::uint32_t, 3>> Masks;
  // Top row first, Width values a row: indices (1, 4, 8 bits), raw values (16, 32 bits) or
  // TColor values (24 bits). Missing values are 0.
  std::vector<std::uint32_t> Pixels;
  // Pixel bytes in file order, written instead of Pixels (run-length data, odd layouts).
  std::optional<std::vector<std::uint8_t>> PixelData;
  std::optional<std::uint32_t> ColorsUsed;   // default 0
  std::optional<std::uint32_t> ImageSize;    // default: the size of the pixel bytes written
  std::optional<std::uint32_t> PixelOffset;  // default: where the pixel bytes start
  std::size_t GapBeforePixels = 0;           // zero bytes between table and pixels
};

inline std::uint64_t RowBytes(std::int64_t width, int bitsPerPixel) {
  return (static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// The pixel rows as a BMP file stores them: bottom row first unless topDown, rows padded to 4.
inline std::vector<std::uint8_t> PackPixels(int width, int height, int bitsPerPixel,
                                            const std::vector<std::uint32_t>& pixels,
                                            bool topDown) {
  const std::size_t rowBytes = RowBytes(width, bitsPerPixel);
  std::vector<std::uint8_t> out(rowBytes * height, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + rowBytes * (topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const std::uint32_t v = i < pixels.size() ? pixels[i] : 0;
      switch (bitsPerPixel) {
        case 1:
          row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
          break;
        case 4:
          row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<std::uint8_t>(v);
          break;
        case 16:
          row[2 * x] = static_cast<std::uint8_t>(v),
                  row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        case 24:  // TColor: blue, green, red on disk
          row[3 * x] = static_cast<std::uint8_t>(v >> 16);
          row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<std::uint8_t>(v);
          break;
        case 32:
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<std::uint8_t>(v >> (8 * k));
          break;
        default:
          break;
      }
    }
  }
  return out;
}

// The information header, the masks behind a 40-byte one, and the colour table.
inline void WriteDib(TByteWriter& w, const TBmpLayout& s, std::int32_t heightField,
                     std::uint32_t imageSize) {
  w.U32(s.HeaderSize);
  if (s.HeaderSize == 12) {
    w.U16(static_cast<std::uint32_t>(s.Width)), w.U16(static_cast<std::uint32_t>(heightField));
    w.U16(s.Planes), w.U16(s.BitsPerPixel);
  } else if (s.HeaderSize >= 40) {
    w.U32(static_cast<std::uint32_t>(s.Width)), w.U32(static_cast<std::uint32_t>(heightField));
    w.U16(s.Planes), w.U16(s.BitsPerPixel), w.U32(s.Compression), w.U32(imageSize);
    w.U32(0), w.U32(0), w.U32(s.ColorsUsed.value_or(0)), w.U32(0);
    std::size_t written = 40;
    if (s.HeaderSize >= 52) {
      const auto m = s.Masks.value_or(std::array<std::uint32_t, 3>{0, 0, 0});
      w.U32(m[0]), w.U32(m[1]), w.U32(m[2]);
      written = 52;
    }
    w.Zeros(s.HeaderSize - written);
    if (s.HeaderSize == 40 && s.Masks)
      w.U32((*s.Masks)[0]), w.U32((*s.Masks)[1]), w.U32((*s.Masks)[2]);
  } else if (s.HeaderSize > 4) {
    w.Zeros(s.HeaderSize - 4);
  }
  for (std::uint32_t c : s.Palette) {
    w.U8(c >> 16), w.U8(c >> 8), w.U8(c);
    if (s.HeaderSize != 12) w.U8(0);
  }
}

inline std::vector<std::uint8_t> BuildBmp(const TBmpLayout& s) {
  const std::vector<std::uint8_t> pixels =
      s.PixelData ? *s.PixelData
                  : PackPixels(s.Width, s.Height, s.BitsPerPixel, s.Pixels, s.TopDown);
  const std::int32_t heightField = s.TopDown ? -s.Height : s.Height;
  const std::uint32_t imageSize = s.ImageSize.value_or(static_cast<std::uint32_t>(pixels.size()));

  TByteWriter dib;
  WriteDib(dib, s, heightField, imageSize);
  const std::uint32_t pixelStart = static_cast<std::uint32_t>(14 + dib.Size() + s.GapBeforePixels);
  const std::uint32_t fileSize = pixelStart + static_cast<std::uint32_t>(pixels.size());

  TByteWriter w;
  w.U8('B'), w.U8('M'), w.U32(fileSize), w.U16(0), w.U16(0),
      w.U32(s.PixelOffset.value_or(pixelStart));
  w.Append(dib.Bytes());
  w.Zeros(s.GapBeforePixels);
  w.Append(pixels);
  return std::move(w.Bytes());
}

// The stored picture block: class name length, class name, byte count, data.
inline std::vector<std::uint8_t> BuildStoredBlock(std::string_view className,
                                                  std::span<const std::uint8_t> data) {
  TByteWriter w;
  w.U8(static_cast<std::uint32_t>(className.size()));
  for (char c : className) w.U8(static_cast<unsigned char>(c));
  w.U32(static_cast<std::uint32_t>(data.size()));
  w.Append(data);
  return std::move(w.Bytes());
}

// One BMP-coded icon image: a 32-bit DIB (twice as high, colour rows then AND mask), from ARGB
// values top row first. Without alpha the alpha bytes are 0 and the mask is set where the
// given alpha is 0.
inline std::vector<std::uint8_t> BuildIconImage(int width, int height,
                                                const std::vector<std::uint32_t>& argb,
                                                bool withAlpha) {
  std::vector<std::uint32_t> raw(argb.size());
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint32_t rgb = argb[i] & 0xFFFFFF;  // B, G, R, A on disk = 0xAARRGGBB
    raw[i] = withAlpha ? argb[i] : rgb;
  }
  const auto colors = PackPixels(width, height, 32, raw, false);
  std::vector<std::uint32_t> maskBits(argb.size());
  for (std::size_t i = 0; i < argb.size(); ++i) maskBits[i] = (argb[i] >> 24) == 0 ? 1 : 0;
  const auto mask = PackPixels(width, height, 1, maskBits, false);
  TByteWriter w;
  w.U32(40), w.U32(static_cast<std::uint32_t>(width)),
      w.U32(static_cast<std::uint32_t>(2 * height));
  w.U16(1), w.U16(32), w.U32(0), w.U32(static_cast<std::uint32_t>(colors.size() + mask.size()));
  w.U32(0), w.U32(0), w.U32(0), w.U32(0);
  w.Append(colors);
  w.Append(mask);
  return std::move(w.Bytes());
}

struct TIcoImage {
  int Width = 32;  // the directory's size (256 is written as 0)
  int Height = 32;
  std::uint16_t BitCount = 32;
  std::vector<std::uint8_t> Data;  // a DIB (BuildIconImage) or PNG bytes
};

inline std::vector<std::uint8_t> BuildIco(const std::vector<TIcoImage>& images,
                                          std::uint16_t type = 1) {
  TByteWriter w;
  w.U16(0), w.U16(type), w.U16(static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const TIcoImage& im : images) {
    w.U8(im.Width & 0xFF), w.U8(im.Height & 0xFF), w.U8(0), w.U8(0);
    w.U16(1), w.U16(im.BitCount), w.U32(static_cast<std::uint32_t>(im.Data.size())), w.U32(offset);
    offset += static_cast<std::uint32_t>(im.Data.size());
  }
  for (const TIcoImage& im : images) w.Append(im.Data);
  return std::move(w.Bytes());
}

// An enhanced metafile: its header record (108 bytes) and an end-of-file record.
inline std::vector<std::uint8_t> BuildEmf(std::array<std::int32_t, 4> bounds,
                                          std::array<std::int32_t, 4> frame) {
  TByteWriter w;
  w.U32(1), w.U32(108);
  for (std::int32_t v : bounds) w.U32(static_cast<std::uint32_t>(v));
  for (std::int32_t v : frame) w.U32(static_cast<std::uint32_t>(v));
  w.U32(0x464D4520), w.U32(0x10000), w.U32(108 + 20), w.U32(2);
  w.U16(0), w.U16(0), w.U32(0), w.U32(0), w.U32(0);
  w.U32(1920), w.U32(1080), w.U32(508), w.U32(286);  // reference device: pixels, millimetres
  w.Zeros(108 - w.Size());
  w.U32(14), w.U32(20), w.U32(0), w.U32(0), w.U32(20);  // EMR_EOF
  return std::move(w.Bytes());
}

// A placeable Windows metafile: the 22-byte header, then a minimal metafile (header and end).
inline std::vector<std::uint8_t> BuildPlaceableWmf(std::array<std::int16_t, 4> box,
                                                   std::uint16_t unitsPerInch,
                                                   bool validChecksum = true) {
  TByteWriter w;
  w.U32(0x9AC6CDD7), w.U16(0);
  for (std::int16_t v : box) w.U16(static_cast<std::uint16_t>(v));
  w.U16(unitsPerInch), w.U32(0);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2)
    sum ^= static_cast<std::uint16_t>(w.Bytes()[i] | w.Bytes()[i + 1] << 8);
  w.U16(validChecksum ? sum : sum ^ 1);
  w.U16(1), w.U16(9), w.U16(0x300), w.U32(12), w.U16(0), w.U32(3), w.U16(0);  // METAHEADER
  w.U32(3), w.U16(0);                                                         // end record
  return std::move(w.Bytes());
}

// Run-length codes of every kind for a picture of `width` x `height` (RLE8, or RLE4 when
// `fourBit`), bottom row first, varied by `seed`: runs (many past the row's end), absolute runs
// with their padding, deltas right and up over rows, end-of-line codes, and the end of the
// picture, early when `endEarly` (at three quarters of the height).
inline std::vector<std::uint8_t> VariedRle(int width, int height, bool fourBit, std::uint32_t seed,
                                           bool endEarly = false) {
  std::vector<std::uint8_t> d;
  std::uint32_t state = seed;
  const auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  int x = 0, row = 0;
  while (row < height) {
    if (endEarly && row >= height * 3 / 4) break;
    const std::uint32_t r = next(16);
    if (r < 7) {
      const std::uint32_t count = 1 + next(std::min<std::uint32_t>(255, width / 3 + 1));
      d.push_back(static_cast<std::uint8_t>(count));
      d.push_back(static_cast<std::uint8_t>(next(256)));
      x += static_cast<int>(count);
    } else if (r < 11) {
      const std::uint32_t count = 3 + next(40);
      const std::uint32_t bytes = fourBit ? (count + 1) / 2 : count;
      d.push_back(0);
      d.push_back(static_cast<std::uint8_t>(count));
      for (std::uint32_t i = 0; i < bytes + (bytes & 1); ++i) {
        d.push_back(static_cast<std::uint8_t>(next(256)));
      }
      x += static_cast<int>(count);
    } else if (r == 11) {
      const std::uint32_t dx = next(9), dy = next(4);
      d.insert(d.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
      x += static_cast<int>(dx);
      row += static_cast<int>(dy);
    } else if (x >= width || r >= 14) {
      d.insert(d.end(), {0, 0});
      x = 0;
      ++row;
    }
  }
  d.insert(d.end(), {0, 1});
  return d;
}

}  // namespace karvelin::test
