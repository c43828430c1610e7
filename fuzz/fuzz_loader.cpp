// Every picture reader over arbitrary bytes: each must load or fail with the program's own
// error, and never read or write outside the data or the raster.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap_limits.h"
#include "support/picture_seeds.h"
#if KARVELIN_HAVE_FORMATS
#include <vector>

#include "picture_formats.h"
#include "picture_samples.h"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A tiny input may declare a raster up to the limit; at the full limit every such input costs
  // a gigabyte of zeroed memory. The check is the same at a lower limit.
  karvelin::SetBitmapPixelLimit(1 << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  karvelin::test::LoadEveryWay(std::span(data, size));
#if KARVELIN_HAVE_FORMATS
  // The command-line tool's formats, each over every input whatever its first bytes.
  for (const auto format : {karvelin::TPictureFormat::Png, karvelin::TPictureFormat::Jpeg,
                            karvelin::TPictureFormat::Tiff, karvelin::TPictureFormat::Netpbm,
                            karvelin::TPictureFormat::Gif, karvelin::TPictureFormat::Webp}) {
    try {
      karvelin::TBitmap b = karvelin::ReadPictureData(format, std::span(data, size));
      karvelin::test::TouchPixels(b);
    } catch (const karvelin::Exception&) {
    }
    // Its samples at their own precision, every row read.
    try {
      karvelin::TByteBuffer bytes(data, data + size);
      const auto samples = karvelin::OpenPictureSamples(format, nullptr, std::move(bytes));
      const auto width = static_cast<std::size_t>(samples->Width());
      if (width == 0) continue;
      std::vector<karvelin::TSample16> rows(width * 4);
      for (int y = 0; y < samples->Height();) {
        int done = 0;
        const std::size_t room =
            std::min<std::size_t>(4, static_cast<std::size_t>(samples->Height() - y));
        samples->NextRows(std::span(rows.data(), room * width), done);
        if (done <= 0) break;
        y += done;
      }
    } catch (const karvelin::Exception&) {
    }
  }
  // A TIFF's 16-bit samples, its second page too: the reading that the stream shares.
  for (const int page : {1, 2}) {
    try {
      const auto rows = karvelin::OpenTiffSamples(std::span(data, size), page);
      std::vector<karvelin::TSample16> row(static_cast<std::size_t>(rows->Width()));
      for (int y = 0; y < rows->Height() && y < 64; ++y) {
        int done = 0;
        rows->NextRows(row, done);
      }
    } catch (const karvelin::Exception&) {
    }
  }
  // The 16-bit samples of GIF and WebP, every row.
  const auto readAll = [](std::unique_ptr<karvelin::TSampleRows> (*open)(std::span<const std::uint8_t>),
                          std::span<const std::uint8_t> bytes) {
    try {
      const auto rows = open(bytes);
      std::vector<karvelin::TSample16> row(static_cast<std::size_t>(rows->Width()));
      for (int y = 0; y < rows->Height(); ++y) {
        int done = 0;
        rows->NextRows(row, done);
      }
    } catch (const karvelin::Exception&) {
    }
  };
  readAll(karvelin::OpenGifSamples, std::span(data, size));
  readAll(karvelin::OpenWebpSamples, std::span(data, size));
#endif
  return 0;
}
