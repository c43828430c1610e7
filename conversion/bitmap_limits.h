#pragma once

// The pixel limit that the BMP reader applies, and a way to lower it. The fuzzer and the
// robustness test lower it so that bit-flipped headers reach the limit's edge without making
// the reader allocate hundreds of megabytes per input.

#include <cstdint>

namespace karvelin {

// The current limit: kMaxBitmapPixels unless lowered.
std::uint64_t BitmapPixelLimit() noexcept;
// Sets the limit to min(pixels, kMaxBitmapPixels); 0 restores kMaxBitmapPixels. Not thread-safe:
// for test and fuzz set-up only.
void SetBitmapPixelLimit(std::uint64_t pixels) noexcept;

}  // namespace karvelin
