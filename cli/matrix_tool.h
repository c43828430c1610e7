#pragma once

// karvelin-matrix: converts BMP pictures into the text matrix that the window saves, streamed to
// standard output or to files. The logic lives here so that tests can drive it without a process.

#include <span>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "exit_status.h"
#include "matrix_format.h"
#include "output.h"
#include "progress.h"

namespace karvelin {

inline constexpr char kMatrixToolName[] = "karvelin-matrix";

// Writes the matrix of the raster: the same bytes as the window's conversion run followed by
// its save, row by row, each row formatted straight into the writer's buffer when it fits
// there. An optional grey pass first. Throws what the raster throws, and the writer's
// errors; flushes the writer at the end. The shape's defaults give the window's bytes. With
// `jobs` above 1 the rows are formatted in bands on that many workers (MatrixPass), each
// written in order by the worker that formatted it: the same bytes.
void WriteMatrix(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress, const TMatrixLayout& shape = {}, unsigned jobs = 1);

// Writes the matrices of the red, green and blue channels, in this order to the three writers,
// in one pass over the raster (the shape's channel is not used).
void WriteChannelMatrices(TPictureRaster& raster, const TConvertOptions& options,
                          std::span<TFdWriter* const, 3> writers, TProgressDisplay& progress,
                          const TMatrixLayout& shape, unsigned jobs = 1);

// Converts the raster into the file `target` (see TOutputTarget): an existing file is replaced
// only once the matrix is complete.
void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress);

// The whole tool: returns the exit status (kExitSuccess all converted, kExitFailure a picture
// failed, kExitUsage, kExitBrokenPipe). Reads pictures from `inFd` for "-", writes the matrix to
// `outFd` unless files are asked for, messages to `errFd`. Takes the language from the locale.
int RunMatrixTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

}  // namespace karvelin
