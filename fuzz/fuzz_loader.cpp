// Every picture reader over arbitrary bytes: each must load or fail with the program's own
// error, and never read or write outside the data or the raster.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap_limits.h"
#include "support/picture_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A tiny input may declare a raster up to the limit; at the full limit every such input costs
  // a gigabyte of zeroed memory. The check is the same at a lower limit.
  karvelin::SetBitmapPixelLimit(1 << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  karvelin::test::LoadEveryWay(std::span(data, size));
  return 0;
}
