#pragma once

// Whole picture files read into memory, for the readers that take a file's bytes.

#include <cstdint>
#include <filesystem>
#include <string>

#include "bitmap.h"
#include "byte_buffer.h"

namespace karvelin {

// The largest file worth reading: a raster at the byte limit, plus room for headers, a colour
// table and a gap. Anything larger cannot load, so it is refused before being read.
inline constexpr std::uint64_t kMaxPictureFileBytes = kMaxBitmapBytes + (std::uint64_t{1} << 20);

// Reads the regular file at `path` whole; `fileName` (UTF-8) names it in messages. Throws
// EFOpenError when it is not a regular file or cannot be opened, EOutOfMemory beyond
// kMaxPictureFileBytes, EReadError when it ends before its size said.
TByteBuffer ReadWholeFile(const std::filesystem::path& path, const std::string& fileName);

}  // namespace karvelin
