#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bitmap.h"
#include "bmp_headers.h"
#include "byte_reader.h"
#include "errors.h"
#include "picture.h"

namespace karvelin {
namespace {

struct TIconDirHeader {  // 6 bytes
  std::uint16_t Reserved;
  std::uint16_t Type;  // 1 for icons
  std::uint16_t Count;
};

struct TIconDirEntry {  // 16 bytes
  std::uint8_t Width;   // 0 stands for 256
  std::uint8_t Height;  // 0 stands for 256
  std::uint8_t ColorCount;
  std::uint8_t Reserved;
  std::uint16_t Planes;
  std::uint16_t BitCount;
  std::uint32_t BytesInRes;
  std::uint32_t ImageOffset;
};

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The largest image the format holds. A larger one is drawn as nothing, before anything is
// allocated for it: a few bytes may declare a picture of gigabytes.
constexpr int kMaxImageSide = 256;

int EntrySide(std::uint8_t value) {
  return value == 0 ? 256 : value;
}

// The image closest to the standard size; of equally close ones the deepest, then the first.
std::size_t ChooseImage(const std::vector<TIconDirEntry>& entries) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    auto distance = [](const TIconDirEntry& e) {
      return std::abs(EntrySide(e.Width) - TIcon::kStandardSize) +
             std::abs(EntrySide(e.Height) - TIcon::kStandardSize);
    };
    const int d = distance(entries[i]), bestD = distance(entries[best]);
    if (d < bestD || (d == bestD && entries[i].BitCount > entries[best].BitCount)) best = i;
  }
  return best;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void TakePng(std::span<const std::uint8_t> image, const TIconDirEntry& entry, TIcon& icon) {
  int width = EntrySide(entry.Width), height = EntrySide(entry.Height);
  // The IHDR chunk follows the signature and knows the real size.
  if (image.size() >= 24 && std::memcmp(image.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t w = BigEndian32(image.data() + 16), h = BigEndian32(image.data() + 20);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  icon.ImagePng.assign(image.begin(), image.end());
  icon.ImageWidth = width;
  icon.ImageHeight = height;
}

// A BMP-coded image: a BMP file without its file header, twice as high as the image, the colour
// rows followed by a 1-bit AND mask (1 = transparent). The colour part goes through the BMP
// reader so that every check of it applies here too. Throws the readers' errors for an image
// that cannot be decoded; leaves the icon without pixels for one too large to draw.
void DecodeDib(std::span<const std::uint8_t> image, TIcon& icon) {
  TByteReader r(image);
  const TDibHeader dib = ReadDibHeader(r);
  const std::int32_t doubled = dib.Info.Height;
  if (!dib.Defined || doubled <= 0 || dib.Info.Width <= 0 || dib.Info.Compression != bcRgb)
    throw EInvalidGraphic(kMsgIconInvalid);
  const std::int32_t height = doubled / 2;
  if (height == 0) throw EInvalidGraphic(kMsgIconInvalid);
  if (dib.Info.Width > kMaxImageSide || height > kMaxImageSide) return;

  // A BMP file of the colour part: a file header pointing nowhere useful (so the pixels follow
  // the table), then the image with its height halved.
  std::vector<std::uint8_t> file(14 + image.size());
  file[0] = 'B', file[1] = 'M';
  std::memcpy(file.data() + 14, image.data(), image.size());
  std::uint8_t* heightField = file.data() + 14 + (dib.Info.Size == 12 ? 6 : 8);
  if (dib.Info.Size == 12) {
    heightField[0] = static_cast<std::uint8_t>(height),
    heightField[1] = static_cast<std::uint8_t>(height >> 8);
  } else {
    for (int i = 0; i < 4; ++i) heightField[i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  const TBitmap colors = ReadBmp(file);

  const int width = colors.Width();
  const TDibLayout layout = LocateDib(dib, r.Position(), 0, image.size());
  const std::uint64_t colorRow = DibRowBytes(static_cast<std::uint64_t>(width), dib.Info.BitCount);
  const std::uint64_t maskRow = DibRowBytes(static_cast<std::uint64_t>(width), 1);
  const std::uint64_t maskStart = layout.PixelStart + colorRow * static_cast<std::uint64_t>(height);
  // A byte the image does not hold reads as 0: opaque, and no alpha.
  auto byteAt = [&](std::uint64_t offset) -> std::uint8_t {
    return offset < image.size() ? image[static_cast<std::size_t>(offset)] : 0;
  };

  bool hasAlpha = false;
  if (dib.Info.BitCount == 32) {
    for (int y = 0; y < height && !hasAlpha; ++y)
      for (int x = 0; x < width && !hasAlpha; ++x)
        hasAlpha =
            byteAt(layout.PixelStart + colorRow * y + 4 * static_cast<std::uint64_t>(x) + 3) != 0;
  }

  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto out = std::span(argb).subspan(static_cast<std::size_t>(y) * width,
                                             static_cast<std::size_t>(width));
    colors.ReadRowArgb(y, out);
    const std::uint64_t stored = static_cast<std::uint64_t>(height - 1 - y);  // rows bottom-up
    for (int x = 0; x < width; ++x) {
      std::uint32_t alpha;
      if (hasAlpha) {
        alpha =
            byteAt(layout.PixelStart + colorRow * stored + 4 * static_cast<std::uint64_t>(x) + 3);
      } else {
        const std::uint8_t bits = byteAt(maskStart + maskRow * stored + x / 8);
        alpha = (bits >> (7 - x % 8)) & 1 ? 0 : 255;
      }
      out[static_cast<std::size_t>(x)] =
          (out[static_cast<std::size_t>(x)] & 0x00FFFFFF) | alpha << 24;
    }
  }
  icon.ImageWidth = width;
  icon.ImageHeight = height;
  icon.ImageArgb = std::move(argb);
}

// The image nearest the standard size, decoded for display.
void ReadChosenImage(TByteReader& r, std::uint16_t count, TIcon& icon) {
  std::vector<TIconDirEntry> entries;
  entries.reserve(std::min<std::size_t>(count, r.Remaining() / 16));
  for (std::uint16_t i = 0; i < count; ++i) {
    TIconDirEntry e;
    e.Width = r.U8();
    e.Height = r.U8();
    e.ColorCount = r.U8();
    e.Reserved = r.U8();
    e.Planes = r.U16();
    e.BitCount = r.U16();
    e.BytesInRes = r.U32();
    e.ImageOffset = r.U32();
    entries.push_back(e);
  }
  if (entries.empty()) return;
  const TIconDirEntry& chosen = entries[ChooseImage(entries)];
  r.Seek(chosen.ImageOffset);
  const auto image = r.Bytes(chosen.BytesInRes);
  if (image.size() >= sizeof kPngSignature &&
      std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0) {
    TakePng(image, chosen, icon);
  } else {
    DecodeDib(image, icon);
  }
}

}  // namespace

std::unique_ptr<TIcon> ReadIcon(std::span<const std::uint8_t> data) {
  TByteReader r(data);
  TIconDirHeader header;
  header.Reserved = r.U16();
  header.Type = r.U16();
  header.Count = r.U16();
  if (header.Type != 0 && header.Type != 1) throw EInvalidGraphic(kMsgIconInvalid);

  // Behind a valid header the file is an icon, whatever follows: a directory or an image that
  // cannot be decoded leaves it with nothing to draw, and it loads like any other icon.
  auto icon = std::make_unique<TIcon>();
  try {
    ReadChosenImage(r, header.Count, *icon);
  } catch (const Exception&) {
    return std::make_unique<TIcon>();
  }
  return icon;
}

}  // namespace karvelin
