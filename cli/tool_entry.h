#pragma once

// The process around a tool's logic: main() on each platform (tool_entry_posix.cpp,
// tool_entry_windows.cpp; CMake puts one into each tool) and, per tool, the program that it runs
// (matrix_main.cpp, bitmap_main.cpp).

#include <string>
#include <vector>

namespace karvelin {

// A tool's logic: the arguments after the program name, the three standard descriptors; returns
// the exit status (kExitBrokenPipe when the reader of its output has gone).
using TToolFunction = int (*)(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

struct TToolProgram {
  const char* Name;  // for the one message that comes before the logic: out of memory
  TToolFunction Run;
};

// The program of this executable. main() gives it the arguments as UTF-8 and the standard
// streams in binary mode, installs the temporary-file cleanup, and ends the process as the
// platform ends a filter after a broken pipe.
extern const TToolProgram kToolProgram;

}  // namespace karvelin
