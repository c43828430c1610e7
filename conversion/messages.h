#pragma once

// Every text that the core and the window show a user, in German, exactly as the program has
// always written them. The command-line tool's own usage texts live with its argument parser.

#include <string_view>

namespace karvelin {

// The status label during and after a conversion run.
inline constexpr std::string_view kStatusIdle = "Status:";
inline constexpr std::string_view kStatusGray = "Status: Umwandlung in Graustufen";
inline constexpr std::string_view kStatusMatrix = "Status: Umwandlung in Matrix";

// The system's own message texts.
inline constexpr const char* kMsgNotABitmap =
    "Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält";
inline constexpr const char* kMsgLineInsertFailed = "Fehler bei Einfügen von RichEdit-Zeile";
inline constexpr const char* kMsgBitmapInvalid = "Bitmap ist ungültig";
inline constexpr const char* kMsgIconInvalid = "Ungültiges Symbol";
inline constexpr const char* kMsgMetafileInvalid = "Metadatei ist ungültig";
inline constexpr const char* kMsgStreamRead = "Stream-Read-Fehler";
// Placeholder texts: "%s" is replaced by FormatMessage (errors.h).
inline constexpr const char* kMsgUnknownExtension = "Unbekannte Bilddateierweiterung (.%s)";
inline constexpr const char* kMsgCannotOpen = "Datei %s kann nicht geöffnet werden";
// A picture larger than the program's limits: "%s" is the declared size, "W × H".
inline constexpr const char* kMsgBitmapTooLarge = "Bitmap ist zu groß (%s Pixel)";
// A picture file larger than any picture the limits allow: "%s" is the file name.
inline constexpr const char* kMsgFileTooLarge = "Datei %s ist zu groß";
inline constexpr const char* kMsgOutOfMemory = "Zu wenig Arbeitsspeicher";

// Writing a file. "%s" is the file name.
inline constexpr const char* kMsgCannotCreate = "Datei %s kann nicht erstellt werden";
inline constexpr const char* kMsgWriteFailed = "Fehler beim Schreiben in %s";
inline constexpr const char* kMsgCannotReplace = "Datei %s kann nicht ersetzt werden";

}  // namespace karvelin
