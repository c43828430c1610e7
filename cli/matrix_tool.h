#pragma once

// karvelin-matrix: converts BMP pictures into the text matrix that the window saves, streamed to
// standard output or to files. The logic lives here so that tests can drive it without a process.

#include <span>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "matrix_shape.h"
#include "output.h"
#include "progress.h"

namespace karvelin {

// RunMatrixTool's answer when the reader of standard output (or of a pipe given as -o) has gone.
// main() then ends the process by SIGPIPE, as a filter killed by the signal would end.
inline constexpr int kExitBrokenPipe = 128 + 13;

// Writes the matrix of the raster: the same bytes as the window's conversion run followed by
// its save, row by row, each row formatted straight into the writer's buffer when it fits
// there. An optional grey pass first. Throws what the raster throws, and the writer's
// errors; flushes the writer at the end. The shape's defaults give the window's bytes. With
// `jobs` above 1 the rows of fractions are formatted in bands on that many workers (MatrixPass),
// written in order: the same bytes. The other forms are written faster than bands would help.
void WriteMatrix(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress, const TMatrixShape& shape = {}, unsigned jobs = 1);

// Writes the matrices of the red, green and blue channels, in this order to the three writers,
// in one pass over the raster (the shape's channel is not used).
void WriteChannelMatrices(TPictureRaster& raster, const TConvertOptions& options,
                          std::span<TFdWriter* const, 3> writers, TProgressDisplay& progress,
                          const TMatrixShape& shape, unsigned jobs = 1);

// Converts the raster into the file `target` (see TOutputTarget): an existing file is replaced
// only once the matrix is complete.
void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress);

// The whole tool: returns the exit status (0 all converted, 1 a picture failed, 2 usage,
// kExitBrokenPipe). Reads pictures from `inFd` for "-", writes the matrix to `outFd` unless
// files are asked for, messages to `errFd`. Takes the language from the locale.
int RunMatrixTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

}  // namespace karvelin
