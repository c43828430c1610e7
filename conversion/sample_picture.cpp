// The built-in sample: a shaded ball lying on a diagonal grey ramp, as the stored picture block
// the window reads at start-up. Generated at compile time, so the program carries it as data.

#include <array>
#include <cstddef>
#include <cstdint>

#include "picture.h"

namespace karvelin {
namespace {

constexpr int kWidth = 140;
constexpr int kHeight = 145;
constexpr std::uint32_t kRowBytes = kWidth * 3;  // 420: already a multiple of 4
constexpr std::uint32_t kImageSize = kRowBytes * kHeight;
constexpr std::uint32_t kPixelOffset = 14 + 40;
constexpr std::uint32_t kBmpSize = kPixelOffset + kImageSize;
constexpr std::size_t kBlockSize = 1 + 7 + 4 + kBmpSize;
static_assert(kBlockSize == 60966);

constexpr int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The ramp runs from white at the top left to black at the bottom right along x + y. Every
// diagonal is longer than the ball is wide, so each of the 256 levels stays visible somewhere.
constexpr int Ramp(int x, int y) {
  return 255 - (x + y) * 255 / (kWidth - 1 + kHeight - 1);
}

constexpr int kBallX = 68, kBallY = 66, kBallR = 38;

constexpr int Level(int x, int y) {
  int level = Ramp(x, y);

  // A soft shadow below and right of the ball: the ramp darkened towards its centre.
  {
    const int dx = x - (kBallX + 14), dy = (y - (kBallY + 40)) * 3;
    const int d2 = dx * dx + dy * dy;
    constexpr int kShadow = 44 * 44;
    if (d2 < kShadow) level = level * (160 + 96 * d2 / kShadow) / 256;
  }

  // The ball, lit from the top left: brightest at a highlight point, darker with the squared
  // distance from it. Its rim is blended with the ramp over about one pixel.
  const int dx = x - kBallX, dy = y - kBallY;
  const int d2 = dx * dx + dy * dy;
  const int r2 = kBallR * kBallR;
  const int cover = Clamp((r2 + kBallR - d2) * 128 / kBallR, 0, 256);  // 0 to 256
  if (cover > 0) {
    const int hx = x - (kBallX - 13), hy = y - (kBallY - 14);
    const int h2 = hx * hx + hy * hy;
    constexpr int kReach = 62 * 62;
    const int ball = Clamp(250 - h2 * 230 / kReach, 18, 250);
    level = (ball * cover + level * (256 - cover) + 128) / 256;
  }
  return Clamp(level, 0, 255);
}

constexpr std::array<std::uint8_t, kBlockSize> MakeBlock() {
  std::array<std::uint8_t, kBlockSize> block{};
  std::size_t p = 0;
  auto u8 = [&](std::uint32_t v) { block[p++] = static_cast<std::uint8_t>(v); };
  auto u16 = [&](std::uint32_t v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };

  u8(7);
  for (char c : {'T', 'B', 'i', 't', 'm', 'a', 'p'}) u8(static_cast<std::uint8_t>(c));
  u32(kBmpSize);

  u8('B'), u8('M'), u32(kBmpSize), u16(0), u16(0), u32(kPixelOffset);
  u32(40), u32(kWidth), u32(kHeight), u16(1), u16(24), u32(0), u32(kImageSize);
  u32(0), u32(0), u32(0), u32(0);  // resolution, colours used, colours important

  for (int stored = 0; stored < kHeight; ++stored) {  // bottom row first
    const int y = kHeight - 1 - stored;
    for (int x = 0; x < kWidth; ++x) {
      const auto level = static_cast<std::uint32_t>(Level(x, y));
      u8(level), u8(level), u8(level);
    }
  }
  return block;
}

constexpr std::array<std::uint8_t, kBlockSize> kSampleBlock = MakeBlock();

constexpr bool EveryLevelOccurs() {
  std::array<bool, 256> seen{};
  for (std::size_t i = 12 + kPixelOffset; i < kBlockSize; i += 3) seen[kSampleBlock[i]] = true;
  for (bool s : seen)
    if (!s) return false;
  return true;
}
static_assert(EveryLevelOccurs());

}  // namespace

std::span<const std::uint8_t> SamplePictureData() noexcept {
  return kSampleBlock;
}

}  // namespace karvelin
