#pragma once

// The BMP reader's way for whole files: internal to the core, beside the public ReadBmp of
// bitmap.h, because it takes over the buffer the file was read into.

#include "bitmap.h"
#include "byte_buffer.h"

namespace karvelin {

// Reads a BMP file, taking over the file's bytes: an uncompressed raster then keeps its rows
// where the file has them, so loading neither copies the pixels nor holds them twice. Throws
// as ReadBmp(span) does.
TBitmap ReadBmp(TByteBuffer&& file);

}  // namespace karvelin
