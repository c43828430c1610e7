#pragma once

// Fresh memory of the output area's text made ready ahead of the run that fills it: a thread of
// its own asks the system for the pages of a range, a few megabytes at a time from its start, so
// that the thread that writes the text finds them in place instead of stopping at every page's
// first touch. Nothing of the range's contents changes. One unit per platform
// (page_prefetch_posix.cpp, page_prefetch_windows.cpp; CMake picks one).

#include <cstddef>

namespace karvelin {

// Starts making [begin, begin + bytes) ready, in place of any range asked for before.
void PrefetchPages(void* begin, std::size_t bytes) noexcept;
// Stops the work on the range asked for last (before its memory goes back to the system).
void CancelPagePrefetch() noexcept;

}  // namespace karvelin
