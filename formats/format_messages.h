#pragma once

// The readers' own message texts, German like the core's (messages.h); the command-line tool
// translates them beside the core's. "%s" is the reason: the library's own text for PNG and
// JPEG files, the offending header field or value for Netpbm files.

namespace karvelin {

inline constexpr const char* kMsgPngInvalid = "PNG-Datei ist ungültig (%s)";
inline constexpr const char* kMsgJpegInvalid = "JPEG-Datei ist ungültig (%s)";
inline constexpr const char* kMsgNetpbmInvalid = "Netpbm-Datei ist ungültig (%s)";

}  // namespace karvelin
