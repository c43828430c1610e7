/*
 * Holds a picture's pixel rows and converts between their stored form and 24-bit TColor values.
 * Allocate (fresh zeroed storage), Adopt (a whole file buffer with the pixels at an offset) and
 * Window (a reusable buffer of a few rows) each set origin_ and step_. RowOffset combines those
 * two into every row's position. SetLayout, SetTable and SetMasks describe the bytes and must come
 * before pixels are read or written. GetPixel, ReadRow and ReadRowArgb decode through the palette
 * lookup or the channel masks. SetPixel encodes back, finding palette entries through a small
 * cache.
 */
#include "raster.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>
#include <new>

#include "errors.h"

namespace karvelin {

// Shift is the position of the mask's lowest set bit and Max the channel's largest value: the mask
// 0x03E0 gives Shift 5 and Max 31. A zero mask sets only Mask.
TChannel TChannel::FromMask(std::uint32_t mask) noexcept {
  TChannel c;
  c.Mask = mask;
  if (mask != 0) {
    c.Shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    c.Max = mask >> c.Shift;
    // With n = v × 255 + Max / 2 < 256 × Max, n × ceil(2^40 / Max) / 2^40 exceeds n / Max by
    // less than n × Max / 2^40 / Max; while Max < 2^16 that is below 1 / Max, too little to
    // reach the next whole number, and the product stays below 2^49.
    if (c.Max < (1u << 16)) c.Reciprocal = ((std::uint64_t{1} << 40) + c.Max - 1) / c.Max;
  }
  return c;
}

// Scales v from 0..Max onto 0..255, rounded to nearest. For Max 31 and v 16, n = 4080 + 15 = 4095,
// and 4095 / 31 = 132. A multiply by the reciprocal replaces the division for channels below 16
// bits; wider channels divide.
std::uint32_t TChannel::Widen(std::uint32_t pixel) const noexcept {
  const std::uint64_t v = (pixel & Mask) >> Shift;
  const std::uint64_t n = v * 255 + Max / 2;  // < 2^40
  if (Reciprocal != 0) return static_cast<std::uint32_t>((n * Reciprocal) >> 40);
  if (Max == 0) return 0;
  return static_cast<std::uint32_t>(n / Max);
}

// The reverse, 0..255 onto 0..Max rounded to nearest: level 132 with Max 31 gives (4092 + 127) /
// 255 = 16, which is then moved to the channel's bits.
std::uint32_t TChannel::Narrow(std::uint32_t level) const noexcept {
  const std::uint64_t v = (std::uint64_t{level} * Max + 127) / 255;
  return static_cast<std::uint32_t>(v << Shift) & Mask;
}

namespace {

// Red goes in the low byte, matching TColor's 0x00BBGGRR layout.
constexpr TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) noexcept {
  return static_cast<TColor>(r | g << 8 | b << 16);
}

// Byte by byte, so the result is little-endian whatever the host's byte order.
std::uint32_t LoadLe16(const std::uint8_t* p) noexcept {
  return p[0] | p[1] << 8;
}
std::uint32_t LoadLe32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
void StoreLe16(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void StoreLe32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// --- Geometry -------------------------------------------------------------------------------

void TRaster::Allocate(std::uint64_t width, std::uint64_t height, std::uint64_t stride) {
  // Rows start out top-down: row 0 is at offset 0, and each later row is stride bytes further on.
  CheckRasterSize(width, height, stride);
  try {
    // An allocation failure is reported as EOutOfMemory rather than escaping as std::bad_alloc.
    bytes_.assign(static_cast<std::size_t>(stride * height), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  stride_ = static_cast<std::size_t>(stride);
  origin_ = 0;
  step_ = static_cast<std::ptrdiff_t>(stride_);
}

void TRaster::Adopt(TByteBuffer&& file, std::size_t pixelStart, std::size_t supplied,
                    std::uint64_t width, std::uint64_t height, std::uint64_t stride, bool topDown) {
  CheckRasterSize(width, height, stride);
  // Both terms are checked against the limits already (the file size and the raster size), so
  // the sum fits comfortably.
  const std::size_t size = static_cast<std::size_t>(stride * height);
  const std::size_t end = pixelStart + size;
  assert(pixelStart <= file.size());
  // The file's buffer is kept, so pixels are read in place. When the file holds fewer than stride
  // × height pixel bytes, the buffer grows, and the missing part from pixelStart + supplied on is
  // set to zero bytes.
  if (file.size() < end) {
    try {
      file.resize(end);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
  }
  if (supplied < size) std::memset(file.data() + pixelStart + supplied, 0, size - supplied);
  bytes_ = std::move(file);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  stride_ = static_cast<std::size_t>(stride);
  // A bottom-up file stores its last picture row first, so origin_ points at the top row and step_
  // is negative. With height 3, stride 12 and pixelStart 54, row 0 is at 78 and row 2 at 54.
  // Height 0 takes the top-down branch so that height_ - 1 is never -1.
  if (topDown || height_ == 0) {
    origin_ = pixelStart;
    step_ = static_cast<std::ptrdiff_t>(stride_);
  } else {
    origin_ = pixelStart + static_cast<std::size_t>(height_ - 1) * stride_;
    step_ = -static_cast<std::ptrdiff_t>(stride_);
  }
}

std::span<std::uint8_t> TRaster::Window(std::uint64_t width, std::uint64_t rows,
                                        std::uint64_t stride, bool topDown) {
  const std::size_t size = static_cast<std::size_t>(stride * rows);
  // The buffer only grows, so a smaller window reuses a larger one's storage. Unlike Allocate, the
  // bytes are not cleared; the returned span covers them for the caller to fill.
  if (bytes_.size() < size) {
    try {
      bytes_.resize(size);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(rows);
  stride_ = static_cast<std::size_t>(stride);
  if (topDown || rows == 0) {
    origin_ = 0;
    step_ = static_cast<std::ptrdiff_t>(stride_);
  } else {
    origin_ = static_cast<std::size_t>(rows - 1) * stride_;
    step_ = -static_cast<std::ptrdiff_t>(stride_);
  }
  return std::span<std::uint8_t>(bytes_.data(), size);
}

void TRaster::SetLayout(TPixelLayout layout, int bitsPerPixel) noexcept {
  layout_ = layout;
  bitsPerPixel_ = bitsPerPixel;
}

void TRaster::SetTable(std::vector<TColor> entries) {
  table_ = std::move(entries);
  // Filling all of lookup_ with entry 0 first means an index past a short table's end gives entry
  // 0, or 0 for an empty table. Only the first 256 entries reach lookup_.
  lookup_.fill(table_.empty() ? 0 : table_[0]);
  std::copy_n(table_.begin(), std::min<std::size_t>(table_.size(), 256), lookup_.begin());
  // Cached nearest indices refer to the old table; -1 marks every slot empty.
  cacheIndex_.fill(-1);
}

void TRaster::SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept {
  channels_ = {TChannel::FromMask(red), TChannel::FromMask(green), TChannel::FromMask(blue)};
}

// The one place a row's position is worked out. An adopted raster's bytes begin with the file's
// headers, so a row index one off would still land inside them where no sanitizer can see it.
std::size_t TRaster::RowOffset(int y) const noexcept {
  assert(y >= 0 && y < height_);
  // origin_ + y × step_ serves both directions, because step_ is negative for bottom-up rows.
  const std::size_t offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(origin_) +
                                                      static_cast<std::ptrdiff_t>(y) * step_);
  assert(offset + stride_ <= bytes_.size());
  return offset;
}

std::span<const std::uint8_t> TRaster::Row(int y) const noexcept {
  return std::span(bytes_).subspan(RowOffset(y), stride_);
}

std::span<std::uint8_t> TRaster::Row(int y) noexcept {
  return std::span(bytes_).subspan(RowOffset(y), stride_);
}

// --- Pixels ---------------------------------------------------------------------------------

TColor TRaster::Masked(std::uint32_t value) const noexcept {
  // Each channel takes its own bits out of the same stored value and widens them to 8 bits.
  return Rgb(channels_[0].Widen(value), channels_[1].Widen(value), channels_[2].Widen(value));
}

TColor TRaster::GetPixel(int x, int y) const noexcept {
  assert(x >= 0 && x < width_);
  const std::uint8_t* row = Row(y).data();
  const auto ux = static_cast<std::size_t>(x);
  // Bgrx32 ignores the fourth byte. Index4 keeps the left pixel in the high nibble, and Index1
  // keeps the leftmost pixel in the top bit: x = 5 reads bit 2 of byte 0.
  switch (layout_) {
    case TPixelLayout::Bgr24: {
      const std::uint8_t* p = row + 3 * ux;
      return Rgb(p[2], p[1], p[0]);
    }
    case TPixelLayout::Bgrx32: {
      const std::uint8_t* p = row + 4 * ux;
      return Rgb(p[2], p[1], p[0]);
    }
    case TPixelLayout::Index8:
      return lookup_[row[ux]];
    case TPixelLayout::Index4:
      return lookup_[(row[ux >> 1] >> ((ux & 1) ? 0 : 4)) & 0x0F];
    case TPixelLayout::Index1:
      return lookup_[(row[ux >> 3] >> (7 - (ux & 7))) & 1];
    case TPixelLayout::Masked16:
      return Masked(LoadLe16(row + 2 * ux));
    case TPixelLayout::Masked32:
      return Masked(LoadLe32(row + 4 * ux));
  }
  // Reached only for a layout value that no case names.
  return 0;
}

int TRaster::NearestIndex(TColor color) noexcept {
  // Keeps the top 12 bits of the 32-bit product, so slot runs from 0 to 4095. Each slot remembers
  // the last colour asked for there.
  const std::size_t slot = (static_cast<std::uint32_t>(color) * 2654435761u) >> 20;
  if (cacheIndex_[slot] >= 0 && cacheColor_[slot] == color) return cacheIndex_[slot];
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  int best = 0;
  int bestDistance = INT_MAX;
  // Squared RGB distance over the whole table. An exact match stops the search early, and an empty
  // table gives index 0.
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const int dr = (table_[i] & 0xFF) - r;
    const int dg = ((table_[i] >> 8) & 0xFF) - g;
    const int db = ((table_[i] >> 16) & 0xFF) - b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {  // ties go to the lower index
      bestDistance = distance;
      best = static_cast<int>(i);
      if (distance == 0) break;
    }
  }
  cacheColor_[slot] = color;
  cacheIndex_[slot] = static_cast<std::int16_t>(best);
  return best;
}

void TRaster::SetPixel(int x, int y, TColor color) noexcept {
  assert(x >= 0 && x < width_);
  color &= 0xFFFFFF;  // a pixel has no top byte
  const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  std::uint8_t* row = Row(y).data();
  const auto ux = static_cast<std::size_t>(x);
  switch (layout_) {
    case TPixelLayout::Bgr24:
    case TPixelLayout::Bgrx32: {
      std::uint8_t* p = row + (layout_ == TPixelLayout::Bgr24 ? 3 : 4) * ux;
      p[0] = static_cast<std::uint8_t>(b), p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(r);
      return;
    }
    case TPixelLayout::Index8:
      row[ux] = static_cast<std::uint8_t>(NearestIndex(color));
      return;
    case TPixelLayout::Index4: {
      const int shift = (ux & 1) ? 0 : 4;
      std::uint8_t& byte = row[ux >> 1];
      // Clears this pixel's nibble, keeping its neighbour's, then sets the index there.
      byte = static_cast<std::uint8_t>((byte & ~(0x0F << shift)) | NearestIndex(color) << shift);
      return;
    }
    case TPixelLayout::Index1: {
      const int shift = 7 - static_cast<int>(ux & 7);
      std::uint8_t& byte = row[ux >> 3];
      byte = static_cast<std::uint8_t>((byte & ~(1 << shift)) | NearestIndex(color) << shift);
      return;
    }
    case TPixelLayout::Masked16:
    case TPixelLayout::Masked32: {
      const bool wide = layout_ == TPixelLayout::Masked32;
      std::uint8_t* p = row + (wide ? 4 : 2) * ux;
      const std::uint32_t old = wide ? LoadLe32(p) : LoadLe16(p);
      // Bits outside the three channels (alpha, unused bits) keep what the file had.
      const std::uint32_t rgbMask = channels_[0].Mask | channels_[1].Mask | channels_[2].Mask;
      // Narrow already confines each channel to its mask, so the three channel values and the kept
      // bits do not overlap.
      const std::uint32_t v = (old & ~rgbMask) | channels_[0].Narrow(r) | channels_[1].Narrow(g) |
                              channels_[2].Narrow(b);
      if (wide) {
        StoreLe32(p, v);
      } else {
        StoreLe16(p, v);
      }
      return;
    }
  }
}

void TRaster::ReadRow(int x, int y, std::span<TColor> out) const noexcept {
  assert(x >= 0 && out.size() <= static_cast<std::size_t>(width_ - x));
  const std::uint8_t* row = Row(y).data();
  const auto ux = static_cast<std::size_t>(x);
  const std::size_t n = out.size();
  TColor* o = out.data();
  // One loop per layout, so that the layout is decided once a row and not once a pixel.
  switch (layout_) {
    case TPixelLayout::Bgr24: {
      const std::uint8_t* p = row + 3 * ux;
      for (std::size_t i = 0; i < n; ++i, p += 3) o[i] = Rgb(p[2], p[1], p[0]);
      return;
    }
    case TPixelLayout::Bgrx32: {
      const std::uint8_t* p = row + 4 * ux;
      for (std::size_t i = 0; i < n; ++i, p += 4) o[i] = Rgb(p[2], p[1], p[0]);
      return;
    }
    case TPixelLayout::Index8:
      for (std::size_t i = 0; i < n; ++i) o[i] = lookup_[row[ux + i]];
      return;
    case TPixelLayout::Masked16:
      for (std::size_t i = 0; i < n; ++i) o[i] = Masked(LoadLe16(row + 2 * (ux + i)));
      return;
    case TPixelLayout::Masked32:
      for (std::size_t i = 0; i < n; ++i) o[i] = Masked(LoadLe32(row + 4 * (ux + i)));
      return;
    case TPixelLayout::Index4:
    case TPixelLayout::Index1:
      for (std::size_t i = 0; i < n; ++i) o[i] = GetPixel(x + static_cast<int>(i), y);
      return;
  }
}

// Writes the whole row as 0xAARRGGBB with alpha 255, swapping red and blue from TColor's layout:
// pure red, TColor 0x000000FF, becomes 0xFFFF0000.
void TRaster::ReadRowArgb(int y, std::span<std::uint32_t> out) const noexcept {
  assert(y >= 0 && y < height_ && out.size() >= static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    const auto c = static_cast<std::uint32_t>(GetPixel(x, y));
    out[static_cast<std::size_t>(x)] =
        0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }
}

}  // namespace karvelin
