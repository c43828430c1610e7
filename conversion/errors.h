#pragma once

// The program's failures. Every one carries the message text that the user sees (UTF-8),
// exactly as the general error box or the command-line tool shows it. The core never catches;
// the front ends decide what a failure becomes (a beep, the error box, an exit status).

#include <stdexcept>
#include <string>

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

// A failure reported by the operating system, with its error code.
class EWin32Error : public Exception {
 public:
  EWin32Error(int code, const std::string& message) : Exception(message), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// The system's own message texts.
inline constexpr const char* kMsgNotABitmap =
    "Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält";
inline constexpr const char* kMsgLineInsertFailed = "Fehler bei Einfügen von RichEdit-Zeile";
inline constexpr const char* kMsgBitmapInvalid = "Bitmap ist ungültig";
inline constexpr const char* kMsgIconInvalid = "Ungültiges Symbol";
inline constexpr const char* kMsgMetafileInvalid = "Metadatei ist ungültig";
inline constexpr const char* kMsgStreamRead = "Stream-Read-Fehler";
// Placeholder texts: "%s" is replaced by FormatMessage below.
inline constexpr const char* kMsgUnknownExtension = "Unbekannte Bilddateierweiterung (.%s)";
inline constexpr const char* kMsgCannotOpen = "Datei %s kann nicht geöffnet werden";
// A picture larger than the program's limits: "%s" is the declared size, "W × H".
inline constexpr const char* kMsgBitmapTooLarge = "Bitmap ist zu groß (%s Pixel)";
// A picture file larger than any picture the limits allow: "%s" is the file name.
inline constexpr const char* kMsgFileTooLarge = "Datei %s ist zu groß";
inline constexpr const char* kMsgOutOfMemory = "Zu wenig Arbeitsspeicher";

// Replaces the first "%s" of `pattern` with `argument`.
std::string FormatMessage(const char* pattern, const std::string& argument);

}  // namespace karvelin
