#include "bmp_headers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "errors.h"

namespace karvelin {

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
    default: {
      if (size < 4) throw EInvalidGraphic(kMsgBitmapInvalid);
      // A header the format does not define is still read whole, and its colour table after
      // it, before the file is refused: a file cut inside either reports the short read.
      const auto rest = r.Bytes(size - 4);
      std::array<std::uint8_t, 36> fields{};  // the 40-byte header's fields after its size
      std::memcpy(fields.data(), rest.data(), std::min(rest.size(), fields.size()));
      TByteReader fieldReader(fields);
      h.Info = ReadBmpInfoHeader(fieldReader, size);
      h.Defined = false;
      break;
    }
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
  const std::uint32_t addressable = IndexedColors(h.Info.BitCount);
  TDibLayout layout;
  layout.TableStart = headersEnd;
  layout.TableEntries = h.Info.ClrUsed != 0 ? h.Info.ClrUsed : addressable;
  // At most (2^32 - 1) × 4 bytes behind headers of at most 2^32: no wrap.
  const std::uint64_t tableEnd = headersEnd + layout.TableEntries * h.EntrySize;
  if (pixelOffset >= headersEnd && pixelOffset <= fileSize) {
    // Writers that leave a gap after the table, and core-header files whose table is shorter
    // than their depth, both say where the pixels really are.
    if (pixelOffset < tableEnd) layout.TableEntries = (pixelOffset - headersEnd) / h.EntrySize;
    layout.PixelStart = pixelOffset;
  } else {
    layout.PixelStart = tableEnd;
  }
  // An indexed file never needs more entries than its indices reach: the rest are passed over.
  layout.KeptEntries = std::min<std::uint64_t>(layout.TableEntries, addressable);
  return layout;
}

}  // namespace karvelin
