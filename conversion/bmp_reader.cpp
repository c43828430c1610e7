#include "bmp_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "bmp_headers.h"
#include "bmp_rle.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {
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
void CopyRows(TRaster& raster, std::span<const std::uint8_t> data, bool topDown) {
  const std::size_t stride = raster.Stride();
  for (int stored = 0; stored < raster.Height() && stride != 0; ++stored) {
    const std::size_t begin = static_cast<std::size_t>(stored) * stride;
    if (begin >= data.size()) break;
    const auto bytes = data.subspan(begin, std::min(stride, data.size() - begin));
    const int y = topDown ? stored : raster.Height() - 1 - stored;
    std::ranges::copy(bytes, raster.Row(y).begin());
  }
}

// The run-length-decoded raster: 32 bits in the display's format, its colours no longer indices.
// Pixels the data leaves undefined show table entry 0.
void ReadRle(TRaster& raster, const TBmpRows& rows, std::span<const std::uint8_t> data) {
  raster.SetLayout(TPixelLayout::Bgrx32, 32);
  const TRleTarget target = TRleTarget::Of(rows);
  // A raster without columns may still have millions of rows: nothing to fill.
  for (int y = 0; y < raster.Height() && raster.Width() > 0; ++y) {
    const auto row = raster.Row(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(raster.Width()); ++x)
      std::memcpy(row.data() + 4 * x, target.Bgrx[0].data(), 4);
  }
  TRleBytes bytes(data);
  TRleState state;
  const auto rowAt = [&](std::int64_t row) {
    return raster.Row(static_cast<int>(target.Height - 1 - row)).data();
  };
  while (RleStep(bytes, state, target, rowAt)) {
  }
}

// The layout of an uncompressed raster, and the masks it reads its channels through.
void SetDirectLayout(TRaster& raster, const TDibHeader& dib) noexcept {
  const int bits = dib.Info.BitCount;
  switch (bits) {
    case 1:
      raster.SetLayout(TPixelLayout::Index1, bits);
      break;
    case 4:
      raster.SetLayout(TPixelLayout::Index4, bits);
      break;
    case 8:
      raster.SetLayout(TPixelLayout::Index8, bits);
      break;
    case 24:
      raster.SetLayout(TPixelLayout::Bgr24, bits);
      break;
    case 16:
      raster.SetLayout(TPixelLayout::Masked16, bits);
      if (dib.HasMasks) {
        raster.SetMasks(dib.Masks[0], dib.Masks[1], dib.Masks[2]);
      } else {
        raster.SetMasks(0x7C00, 0x03E0, 0x001F);
      }
      break;
    case 32:
      if (dib.HasMasks &&
          !(dib.Masks[0] == 0xFF0000 && dib.Masks[1] == 0xFF00 && dib.Masks[2] == 0xFF)) {
        raster.SetLayout(TPixelLayout::Masked32, bits);
        raster.SetMasks(dib.Masks[0], dib.Masks[1], dib.Masks[2]);
      } else {
        raster.SetLayout(TPixelLayout::Bgrx32, bits);
      }
      break;
  }
}

}  // namespace

TBmpRows ReadBmpHeaders(std::span<const std::uint8_t> data, std::uint64_t fileSize) {
  TByteReader r(data);
  const TBmpFileHeader file = ReadBmpFileHeader(r);
  if (file.Type != kBmpSignature) throw EInvalidGraphic(kMsgBitmapInvalid);
  const TDibHeader dib = ReadDibHeader(r);
  const TBmpInfoHeader& info = dib.Info;

  // The whole declared table is read before anything else is checked, so a file that ends
  // inside it is a short read whatever else is wrong with it.
  const TDibLayout layout = LocateDib(dib, r.Position(), file.PixelOffset, fileSize);
  r.Seek(layout.TableStart);
  const auto tableBytes = r.Bytes(layout.TableEntries * dib.EntrySize);
  std::vector<TColor> table;
  table.reserve(static_cast<std::size_t>(layout.KeptEntries));  // at most 256
  for (std::size_t i = 0; i < layout.KeptEntries; ++i) {
    const auto entry = tableBytes.subspan(i * dib.EntrySize, dib.EntrySize);
    table.push_back(static_cast<TColor>(entry[2] | entry[1] << 8 | entry[0] << 16));
  }

  if (!dib.Defined || !DefinedCombination(info) || info.Width < 0 || info.Height == INT_MIN)
    throw EInvalidGraphic(kMsgBitmapInvalid);
  const bool topDown = info.Height < 0;
  const auto width = static_cast<std::uint64_t>(info.Width);
  const auto height =
      static_cast<std::uint64_t>(topDown ? -std::int64_t{info.Height} : std::int64_t{info.Height});
  TBmpRows rows;
  rows.Rle = info.Compression == bcRle8 || info.Compression == bcRle4;
  rows.Rle4 = info.Compression == bcRle4;
  rows.Width = width;
  rows.Height = height;
  rows.TopDown = topDown;
  rows.Stride = DibRowBytes(width, info.BitCount);
  // Nothing past the end of the file is read: a short file leaves the rest of the raster 0.
  const std::uint64_t declared = info.SizeImage != 0 ? info.SizeImage : height * rows.Stride;
  rows.PixelStart = layout.PixelStart;
  rows.PixelBytes = std::min(declared, fileSize - layout.PixelStart);
  rows.Dib = dib;
  rows.Table = std::move(table);
  return rows;
}

TRleTarget TRleTarget::Of(const TBmpRows& rows) {
  TRleTarget t;
  t.FourBit = rows.Rle4;
  t.Width = static_cast<std::int64_t>(rows.Width);
  t.Height = static_cast<std::int64_t>(rows.Height);
  t.Hi = t.Width;
  // Entry 0 (black without a table) past the table's end, as an indexed raster reads it.
  TRaster palette;
  palette.SetTable(rows.Table);
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = static_cast<std::uint32_t>(palette.Entry(i));
    t.Bgrx[i] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                 static_cast<std::uint8_t>(c), 0};
  }
  return t;
}

void SetBmpLayout(TRaster& raster, const TBmpRows& rows) {
  SetDirectLayout(raster, rows.Dib);
  raster.SetTable(rows.Table);
}

namespace {

// Reads the BMP in `data`. When `owner` is given, it holds those same bytes and may be taken
// over as the raster's rows.
std::unique_ptr<TRaster> ReadRaster(std::span<const std::uint8_t> data, TByteBuffer* owner) {
  auto raster = std::make_unique<TRaster>();
  if (data.empty()) return raster;  // a zero-length file is an empty raster
  TBmpRows rows = ReadBmpHeaders(data, data.size());
  const auto pixelData = data.subspan(static_cast<std::size_t>(rows.PixelStart),
                                      static_cast<std::size_t>(rows.PixelBytes));
  if (rows.Rle) {
    raster->Allocate(rows.Width, rows.Height, rows.Width * 4);
    ReadRle(*raster, rows, pixelData);
    return raster;
  }
  if (owner != nullptr) {
    raster->Adopt(std::move(*owner), static_cast<std::size_t>(rows.PixelStart), pixelData.size(),
                  rows.Width, rows.Height, rows.Stride, rows.TopDown);
  } else {
    raster->Allocate(rows.Width, rows.Height, rows.Stride);
    CopyRows(*raster, pixelData, rows.TopDown);
  }
  SetBmpLayout(*raster, rows);
  return raster;
}

}  // namespace

TBitmap ReadBmp(std::span<const std::uint8_t> data) {
  return TBitmap(ReadRaster(data, nullptr));
}

TBitmap ReadBmp(TByteBuffer&& file) {
  return TBitmap(ReadRaster(std::span<const std::uint8_t>(file.data(), file.size()), &file));
}

}  // namespace karvelin
