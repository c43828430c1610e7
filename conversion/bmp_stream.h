#pragma once

// A BMP file's rows read as the conversion needs them, a few rows per worker at a time, never as
// a whole raster: the command-line tool's way to BMP files of any size. The pixels it gives, and
// the grey pass's colours, are the ones the whole raster would hold.

#include <memory>

#include "conversion_run.h"
#include "positioned_file.h"

namespace karvelin {

// The file's rows when they can be read in place: a BMP whose headers and colour table lie within
// its first 64 KiB, uncompressed or run-length coded (whose codes are walked once to note where
// the rows start, then each worker's rows decoded from there). nullptr for any other file (not a
// BMP, empty), which takes the whole-file way. Throws for a BMP whose headers the whole-file way
// refuses too, with the same error. No size limit applies: memory follows the rows read at once.
std::unique_ptr<TPictureRaster> OpenBmpStream(std::unique_ptr<TPositionedFile> file);

}  // namespace karvelin
