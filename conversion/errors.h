#pragma once

// The program's failures. Every one carries the message text that the user sees (UTF-8),
// exactly as the general error box or the command-line tool shows it. The core never catches;
// the front ends decide what a failure becomes (a beep, the error box, an exit status).

#include <stdexcept>
#include <string>

#include "messages.h"

namespace karvelin {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture file that is not what its extension says, or that cannot be turned into a raster.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened for reading.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A read that got fewer bytes than it asked for.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// An operation that the object cannot perform in its present state (pixels of a non-bitmap).
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// The output area cannot take more text.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// A picture larger than the program's limits, or memory exhausted.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// A failed system call, with the C library's error number (errno) that it left.
class ESystemError : public Exception {
 public:
  ESystemError(int code, const std::string& message) : Exception(message), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// Replaces the first "%s" of `pattern` with `argument`.
std::string FormatMessage(const char* pattern, const std::string& argument);

}  // namespace karvelin
