#pragma once

// A 16-bit grey PNG (colour type 0, bit depth 16) written row by row through libpng, for the way
// back of 16-bit samples. The file holds the header, the image data and its end, nothing else
// (no time, no text, no gamma): the same samples give the same bytes. Compression: zlib's
// default level, libpng's own choice of filters.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace karvelin {

struct TPngWriteSession;

class TGray16PngWriter {
 public:
  // Where the bytes go. An exception that it throws comes out of the writer's call, unchanged,
  // never through libpng.
  using TSink = std::function<void(std::span<const std::uint8_t>)>;

  // Writes the header of a picture of that size (1 to 2^31 - 1 each side). Throws EOutOfMemory
  // when libpng cannot be set up, Exception(kMsgPngWriteFailed) when libpng refuses.
  TGray16PngWriter(std::uint32_t width, std::uint32_t height, TSink sink);
  ~TGray16PngWriter();
  TGray16PngWriter(const TGray16PngWriter&) = delete;
  TGray16PngWriter& operator=(const TGray16PngWriter&) = delete;

  // The next row, top first: 2 × width bytes, each sample big-endian (high byte first).
  void WriteRow(std::span<const std::uint8_t> samples);
  // Ends the file after the last row.
  void Finish();

 private:
  std::unique_ptr<TPngWriteSession> session_;
};

}  // namespace karvelin
