#include "bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "bitmap_limits.h"
#include "bmp_headers.h"
#include "errors.h"

namespace karvelin {

// --- Header reading -------------------------------------------------------------------------

TDibHeader ReadDibHeader(TByteReader& r) {
  TDibHeader h;
  const std::uint32_t size = r.U32();
  switch (size) {
    case 12: {
      // The core header carries no compression or colour count: those stay 0, as the 40-byte
      // header would say for an uncompressed file with a full table.
      const TBmpCoreHeader core = ReadBmpCoreHeader(r, size);
      h.Info.Size = size;
      h.Info.Width = core.Width;
      h.Info.Height = core.Height;
      h.Info.Planes = core.Planes;
      h.Info.BitCount = core.BitCount;
      h.EntrySize = 3;
      break;
    }
    case 40:
      h.Info = ReadBmpInfoHeader(r, size);
      break;
    case 52: {
      const TBmpV2Header v2 = ReadBmpV2Header(r, size);
      h.Info = v2.Info;
      h.Masks[0] = v2.RedMask, h.Masks[1] = v2.GreenMask, h.Masks[2] = v2.BlueMask;
      break;
    }
    case 56: {
      const TBmpV3Header v3 = ReadBmpV3Header(r, size);
      h.Info = v3.V2.Info;
      h.Masks[0] = v3.V2.RedMask, h.Masks[1] = v3.V2.GreenMask, h.Masks[2] = v3.V2.BlueMask;
      break;
    }
    case 108: {
      const TBmpV4Header v4 = ReadBmpV4Header(r, size);
      const TBmpV2Header& v2 = v4.V3.V2;
      h.Info = v2.Info;
      h.Masks[0] = v2.RedMask, h.Masks[1] = v2.GreenMask, h.Masks[2] = v2.BlueMask;
      break;
    }
    case 124: {
      const TBmpV5Header v5 = ReadBmpV5Header(r, size);
      const TBmpV2Header& v2 = v5.V4.V3.V2;
      h.Info = v2.Info;
      h.Masks[0] = v2.RedMask, h.Masks[1] = v2.GreenMask, h.Masks[2] = v2.BlueMask;
      break;
    }
    default:
      // A header the format does not define is still read whole first, so a file cut inside it
      // reports the short read.
      if (size < 4) throw EInvalidGraphic(kMsgBitmapInvalid);
      r.Skip(size - 4);
      throw EInvalidGraphic(kMsgBitmapInvalid);
  }
  if (h.Info.Planes != 1) throw EInvalidGraphic(kMsgBitmapInvalid);
  if (h.Info.Compression == bcBitFields && (h.Info.BitCount == 16 || h.Info.BitCount == 32)) {
    h.HasMasks = true;
    if (size == 40) {
      h.Masks[0] = r.U32();
      h.Masks[1] = r.U32();
      h.Masks[2] = r.U32();
    }
  }
  return h;
}

TDibLayout LocateDib(const TDibHeader& h, std::uint64_t headersEnd, std::uint64_t pixelOffset,
                     std::uint64_t fileSize) noexcept {
  std::uint64_t declared = h.Info.ClrUsed;
  const std::uint32_t addressable = IndexedColors(h.Info.BitCount);
  if (declared == 0 || declared > addressable) {
    // An indexed file never needs more entries than its indices reach; a larger count is taken
    // as the full table. Direct depths keep whatever optional table they declare.
    if (addressable != 0) declared = addressable;
  }
  TDibLayout layout;
  layout.TableStart = headersEnd;
  layout.TableEntries = declared;
  const std::uint64_t tableEnd = headersEnd + declared * h.EntrySize;  // at most ~2^34: no wrap
  if (pixelOffset >= headersEnd && pixelOffset <= fileSize) {
    // Writers that leave a gap after the table, and core-header files whose table is shorter
    // than their depth, both say where the pixels really are.
    if (pixelOffset < tableEnd) layout.TableEntries = (pixelOffset - headersEnd) / h.EntrySize;
    layout.PixelStart = pixelOffset;
  } else {
    layout.PixelStart = tableEnd;
  }
  return layout;
}

// --- Limits ---------------------------------------------------------------------------------

namespace {
std::uint64_t g_pixelLimit = kMaxBitmapPixels;
}  // namespace

std::uint64_t BitmapPixelLimit() noexcept {
  return g_pixelLimit;
}

void SetBitmapPixelLimit(std::uint64_t pixels) noexcept {
  g_pixelLimit = pixels == 0 ? kMaxBitmapPixels : std::min(pixels, kMaxBitmapPixels);
}

// --- The raster -----------------------------------------------------------------------------

namespace {

enum class TLayout : std::uint8_t { Index1, Index4, Index8, Masked16, Bgr24, Bgrx32, Masked32 };

// One channel of a bit-field pixel. `max` is the mask shifted down, so a value v widens to
// v × 255 / max, rounded: the largest value becomes 255 whatever the channel's width.
struct TChannel {
  std::uint32_t mask = 0;
  std::uint32_t shift = 0;
  std::uint32_t max = 0;

  static TChannel FromMask(std::uint32_t mask) noexcept {
    TChannel c;
    c.mask = mask;
    if (mask != 0) {
      c.shift = static_cast<std::uint32_t>(std::countr_zero(mask));
      c.max = mask >> c.shift;
    }
    return c;
  }
  std::uint32_t Widen(std::uint32_t pixel) const noexcept {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);  // v × 255 < 2^40
  }
  std::uint32_t Narrow(std::uint32_t level) const noexcept {
    const std::uint64_t v = (std::uint64_t{level} * max + 127) / 255;
    return static_cast<std::uint32_t>(v << shift) & mask;
  }
};

constexpr TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) noexcept {
  return static_cast<TColor>(r | g << 8 | b << 16);
}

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

struct TBitmap::TImpl {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  TLayout layout = TLayout::Bgr24;
  std::size_t stride = 0;
  // The rows in the file's format, each `stride` bytes. Row y (0 at the top) starts at
  // origin + y * step: a raster read from a file keeps the file's bytes and its row order.
  TByteBuffer pixels;
  std::size_t origin = 0;
  std::ptrdiff_t step = 0;
  std::vector<TColor> table;
  // The table padded to 256 entries with entry 0 (black without a table), so an index past the
  // table reads as entry 0 without a test.
  std::array<TColor, 256> lookup{};
  TChannel channels[3];  // red, green, blue, for the masked layouts

  // Nearest-entry answers of recent writes into an indexed raster; a grey pass writes the same
  // few colours over and over.
  static constexpr std::size_t kCacheSize = 4096;
  std::array<TColor, kCacheSize> cacheColor{};
  std::array<std::int16_t, kCacheSize> cacheIndex{};

  void SetTable(std::vector<TColor> entries) {
    table = std::move(entries);
    const TColor fill = table.empty() ? 0 : table[0];
    lookup.fill(fill);
    std::copy_n(table.begin(), std::min<std::size_t>(table.size(), 256), lookup.begin());
    cacheIndex.fill(-1);
  }

  void SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) noexcept {
    channels[0] = TChannel::FromMask(red);
    channels[1] = TChannel::FromMask(green);
    channels[2] = TChannel::FromMask(blue);
  }

  const std::uint8_t* Row(int y) const noexcept {
    return pixels.data() + origin + static_cast<std::ptrdiff_t>(y) * step;
  }
  std::uint8_t* Row(int y) noexcept {
    return pixels.data() + origin + static_cast<std::ptrdiff_t>(y) * step;
  }

  TColor Masked(std::uint32_t v) const noexcept {
    return Rgb(channels[0].Widen(v), channels[1].Widen(v), channels[2].Widen(v));
  }

  TColor Get(int x, int y) const noexcept {
    const std::uint8_t* row = Row(y);
    switch (layout) {
      case TLayout::Bgr24: {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        return Rgb(p[2], p[1], p[0]);
      }
      case TLayout::Bgrx32: {
        const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
        return Rgb(p[2], p[1], p[0]);
      }
      case TLayout::Index8:
        return lookup[row[x]];
      case TLayout::Index4:
        return lookup[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      case TLayout::Index1:
        return lookup[(row[x >> 3] >> (7 - (x & 7))) & 1];
      case TLayout::Masked16:
        return Masked(LoadLe16(row + 2 * static_cast<std::size_t>(x)));
      case TLayout::Masked32:
        return Masked(LoadLe32(row + 4 * static_cast<std::size_t>(x)));
    }
    return 0;
  }

  int NearestIndex(TColor color) noexcept {
    const std::size_t slot = (static_cast<std::uint32_t>(color) * 2654435761u) >> 20;
    if (cacheIndex[slot] >= 0 && cacheColor[slot] == color) return cacheIndex[slot];
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    int best = 0;
    int bestDistance = INT_MAX;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const int dr = (table[i] & 0xFF) - r;
      const int dg = ((table[i] >> 8) & 0xFF) - g;
      const int db = ((table[i] >> 16) & 0xFF) - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {  // ties go to the lower index
        bestDistance = distance;
        best = static_cast<int>(i);
        if (distance == 0) break;
      }
    }
    cacheColor[slot] = color;
    cacheIndex[slot] = static_cast<std::int16_t>(best);
    return best;
  }

  void Set(int x, int y, TColor color) noexcept {
    color &= 0xFFFFFF;  // a pixel has no top byte
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    std::uint8_t* row = Row(y);
    switch (layout) {
      case TLayout::Bgr24: {
        std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        p[0] = static_cast<std::uint8_t>(b), p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        return;
      }
      case TLayout::Bgrx32: {
        std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
        p[0] = static_cast<std::uint8_t>(b), p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        return;
      }
      case TLayout::Index8:
        row[x] = static_cast<std::uint8_t>(NearestIndex(color));
        return;
      case TLayout::Index4: {
        const int shift = (x & 1) ? 0 : 4;
        std::uint8_t& byte = row[x >> 1];
        byte = static_cast<std::uint8_t>((byte & ~(0x0F << shift)) | NearestIndex(color) << shift);
        return;
      }
      case TLayout::Index1: {
        const int shift = 7 - (x & 7);
        std::uint8_t& byte = row[x >> 3];
        byte = static_cast<std::uint8_t>((byte & ~(1 << shift)) | NearestIndex(color) << shift);
        return;
      }
      case TLayout::Masked16:
      case TLayout::Masked32: {
        const bool wide = layout == TLayout::Masked32;
        std::uint8_t* p = row + (wide ? 4 : 2) * static_cast<std::size_t>(x);
        const std::uint32_t old = wide ? LoadLe32(p) : LoadLe16(p);
        // Bits outside the three channels (alpha, unused bits) keep what the file had.
        const std::uint32_t rgbMask = channels[0].mask | channels[1].mask | channels[2].mask;
        const std::uint32_t v = (old & ~rgbMask) | channels[0].Narrow(r) | channels[1].Narrow(g) |
                                channels[2].Narrow(b);
        if (wide) {
          StoreLe32(p, v);
        } else {
          StoreLe16(p, v);
        }
        return;
      }
    }
  }
};

TBitmap::TBitmap() : impl_(std::make_unique<TImpl>()) {}
TBitmap::~TBitmap() = default;
TBitmap::TBitmap(const TBitmap& other)
    : impl_(other.impl_ ? std::make_unique<TImpl>(*other.impl_) : std::make_unique<TImpl>()) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) *this = TBitmap(other);
  return *this;
}
TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

namespace {

[[noreturn]] void ThrowTooLarge(std::uint64_t width, std::uint64_t height) {
  throw EOutOfMemory(FormatMessage(kMsgBitmapTooLarge,
                                   std::to_string(width) + " \u00D7 " + std::to_string(height)));
}

// Refuses a raster beyond the limits before anything is allocated.
void CheckRasterSize(std::uint64_t width, std::uint64_t height, std::uint64_t stride) {
  // width and height are at most 2^31, so their product fits in 64 bits. An empty side counts
  // as 1: a raster 10^9 pixels wide and 0 high holds nothing, but whoever shows it or walks its
  // rows would still pay for its other side.
  if (std::max<std::uint64_t>(width, 1) * std::max<std::uint64_t>(height, 1) > BitmapPixelLimit())
    ThrowTooLarge(width, height);
  if (stride > kMaxBitmapBytes || stride * height > kMaxBitmapBytes) ThrowTooLarge(width, height);
}

void SetGeometry(TBitmap::TImpl& impl, std::uint64_t width, std::uint64_t height,
                 std::uint64_t stride) {
  impl.width = static_cast<int>(width);
  impl.height = static_cast<int>(height);
  impl.stride = static_cast<std::size_t>(stride);
  impl.origin = 0;
  impl.step = static_cast<std::ptrdiff_t>(stride);
}

// Checks the size, then allocates the raster zeroed, rows top-down.
void AllocateRaster(TBitmap::TImpl& impl, std::uint64_t width, std::uint64_t height,
                    std::uint64_t stride) {
  CheckRasterSize(width, height, stride);
  SetGeometry(impl, width, height, stride);
  try {
    impl.pixels.assign(static_cast<std::size_t>(stride * height), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
}

}  // namespace

TBitmap TBitmap::Create24(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic(kMsgBitmapInvalid);
  TBitmap bitmap;
  AllocateRaster(*bitmap.impl_, static_cast<std::uint64_t>(width),
                 static_cast<std::uint64_t>(height),
                 DibRowBytes(static_cast<std::uint64_t>(width), 24));
  return bitmap;
}

int TBitmap::Width() const noexcept {
  return impl_ ? impl_->width : 0;
}
int TBitmap::Height() const noexcept {
  return impl_ ? impl_->height : 0;
}
int TBitmap::BitsPerPixel() const noexcept {
  return impl_ ? impl_->bitsPerPixel : 24;
}

const std::vector<TColor>& TBitmap::ColorTable() const noexcept {
  static const std::vector<TColor> kNone;
  return impl_ ? impl_->table : kNone;
}

TColor TBitmap::GetPixel(int x, int y) const noexcept {
  assert(x >= 0 && x < Width() && y >= 0 && y < Height());
  return impl_->Get(x, y);
}

void TBitmap::SetPixel(int x, int y, TColor color) noexcept {
  assert(x >= 0 && x < Width() && y >= 0 && y < Height());
  impl_->Set(x, y, color);
}

void TBitmap::ReadRowArgb(int y, std::uint32_t* out) const noexcept {
  assert(y >= 0 && y < Height());
  for (int x = 0; x < impl_->width; ++x) {
    const auto c = static_cast<std::uint32_t>(impl_->Get(x, y));
    out[x] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }
}

// --- Reading a BMP file ---------------------------------------------------------------------

namespace {

bool DefinedCombination(const TBmpInfoHeader& h) noexcept {
  switch (h.Compression) {
    case bcRgb:
      return h.BitCount == 1 || h.BitCount == 4 || h.BitCount == 8 || h.BitCount == 16 ||
             h.BitCount == 24 || h.BitCount == 32;
    case bcBitFields:
      return h.BitCount == 16 || h.BitCount == 32;
    case bcRle8:
      return h.BitCount == 8 && h.Height > 0;
    case bcRle4:
      return h.BitCount == 4 && h.Height > 0;
    default:
      return false;
  }
}

// Uncompressed rows go into the raster as they stand; bytes the file does not supply stay 0.
void CopyRows(TBitmap::TImpl& impl, std::span<const std::uint8_t> data, bool topDown) {
  const std::size_t stride = impl.stride;
  for (int stored = 0; stored < impl.height && stride != 0; ++stored) {
    const std::size_t begin = static_cast<std::size_t>(stored) * stride;
    if (begin >= data.size()) break;
    const std::size_t count = std::min(stride, data.size() - begin);
    const int y = topDown ? stored : impl.height - 1 - stored;
    std::memcpy(impl.Row(y), data.data() + begin, count);
  }
}

// Decodes 8-bit or 4-bit run-length data into a 32-bit raster already filled with table entry 0.
// Runs and deltas that leave the raster are clipped; the data's end ends the picture.
void DecodeRle(TBitmap::TImpl& impl, std::span<const std::uint8_t> data, bool fourBit) {
  const std::int64_t width = impl.width, height = impl.height;
  std::int64_t x = 0, row = 0;  // row counts from the bottom; 64 bits: deltas only add up
  auto put = [&](unsigned index) {
    if (x < width && row < height) {
      std::uint8_t* p = impl.Row(static_cast<int>(height - 1 - row)) + 4 * x;
      const auto c = static_cast<std::uint32_t>(impl.lookup[index & 0xFF]);
      p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
    }
    ++x;
  };
  std::size_t p = 0;
  const std::size_t end = data.size();
  while (end - p >= 2 && row < height) {
    const unsigned count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      // Pixels past the row end are dropped, so a run never writes more than the row holds.
      const unsigned n =
          x < width ? static_cast<unsigned>(std::min<std::int64_t>(count, width - x)) : 0;
      for (unsigned k = 0; k < n; ++k) put(fourBit ? (k & 1 ? value & 0x0F : value >> 4) : value);
      x += count - n;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      if (end - p < 2) break;
      x += data[p];
      row += data[p + 1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const std::size_t bytes = fourBit ? (value + 1) / 2 : value;
      const std::size_t available = std::min(bytes, end - p);
      for (unsigned k = 0; k < value; ++k) {
        const std::size_t at = fourBit ? k / 2 : k;
        if (at >= available) break;
        put(fourBit ? (k & 1 ? data[p + at] & 0x0F : data[p + at] >> 4) : data[p + at]);
      }
      p += std::min(bytes + (bytes & 1), end - p);
    }
  }
}

}  // namespace

namespace {

// The file's own bytes become the raster: the rows stay where the file stores them, and what
// the file does not supply is zeroed. `supplied` bytes from `pixelStart` on are the file's.
void AdoptRows(TBitmap::TImpl& impl, TByteBuffer& file, std::size_t pixelStart,
               std::size_t supplied, bool topDown) {
  // Both terms are checked against the limits already (the file size and the raster size),
  // so the sum fits comfortably.
  const std::size_t size = impl.stride * static_cast<std::size_t>(impl.height);
  const std::size_t end = pixelStart + size;
  if (file.size() < end) {
    try {
      file.resize(end);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
  }
  if (supplied < size) std::memset(file.data() + pixelStart + supplied, 0, size - supplied);
  impl.pixels = std::move(file);
  const auto stride = static_cast<std::ptrdiff_t>(impl.stride);
  if (topDown || impl.height == 0) {
    impl.origin = pixelStart;
    impl.step = stride;
  } else {
    impl.origin = pixelStart + static_cast<std::size_t>(impl.height - 1) * impl.stride;
    impl.step = -stride;
  }
}

// Reads the BMP in `data` into `impl`. When `owner` is given, it holds those same bytes and may
// be taken over.
void ReadBmpInto(TBitmap::TImpl& impl, std::span<const std::uint8_t> data, TByteBuffer* owner) {
  if (data.empty()) return;  // a zero-length file is an empty raster

  TByteReader r(data);
  const TBmpFileHeader file = ReadBmpFileHeader(r);
  if (file.Type != kBmpSignature) throw EInvalidGraphic(kMsgBitmapInvalid);
  const TDibHeader dib = ReadDibHeader(r);
  const TBmpInfoHeader& info = dib.Info;

  const TDibLayout layout = LocateDib(dib, r.Position(), file.PixelOffset, data.size());
  r.Seek(layout.TableStart);
  std::vector<TColor> table;
  if (IndexedColors(info.BitCount) != 0) {
    table.reserve(static_cast<std::size_t>(layout.TableEntries));  // at most 256
    for (std::uint64_t i = 0; i < layout.TableEntries; ++i) {
      const auto entry = r.Bytes(dib.EntrySize);
      table.push_back(Rgb(entry[2], entry[1], entry[0]));
    }
  } else {
    r.Skip(layout.TableEntries * dib.EntrySize);  // a direct depth's table only suggests colours
  }

  if (!DefinedCombination(info) || info.Width < 0 || info.Height == INT_MIN)
    throw EInvalidGraphic(kMsgBitmapInvalid);
  const bool topDown = info.Height < 0;
  const std::uint64_t width = static_cast<std::uint64_t>(info.Width);
  const std::uint64_t height =
      static_cast<std::uint64_t>(topDown ? -std::int64_t{info.Height} : std::int64_t{info.Height});
  const bool rle = info.Compression == bcRle8 || info.Compression == bcRle4;

  const std::uint64_t fileRowBytes = DibRowBytes(width, info.BitCount);
  const std::uint64_t stride = rle ? width * 4 : fileRowBytes;
  const bool adopt = owner != nullptr && !rle;
  if (adopt) {
    CheckRasterSize(width, height, stride);
    SetGeometry(impl, width, height, stride);
  } else {
    AllocateRaster(impl, width, height, stride);
  }
  impl.bitsPerPixel = rle ? 32 : info.BitCount;
  if (!rle) impl.SetTable(std::move(table));

  // Nothing past the end of the file is read: a short file leaves the rest of the raster 0.
  const std::uint64_t declared = info.SizeImage != 0 ? info.SizeImage : height * fileRowBytes;
  const std::uint64_t available = data.size() - layout.PixelStart;
  const auto pixelData = data.subspan(static_cast<std::size_t>(layout.PixelStart),
                                      static_cast<std::size_t>(std::min(declared, available)));

  if (rle) {
    impl.layout = TLayout::Bgrx32;
    impl.SetTable(std::move(table));
    // Pixels the data leaves undefined show table entry 0.
    const auto c = static_cast<std::uint32_t>(impl.lookup[0]);
    for (int y = 0; y < impl.height; ++y) {
      std::uint8_t* p = impl.Row(y);
      for (int x = 0; x < impl.width; ++x, p += 4) {
        p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
      }
    }
    DecodeRle(impl, pixelData, info.Compression == bcRle4);
    // The decoded raster is in the display's format: its colours are no longer indices.
    impl.table.clear();
    return;
  }

  switch (info.BitCount) {
    case 1:
      impl.layout = TLayout::Index1;
      break;
    case 4:
      impl.layout = TLayout::Index4;
      break;
    case 8:
      impl.layout = TLayout::Index8;
      break;
    case 24:
      impl.layout = TLayout::Bgr24;
      break;
    case 16:
      impl.layout = TLayout::Masked16;
      if (dib.HasMasks) {
        impl.SetMasks(dib.Masks[0], dib.Masks[1], dib.Masks[2]);
      } else {
        impl.SetMasks(0x7C00, 0x03E0, 0x001F);
      }
      break;
    case 32:
      if (dib.HasMasks &&
          !(dib.Masks[0] == 0xFF0000 && dib.Masks[1] == 0xFF00 && dib.Masks[2] == 0xFF)) {
        impl.layout = TLayout::Masked32;
        impl.SetMasks(dib.Masks[0], dib.Masks[1], dib.Masks[2]);
      } else {
        impl.layout = TLayout::Bgrx32;
      }
      break;
  }
  if (adopt) {
    AdoptRows(impl, *owner, static_cast<std::size_t>(layout.PixelStart), pixelData.size(), topDown);
  } else {
    CopyRows(impl, pixelData, topDown);
  }
}

}  // namespace

TBitmap ReadBmp(std::span<const std::uint8_t> data) {
  TBitmap bitmap;
  ReadBmpInto(*bitmap.impl_, data, nullptr);
  return bitmap;
}

TBitmap ReadBmp(TByteBuffer&& file) {
  TBitmap bitmap;
  ReadBmpInto(*bitmap.impl_, std::span<const std::uint8_t>(file.data(), file.size()), &file);
  return bitmap;
}

}  // namespace karvelin
