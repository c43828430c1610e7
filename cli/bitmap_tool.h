#pragma once

// karvelin-bitmap: the way back from a text matrix to a 24-bit BMP picture, or from a matrix of
// 16-bit samples to a 16-bit grey PNG. The logic lives here
// so that tests can drive it without a process.

#include <string>
#include <vector>

#include "exit_status.h"
#include "fd_writer.h"
#include "matrix_reader.h"

namespace karvelin {

inline constexpr char kBitmapToolName[] = "karvelin-bitmap";

// Writes the rows as a 24-bit BMP file (BITMAPINFOHEADER, bottom row first); flushes the writer.
void WriteBmp24(const TPixelRows& rows, TFdWriter& writer);
// Writes rows of 16-bit samples (ReadMatrix at depth 16) as a 16-bit grey PNG file, top row
// first; flushes the writer. A build without the picture formats has no PNG writer: it throws
// EUsageError.
void WritePng16(const TPixelRows& rows, TFdWriter& writer);

// The whole tool: returns the exit status (kExitSuccess written, kExitFailure a faulty matrix or
// a failed read or write, kExitUsage, kExitBrokenPipe). Reads "-" from `inFd`, writes to `outFd`
// without -o, messages to `errFd`.
int RunBitmapTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

}  // namespace karvelin
