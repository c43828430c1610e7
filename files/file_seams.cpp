/*
 * Keeps one process-wide seam set, built on first call.
 */
#include "file_seams.h"

namespace karvelin {

TFileSeams& FileSeams() noexcept {
  static TFileSeams seams;
  return seams;
}

}  // namespace karvelin
