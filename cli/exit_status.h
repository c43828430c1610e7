#pragma once

// The exit statuses of both command-line tools.

namespace karvelin {

inline constexpr int kExitSuccess = 0;
// An input failed (a picture, a matrix, a read or a write); the others were done.
inline constexpr int kExitFailure = 1;
// The command line was refused; nothing was done.
inline constexpr int kExitUsage = 2;
// The reader of standard output (or of a pipe given as -o) has gone. The process then ends by
// SIGPIPE, as a filter killed by the signal would end (on Windows with this status).
inline constexpr int kExitBrokenPipe = 128 + 13;

}  // namespace karvelin
