#pragma once

// The program's failures. Every one carries the message text that the window shows (UTF-8,
// German) and, for the core's own messages, the message's identity and argument, from which the
// command-line tools say it in the user's language. The core never catches; the front ends
// decide what a failure becomes (a beep, the error box, an exit status).

#include <span>
#include <stdexcept>
#include <string>

#include "messages.h"

namespace karvelin {

class Exception : public std::runtime_error {
 public:
  // A text that is already what the user reads (the command-line tools' own), without identity.
  explicit Exception(const std::string& text) : std::runtime_error(text) {}
  explicit Exception(const char* text) : std::runtime_error(text) {}
  // One of the messages (messages.h) with its argument, if it has one.
  explicit Exception(const TMessage& message, std::string argument = {});
  // A message whose argument is a message of its own (`reason`, with `argument`).
  Exception(const TMessage& message, const TMessage& reason, std::string argument = {});

  // None for a text without identity.
  const TMessage* Message() const noexcept { return message_; }
  const TMessage* Reason() const noexcept { return reason_; }
  const std::string& Argument() const noexcept { return argument_; }

 private:
  const TMessage* message_ = nullptr;
  const TMessage* reason_ = nullptr;
  std::string argument_;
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

// Every message, in the order of TMessageId, for the front ends' tables and their tests.
std::span<const TMessage* const> AllMessages() noexcept;

}  // namespace karvelin
