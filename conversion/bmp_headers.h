#pragma once

// The headers of a BMP file, one struct per variant as the format lays them out, and where the
// colour table and the pixel data lie. Shared by the BMP reader and the icon reader, whose images
// are BMP files without their file header.

#include <cstdint>

#include "byte_reader.h"

namespace karvelin {

inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"

enum TBmpCompression : std::uint32_t {
  bcRgb = 0,
  bcRle8 = 1,
  bcRle4 = 2,
  bcBitFields = 3,
};

struct TBmpFileHeader {  // 14 bytes
  std::uint16_t Type;
  std::uint32_t FileSize;
  std::uint16_t Reserved1;
  std::uint16_t Reserved2;
  std::uint32_t PixelOffset;
};

struct TBmpCoreHeader {  // 12 bytes, OS/2
  std::uint32_t Size;
  std::uint16_t Width;
  std::uint16_t Height;
  std::uint16_t Planes;
  std::uint16_t BitCount;
};

struct TBmpInfoHeader {  // 40 bytes
  std::uint32_t Size;
  std::int32_t Width;
  std::int32_t Height;
  std::uint16_t Planes;
  std::uint16_t BitCount;
  std::uint32_t Compression;
  std::uint32_t SizeImage;
  std::int32_t XPelsPerMeter;
  std::int32_t YPelsPerMeter;
  std::uint32_t ClrUsed;
  std::uint32_t ClrImportant;
};

struct TBmpV2Header {  // 52 bytes: the channel masks moved into the header
  TBmpInfoHeader Info;
  std::uint32_t RedMask;
  std::uint32_t GreenMask;
  std::uint32_t BlueMask;
};

struct TBmpV3Header {  // 56 bytes
  TBmpV2Header V2;
  std::uint32_t AlphaMask;
};

struct TBmpV4Header {  // 108 bytes
  TBmpV3Header V3;
  std::uint32_t CsType;
  std::int32_t Endpoints[9];
  std::uint32_t GammaRed;
  std::uint32_t GammaGreen;
  std::uint32_t GammaBlue;
};

struct TBmpV5Header {  // 124 bytes
  TBmpV4Header V4;
  std::uint32_t Intent;
  std::uint32_t ProfileData;
  std::uint32_t ProfileSize;
  std::uint32_t Reserved;
};

// What the reader needs of any header variant, in the 40-byte header's terms.
struct TDibHeader {
  TBmpInfoHeader Info{};
  bool HasMasks = false;               // bit fields: masks from the header or right behind it
  std::uint32_t Masks[3] = {0, 0, 0};  // red, green, blue
  unsigned EntrySize = 4;              // bytes per colour-table entry
  // False for a header size the format does not define: its first fields are read as the
  // 40-byte header's, so that the colour table is read before the file is refused.
  bool Defined = true;
};

inline TBmpFileHeader ReadBmpFileHeader(TByteReader& r) {
  TBmpFileHeader h;
  h.Type = r.U16();
  h.FileSize = r.U32();
  h.Reserved1 = r.U16();
  h.Reserved2 = r.U16();
  h.PixelOffset = r.U32();
  return h;
}

// The header fields after Size, which the caller has read.
inline TBmpCoreHeader ReadBmpCoreHeader(TByteReader& r, std::uint32_t size) {
  TBmpCoreHeader h{size, 0, 0, 0, 0};
  h.Width = r.U16();
  h.Height = r.U16();
  h.Planes = r.U16();
  h.BitCount = r.U16();
  return h;
}

inline TBmpInfoHeader ReadBmpInfoHeader(TByteReader& r, std::uint32_t size) {
  TBmpInfoHeader h;
  h.Size = size;
  h.Width = r.I32();
  h.Height = r.I32();
  h.Planes = r.U16();
  h.BitCount = r.U16();
  h.Compression = r.U32();
  h.SizeImage = r.U32();
  h.XPelsPerMeter = r.I32();
  h.YPelsPerMeter = r.I32();
  h.ClrUsed = r.U32();
  h.ClrImportant = r.U32();
  return h;
}

inline TBmpV2Header ReadBmpV2Header(TByteReader& r, std::uint32_t size) {
  TBmpV2Header h;
  h.Info = ReadBmpInfoHeader(r, size);
  h.RedMask = r.U32();
  h.GreenMask = r.U32();
  h.BlueMask = r.U32();
  return h;
}

inline TBmpV3Header ReadBmpV3Header(TByteReader& r, std::uint32_t size) {
  TBmpV3Header h;
  h.V2 = ReadBmpV2Header(r, size);
  h.AlphaMask = r.U32();
  return h;
}

inline TBmpV4Header ReadBmpV4Header(TByteReader& r, std::uint32_t size) {
  TBmpV4Header h;
  h.V3 = ReadBmpV3Header(r, size);
  h.CsType = r.U32();
  for (auto& e : h.Endpoints) e = r.I32();
  h.GammaRed = r.U32();
  h.GammaGreen = r.U32();
  h.GammaBlue = r.U32();
  return h;
}

inline TBmpV5Header ReadBmpV5Header(TByteReader& r, std::uint32_t size) {
  TBmpV5Header h;
  h.V4 = ReadBmpV4Header(r, size);
  h.Intent = r.U32();
  h.ProfileData = r.U32();
  h.ProfileSize = r.U32();
  h.Reserved = r.U32();
  return h;
}

// Reads the information header at the reader's position, and the masks behind a 40-byte header
// with bit fields. Throws EReadError when the data ends inside them and EInvalidGraphic for a
// header size below 4 or planes other than 1. A header of any other size the format does not
// define is read whole and marked as not Defined.
TDibHeader ReadDibHeader(TByteReader& r);

// The number of colour-table entries an indexed depth can address; 0 for the direct depths.
constexpr std::uint32_t IndexedColors(std::uint16_t bitCount) noexcept {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 ? std::uint32_t{1} << bitCount : 0;
}

// Where the colour table and the pixel data lie.
struct TDibLayout {
  std::uint64_t TableStart = 0;
  // The entries the table takes in the file: the declared count (or the depth's full table),
  // fewer when the pixel data starts inside it. Up to 2^32 - 1, so read through 64 bits.
  std::uint64_t TableEntries = 0;
  // The entries an indexed raster keeps: as many as its indices reach, at most 256. 0 for the
  // direct depths, whose table only suggests colours.
  std::uint64_t KeptEntries = 0;
  std::uint64_t PixelStart = 0;
};

// `headersEnd` is where the headers and masks end; `pixelOffset` the file header's offset (0 when
// the data has none). The offset is taken when it lies between the end of the headers and the end
// of the file; when it falls inside the declared table, the table is shorter than declared.
// Otherwise the pixels follow the whole declared table.
TDibLayout LocateDib(const TDibHeader& h, std::uint64_t headersEnd, std::uint64_t pixelOffset,
                     std::uint64_t fileSize) noexcept;

// The bytes of one stored row: (width × bits + 31) div 32 × 4; 64 bits so it cannot wrap.
constexpr std::uint64_t DibRowBytes(std::uint64_t width, std::uint64_t bitCount) noexcept {
  return (width * bitCount + 31) / 32 * 4;
}

}  // namespace karvelin
