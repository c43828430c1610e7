#include <algorithm>
#include <climits>
#include <cstdlib>

#include "byte_reader.h"
#include "errors.h"
#include "picture.h"

namespace karvelin {
namespace {

constexpr std::uint32_t kEmfHeaderRecord = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kPlaceableMagic = 0x9AC6CDD7;
constexpr std::int64_t kScreenPixelsPerInch = 96;

struct TEmfHeader {  // the part of the enhanced metafile's first record that sizes it
  std::uint32_t Type;
  std::uint32_t Size;
  std::int32_t Bounds[4];  // left, top, right, bottom, inclusive, in reference-device pixels
  std::int32_t Frame[4];   // the same in 0.01 mm
  std::uint32_t Signature;
};

struct TPlaceableHeader {  // 22 bytes in front of a Windows metafile
  std::uint32_t Key;
  std::uint16_t Handle;
  std::int16_t Box[4];  // left, top, right, bottom in units of `Inch`
  std::uint16_t Inch;   // units per inch
  std::uint32_t Reserved;
  std::uint16_t Checksum;
};

// A size in pixels, kept inside int whatever a hostile header declares.
int ToPixels(std::int64_t value) noexcept {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

// a × b / c rounded to nearest; all three fit in 40 bits here, so the product cannot wrap.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) noexcept {
  return (a * b + c / 2) / c;
}

std::unique_ptr<TMetafile> ReadEnhanced(std::span<const std::uint8_t> data) {
  TByteReader r(data);
  TEmfHeader h;
  h.Type = r.U32();
  h.Size = r.U32();
  for (auto& v : h.Bounds) v = r.I32();
  for (auto& v : h.Frame) v = r.I32();
  h.Signature = r.U32();
  const std::int64_t frameWidth = std::int64_t{h.Frame[2]} - h.Frame[0];
  const std::int64_t frameHeight = std::int64_t{h.Frame[3]} - h.Frame[1];
  if (frameWidth > 0 && frameHeight > 0) {
    // 0.01 mm: 2540 units to the inch.
    return std::make_unique<TMetafile>(
        ToPixels(MulDivRound(frameWidth, kScreenPixelsPerInch, 2540)),
        ToPixels(MulDivRound(frameHeight, kScreenPixelsPerInch, 2540)), true);
  }
  // Without a usable frame the bounds give the size; they include both edges.
  return std::make_unique<TMetafile>(ToPixels(std::int64_t{h.Bounds[2]} - h.Bounds[0] + 1),
                                     ToPixels(std::int64_t{h.Bounds[3]} - h.Bounds[1] + 1), true);
}

bool IsEnhanced(std::span<const std::uint8_t> data) {
  if (data.size() <= 100) return false;
  TByteReader r(data);
  if (r.U32() != kEmfHeaderRecord) return false;
  r.Seek(40);
  return r.U32() == kEmfSignature;
}

std::unique_ptr<TMetafile> ReadPlaceable(std::span<const std::uint8_t> data) {
  TByteReader r(data);
  const auto raw = r.Bytes(22);
  TByteReader fields(raw);
  TPlaceableHeader h;
  h.Key = fields.U32();
  h.Handle = fields.U16();
  for (auto& v : h.Box) v = fields.I16();
  h.Inch = fields.U16();
  h.Reserved = fields.U32();
  h.Checksum = fields.U16();
  if (h.Key != kPlaceableMagic) throw EInvalidGraphic(kMsgMetafileInvalid);
  std::uint16_t sum = 0;
  TByteReader words(raw.first(20));
  for (int i = 0; i < 10; ++i) sum ^= words.U16();
  if (sum != h.Checksum) throw EInvalidGraphic(kMsgMetafileInvalid);
  // A unit count of 0 per inch gives no size at all: the header is broken.
  if (h.Inch == 0) throw EInvalidGraphic(kMsgMetafileInvalid);
  const std::int64_t width = std::llabs(std::int64_t{h.Box[2]} - h.Box[0]);
  const std::int64_t height = std::llabs(std::int64_t{h.Box[3]} - h.Box[1]);
  return std::make_unique<TMetafile>(ToPixels(MulDivRound(width, kScreenPixelsPerInch, h.Inch)),
                                     ToPixels(MulDivRound(height, kScreenPixelsPerInch, h.Inch)),
                                     false);
}

}  // namespace

std::unique_ptr<TMetafile> ReadMetafile(std::span<const std::uint8_t> data) {
  return IsEnhanced(data) ? ReadEnhanced(data) : ReadPlaceable(data);
}

}  // namespace karvelin
