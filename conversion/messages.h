#pragma once

// Every text that the core and the window show a user, in German, exactly as the program has
// always written them. The command-line tool's own usage texts live with its argument parser.

#include <string_view>

namespace karvelin {

// The status label during and after a conversion run.
inline constexpr std::string_view kStatusIdle = "Status:";
inline constexpr std::string_view kStatusGray = "Status: Umwandlung in Graustufen";
inline constexpr std::string_view kStatusMatrix = "Status: Umwandlung in Matrix";

// The system's own message texts. Each carries its identity beside its German text, so that a
// front end that speaks another language translates a failure by what it is, never by its
// wording (errors.h keeps both in every exception).
enum class TMessageId : unsigned char {
  NotABitmap,
  LineInsertFailed,
  BitmapInvalid,
  IconInvalid,
  MetafileInvalid,
  StreamRead,
  UnknownExtension,
  CannotOpen,
  BitmapTooLarge,
  FileTooLarge,
  OutOfMemory,
  CannotCreate,
  WriteFailed,
  CannotReplace,
  // The picture formats library's (formats/format_messages.h).
  PngInvalid,
  JpegInvalid,
  TiffInvalid,
  TiffUnsupported,
  PageCount,
  SinglePage,
  NetpbmInvalid,
  NetpbmMagic,
  NetpbmHeaderEnd,
  NetpbmWidth,
  NetpbmHeight,
  NetpbmMaxval,
  NetpbmSample,
  NetpbmField,
  GifInvalid,
  GifLibrary,
  GifNoImage,
  GifNoPalette,
  GifScreen,
  GifFrameOutside,
  GifExtensions,
  WebpInvalid,
  WebpLibrary,
  PngWriteFailed,
  Count  // not a message
};

// A message: who it is and its German text. "%s" is its one argument (FormatMessage).
struct TMessage {
  TMessageId Id;
  const char* German;
  // The German text, where a plain C string is wanted (the window shows it as it stands).
  constexpr operator const char*() const noexcept { return German; }  // NOLINT: implicit on purpose
};

inline constexpr TMessage kMsgNotABitmap{
    TMessageId::NotABitmap, "Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält"};
inline constexpr TMessage kMsgLineInsertFailed{TMessageId::LineInsertFailed,
                                               "Fehler bei Einfügen von RichEdit-Zeile"};
inline constexpr TMessage kMsgBitmapInvalid{TMessageId::BitmapInvalid, "Bitmap ist ungültig"};
inline constexpr TMessage kMsgIconInvalid{TMessageId::IconInvalid, "Ungültiges Symbol"};
inline constexpr TMessage kMsgMetafileInvalid{TMessageId::MetafileInvalid,
                                              "Metadatei ist ungültig"};
inline constexpr TMessage kMsgStreamRead{TMessageId::StreamRead, "Stream-Read-Fehler"};
// "%s" is the extension.
inline constexpr TMessage kMsgUnknownExtension{TMessageId::UnknownExtension,
                                               "Unbekannte Bilddateierweiterung (.%s)"};
// "%s" is the file name.
inline constexpr TMessage kMsgCannotOpen{TMessageId::CannotOpen,
                                         "Datei %s kann nicht geöffnet werden"};
// A picture larger than the program's limits: "%s" is the declared size, "W × H".
inline constexpr TMessage kMsgBitmapTooLarge{TMessageId::BitmapTooLarge,
                                             "Bitmap ist zu groß (%s Pixel)"};
// A picture file larger than any picture the limits allow: "%s" is the file name.
inline constexpr TMessage kMsgFileTooLarge{TMessageId::FileTooLarge, "Datei %s ist zu groß"};
inline constexpr TMessage kMsgOutOfMemory{TMessageId::OutOfMemory, "Zu wenig Arbeitsspeicher"};

// Writing a file. "%s" is the file name.
inline constexpr TMessage kMsgCannotCreate{TMessageId::CannotCreate,
                                           "Datei %s kann nicht erstellt werden"};
inline constexpr TMessage kMsgWriteFailed{TMessageId::WriteFailed, "Fehler beim Schreiben in %s"};
inline constexpr TMessage kMsgCannotReplace{TMessageId::CannotReplace,
                                            "Datei %s kann nicht ersetzt werden"};

// The picture formats library's readers. "%s" is the reason: the library's own text for PNG and
// JPEG files, one of the Netpbm reasons below for Netpbm files.
inline constexpr TMessage kMsgPngInvalid{TMessageId::PngInvalid, "PNG-Datei ist ungültig (%s)"};
inline constexpr TMessage kMsgJpegInvalid{TMessageId::JpegInvalid, "JPEG-Datei ist ungültig (%s)"};
// "%s" is libtiff's text, or the tag whose value is wrong.
inline constexpr TMessage kMsgTiffInvalid{TMessageId::TiffInvalid, "TIFF-Datei ist ungültig (%s)"};
// A kind of TIFF file that is not read: "%s" names the tag and value that say so.
inline constexpr TMessage kMsgTiffUnsupported{TMessageId::TiffUnsupported,
                                              "TIFF-Datei dieser Art wird nicht gelesen (%s)"};
// A page asked for beyond the file's last: "%s" is the count of pages the file has.
inline constexpr TMessage kMsgPageCount{TMessageId::PageCount, "Die Datei hat nur %s Seiten"};
inline constexpr TMessage kMsgSinglePage{TMessageId::SinglePage, "Das Bild hat nur eine Seite"};
inline constexpr TMessage kMsgNetpbmInvalid{TMessageId::NetpbmInvalid,
                                            "Netpbm-Datei ist ungültig (%s)"};

// What is wrong in a Netpbm file; "%s" is the offending token as the file holds it.
inline constexpr TMessage kMsgNetpbmMagic{TMessageId::NetpbmMagic, "Kennung"};
inline constexpr TMessage kMsgNetpbmHeaderEnd{TMessageId::NetpbmHeaderEnd, "Ende des Kopfes"};
inline constexpr TMessage kMsgNetpbmWidth{TMessageId::NetpbmWidth, "Breite %s"};
inline constexpr TMessage kMsgNetpbmHeight{TMessageId::NetpbmHeight, "Höhe %s"};
inline constexpr TMessage kMsgNetpbmMaxval{TMessageId::NetpbmMaxval, "Höchstwert %s"};
inline constexpr TMessage kMsgNetpbmSample{TMessageId::NetpbmSample, "Abtastwert %s"};
// A PAM header line, in the file's own words (WIDTH, DEPTH 3 GRAYSCALE, TUPLTYPE ...).
inline constexpr TMessage kMsgNetpbmField{TMessageId::NetpbmField, "%s"};

// What is wrong in a GIF or WebP file: the library's own text (giflib's GifErrorString, a name
// for libwebp's status), or one of the GIF reader's reasons.
inline constexpr TMessage kMsgGifInvalid{TMessageId::GifInvalid, "GIF-Datei ist ungültig (%s)"};
inline constexpr TMessage kMsgGifLibrary{TMessageId::GifLibrary, "giflib meldet „%s“"};
inline constexpr TMessage kMsgGifNoImage{TMessageId::GifNoImage, "kein Bild"};
inline constexpr TMessage kMsgGifNoPalette{TMessageId::GifNoPalette, "keine Farbtabelle"};
// "%s" is the size, "W × H".
inline constexpr TMessage kMsgGifScreen{TMessageId::GifScreen, "Bildfläche %s"};
// "%s" is the image's place and size on the screen, "X, Y, W × H".
inline constexpr TMessage kMsgGifFrameOutside{TMessageId::GifFrameOutside,
                                              "Bild %s außerhalb der Bildfläche"};
inline constexpr TMessage kMsgGifExtensions{TMessageId::GifExtensions,
                                            "mehr als 16 MiB Erweiterungen vor dem ersten Bild"};
inline constexpr TMessage kMsgWebpInvalid{TMessageId::WebpInvalid, "WebP-Datei ist ungültig (%s)"};
inline constexpr TMessage kMsgWebpLibrary{TMessageId::WebpLibrary, "libwebp meldet „%s“"};
// The picture formats library's PNG writer; "%s" is libpng's own text.
inline constexpr TMessage kMsgPngWriteFailed{TMessageId::PngWriteFailed,
                                             "PNG-Datei kann nicht geschrieben werden (%s)"};

}  // namespace karvelin
