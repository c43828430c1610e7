#pragma once

// The BMP reader's way for whole files: internal to the core, beside the public ReadBmp of
// bitmap.h, because it takes over the buffer the file was read into.

#include <cstdint>
#include <span>
#include <vector>

#include "bitmap.h"
#include "bmp_headers.h"
#include "byte_buffer.h"

namespace karvelin {

// Reads a BMP file, taking over the file's bytes: an uncompressed raster then keeps its rows
// where the file has them, so loading neither copies the pixels nor holds them twice. Throws
// as ReadBmp(span) does.
TBitmap ReadBmp(TByteBuffer&& file);

// A BMP file's headers as the reader takes them: where the rows are and how they read.
struct TBmpRows {
  std::uint64_t Width = 0;
  std::uint64_t Height = 0;
  std::uint64_t Stride = 0;  // the bytes of one stored row
  bool TopDown = false;
  bool Rle = false;  // run-length coded (then bottom-up), 4-bit when Rle4
  bool Rle4 = false;
  std::uint64_t PixelStart = 0;
  std::uint64_t PixelBytes = 0;  // the pixel data that the file supplies
  TDibHeader Dib;
  std::vector<TColor> Table;  // the kept entries
};

class TRaster;

// Reads the headers and the colour table from `data`, the first bytes of a BMP file of
// `fileSize` bytes (not empty). Throws as ReadBmp does; EReadError too when `data` ends before
// the table does, although the file may not.
TBmpRows ReadBmpHeaders(std::span<const std::uint8_t> data, std::uint64_t fileSize);
// Gives a raster the pixel layout, masks and table of an uncompressed file's rows.
void SetBmpLayout(TRaster& raster, const TBmpRows& rows);

}  // namespace karvelin
