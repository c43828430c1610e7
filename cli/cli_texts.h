/*
 * Groups the TText pairs of karvelin-matrix by when they are shown: usage errors, failures and
 * notes for each picture, progress phases and the help page. kCoreTexts maps each TMessageId of
 * messages.h to its two texts. CoreTextsComplete and the static_assert after it turn any mismatch
 * between kCoreTexts and messages.h into a build error rather than a missing text at run time.
 * karvelin-bitmap's texts include this header and reuse TText and shared texts such as
 * kTxtOutputIsInput and kTxtStandardInput. Both texts of a pair receive the same arguments, so
 * they must hold the same number of slots.
 */
#pragma once

// Every text that karvelin-matrix itself shows, in German and in English. The language follows
// the user's locale (locale_text.h); the core's own German texts are translated there too.
// "%s" placeholders are filled in order by FormatText.

#include <iterator>

#include "messages.h"

namespace karvelin {

// Two pointers to string literals, German then English, so every constant is built at compile
// time. In kCoreTexts each Text needs both pointers; a Subject may be the null pair.
struct TText {
  const char* De;
  const char* En;
};

// --- Usage errors (exit status 2) -------------------------------------------------------------
inline constexpr TText kTxtNoPicture{"Kein Bild angegeben", "no picture given"};
// Points to --output-dir, which gives each picture its own file through OutputDirTarget.
inline constexpr TText kTxtOneOutputOnePicture{
    "-o nimmt nur ein Bild; für mehrere Bilder --output-dir verwenden",
    "-o takes only one picture; use --output-dir for several"};
// Both options say where the matrices go, so a command line may hold only one of them.
inline constexpr TText kTxtOutputExclusive{"-o und --output-dir schließen einander aus",
                                           "-o and --output-dir exclude each other"};
// For a value of -o that names no file.
inline constexpr TText kTxtOutputNeedsName{"-o braucht einen Dateinamen", "-o needs a file name"};
// For a value of --output-dir that names no folder.
inline constexpr TText kTxtOutputDirNeedsName{"--output-dir braucht ein Verzeichnis",
                                              "--output-dir needs a folder"};
// The bounds are ParseRange's. The slot is the text as given, such as "0" or "40000".
inline constexpr TText kTxtBadRange{"Ungültiger Bereich „%s“ für --range (erlaubt: 1 bis 32767)",
                                    "invalid range \"%s\" for --range (allowed: 1 to 32767)"};
// The bounds are ParseJobs', so "-j 0" and "-j 2000" are refused.
inline constexpr TText kTxtBadJobs{"Ungültige Anzahl „%s“ für --jobs (erlaubt: 1 bis 1024)",
                                   "invalid number \"%s\" for --jobs (allowed: 1 to 1024)"};
// The bounds are ParsePage's. Pages count from 1, so "0" is refused.
inline constexpr TText kTxtBadPage{"Ungültige Seite „%s“ für --page (erlaubt: 1 bis 65535)",
                                   "invalid page \"%s\" for --page (allowed: 1 to 65535)"};
// ParseSeparator's limit of 10 characters. The slot quotes the whole separator.
inline constexpr TText kTxtSeparatorTooLong{"Das Trennzeichen „%s“ ist länger als 10 Zeichen",
                                            "the separator \"%s\" is longer than 10 characters"};
// Separators are kept in Windows-1252 (TMatrixToolArguments::Options), so a character without a
// byte there, such as a CJK character, is refused.
inline constexpr TText kTxtSeparatorCharset{
    "Das Trennzeichen „%s“ enthält Zeichen außerhalb von Windows-1252",
    "the separator \"%s\" has characters outside Windows-1252"};
// ParseDecimalSeparator yields exactly one Windows-1252 char, so an empty value, two characters,
// or a character outside that set all end here.
inline constexpr TText kTxtBadDecimalSeparator{
    "Das Dezimaltrennzeichen „%s“ muss genau ein Zeichen aus Windows-1252 sein",
    "the decimal separator \"%s\" must be exactly one character of Windows-1252"};
// No auto here, because writing has no input from which to guess a form; kTxtBmpBadForm is the
// reading side's text.
inline constexpr TText kTxtBadForm{"Unbekannte Zahlenform „%s“ (erlaubt: winrgb, hex, normalized)",
                                   "unknown number form \"%s\" (allowed: winrgb, hex, normalized)"};
// The slot is the option as written.
inline constexpr TText kTxtUnknownOption{"Unbekannte Option: %s", "unknown option: %s"};
// Long options may be shortened while they stay unambiguous, so "--f" could be --form or
// --fraction. The second slot lists such candidates.
inline constexpr TText kTxtAmbiguousOption{"Mehrdeutige Option: %s (möglich: %s)",
                                           "ambiguous option: %s (possibilities: %s)"};
// For an option that needs a value but ends the command line, such as a final "-o". By the help, a
// value may begin with "-", so a following argument is used as the value.
inline constexpr TText kTxtMissingValue{"Option %s: Wert fehlt", "option %s: value missing"};
// For a value attached to a flag, such as "--quiet=yes".
inline constexpr TText kTxtNoValueAllowed{"Option %s nimmt keinen Wert",
                                          "option %s takes no value"};
// For an argument whose bytes do not decode in the locale's character encoding. The slot shows it
// in a printable form.
inline constexpr TText kTxtArgumentEncoding{
    "Das Argument „%s“ passt nicht zur Zeichenkodierung der Ländereinstellung",
    "the argument \"%s\" does not fit the locale's character encoding"};
// Takes two picture names and the file both would give. OutputDirTarget drops only the last
// extension, so "a/x.bmp" and "b/x.png" both give DIR/x.txt.
inline constexpr TText kTxtSameTarget{"Die Bilder „%s“ und „%s“ ergäben beide „%s“",
                                      "the pictures \"%s\" and \"%s\" would both give \"%s\""};
// Also used by karvelin-bitmap's CheckArguments, where the first slot is the -o file and the
// second the matrix, both passed through SafeName.
inline constexpr TText kTxtOutputIsInput{"Die Ausgabe „%s“ ist das Eingabebild „%s“",
                                         "the output \"%s\" is the input picture \"%s\""};
// For "-" given more than once among the pictures.
inline constexpr TText kTxtStdinTwice{"Die Standardeingabe kann nur einmal gelesen werden",
                                      "standard input can be read only once"};
// The values ParseLineEnd accepts.
inline constexpr TText kTxtBadLineEnd{"Unbekanntes Zeilenende „%s“ (erlaubt: crlf, lf)",
                                      "unknown line end \"%s\" (allowed: crlf, lf)"};
// The values ParseEncoding accepts.
inline constexpr TText kTxtBadEncoding{
    "Unbekannte Zeichenkodierung „%s“ (erlaubt: windows-1252, utf-8)",
    "unknown character encoding \"%s\" (allowed: windows-1252, utf-8)"};
// The five values ParseChannel accepts.
inline constexpr TText kTxtBadChannel{
    "Unbekannter Kanal „%s“ (erlaubt: red, green, blue, gray, alpha)",
    "unknown channel \"%s\" (allowed: red, green, blue, gray, alpha)"};
// ParseDepth's two values. karvelin-bitmap shows kTxtBmpBadDepth instead.
inline constexpr TText kTxtBadDepth{"Unbekannte Tiefe „%s“ (erlaubt: 8, 16)",
                                    "unknown depth \"%s\" (allowed: 8, 16)"};
// At depth 16 the matrix holds one channel's samples, so a channel must be chosen.
inline constexpr TText kTxtDepthNeedsChannel{
    "--depth=16 braucht --channel oder --channels",
    "--depth=16 needs --channel or --channels"};
// At depth 16 the values are whole samples from 0 to 65535, which no form, range or fraction
// reshapes.
inline constexpr TText kTxtDepthForm{
    "--depth=16 schreibt ganze Zahlen von 0 bis 65535; --form, --range und --fraction passen "
    "nicht dazu",
    "--depth=16 writes whole numbers from 0 to 65535; --form, --range and --fraction do not go "
    "with it"};
// --channel picks one channel and --channels writes red, green and blue, so they cannot be
// combined.
inline constexpr TText kTxtChannelExclusive{"--channel und --channels schließen einander aus",
                                            "--channel and --channels exclude each other"};
// Channel matrices are normalized onto 0 to --range, so asking for another form has no meaning for
// them.
inline constexpr TText kTxtChannelForm{
    "Kanäle werden normiert geschrieben; --form passt nicht dazu",
    "channels are written normalized; --form does not go with them"};
// --channels writes NAME.red.txt, NAME.green.txt and NAME.blue.txt, names that OutputDirTarget
// builds in DIR with a suffix such as ".red".
inline constexpr TText kTxtChannelsNeedDir{"--channels braucht --output-dir",
                                           "--channels needs --output-dir"};
// karvelin-matrix's counterpart of kTxtBmpTryHelp.
inline constexpr TText kTxtTryHelp{"Hilfe: karvelin-matrix --help",
                                   "Try 'karvelin-matrix --help' for more information."};

// --- Per picture (exit status 1) ----------------------------------------------------------------
inline constexpr TText kTxtStandardOutput{"die Standardausgabe", "standard output"};
// Shown in place of a file name for "-", as in karvelin-bitmap's display name.
inline constexpr TText kTxtStandardInput{"die Standardeingabe", "standard input"};
// By the help, .ico files go by their extension as in the window but hold no pixels to convert.
// The slot gives a detail in parentheses.
inline constexpr TText kTxtIconHasNoPixels{"ist ein Symbol und hat keine Pixel zum Umwandeln (%s)",
                                           "is an icon and has no pixels to convert (%s)"};
// The same as kTxtIconHasNoPixels, for .wmf and .emf files.
inline constexpr TText kTxtMetafileHasNoPixels{
    "ist eine Metadatei und hat keine Pixel zum Umwandeln (%s)",
    "is a metafile and has no pixels to convert (%s)"};
// The slot says why the file is not taken as a BMP.
inline constexpr TText kTxtNotBmp{"ist keine BMP-Datei (%s)", "is not a BMP file (%s)"};
// No slot: the content matches none of the three kinds.
inline constexpr TText kTxtUnknownContent{"ist weder BMP-Datei noch Symbol noch Metadatei",
                                          "is neither a BMP file nor an icon nor a metafile"};
// A note, so -q suppresses it. The slot is the number of pictures written one after another to one
// output.
inline constexpr TText kTxtConcatenated{
    "Hinweis: die Matrizen der %s Bilder folgen ohne Grenze aufeinander; --output-dir schreibt "
    "eine Datei je Bild",
    "note: the matrices of the %s pictures follow each other with no boundary; --output-dir "
    "writes a file for each"};
// Ends a run with failures. The first slot is the number that failed and the second the total, as
// in: 2 of 5 pictures failed.
inline constexpr TText kTxtSummary{"%s von %s Bildern fehlgeschlagen", "%s of %s pictures failed"};
// The first slot is the file. The second is one of the four kTxtReason texts below, the cases the
// help lists where a file cannot be replaced.
inline constexpr TText kTxtInPlace{"Datei %s wird an Ort und Stelle überschrieben (%s)",
                                   "file %s is overwritten in place (%s)"};
// Describes the result when a write in place fails partway.
inline constexpr TText kTxtOldFileDamaged{
    "die alte Datei ist teilweise überschrieben und damit beschädigt",
    "the old file has been overwritten in part and is damaged"};
// One of the four reasons for kTxtInPlace's second slot.
inline constexpr TText kTxtReasonFolder{"Verzeichnis ohne Schreibrecht",
                                        "folder without write permission"};
inline constexpr TText kTxtReasonLinks{"mehrere harte Verweise", "several hard links"};
inline constexpr TText kTxtReasonMount{"eingehängte Datei", "mounted file"};
inline constexpr TText kTxtReasonOwner{"fremder Besitzer", "another owner"};
// A terminating signal during a write in place: the write is finished first, unless a second
// signal comes.
inline constexpr TText kTxtInPlaceFinishing{
    "Datei %s wird noch fertig geschrieben; ein zweites Strg+C bricht sofort ab und beschädigt sie",
    "file %s is being finished first; a second Ctrl+C stops at once and damages it"};
// The outcome when the write in place finishes after the first signal.
inline constexpr TText kTxtInPlaceFinished{"Datei %s ist vor dem Abbruch vollständig geschrieben",
                                           "file %s was written completely before stopping"};
// The outcome when a second signal stops the write in place.
inline constexpr TText kTxtInPlaceAbandoned{
    "Datei %s: Schreiben abgebrochen, die alte Datei ist teilweise überschrieben und damit "
    "beschädigt",
    "file %s: writing stopped, the old file has been overwritten in part and is damaged"};

// --- Progress -----------------------------------------------------------------------------------
inline constexpr TText kTxtPhaseGray{"Umwandlung in Graustufen", "converting to grey"};
// The label of the matrix stage in the progress display.
inline constexpr TText kTxtPhaseMatrix{"Umwandlung in Matrix", "converting to matrix"};

// --- The core's messages (messages.h), by their identity ---------------------------------------
// The German is the window's text, where the tool does not say more; Subject is the form for a
// line that names the message's file in front already ("bild.bmp: Datei kann nicht geöffnet
// werden"), none where the message names no file or another one (an output).
struct TCoreText {
  // Must equal the entry's index in kCoreTexts, which CoreTextsComplete checks.
  TMessageId Id;
  // The full text. Both languages are required, and a "%s" takes the message's argument.
  TText Text;
  // The null pair means there is no short form. CannotCreate, WriteFailed and CannotReplace name
  // an output rather than the file in front, so their full text is used.
  TText Subject = {nullptr, nullptr};
  // Set for CannotOpen, FileTooLarge, CannotCreate, WriteFailed and CannotReplace, whose slot is a
  // file name.
  bool NamesFile = false;  // the argument is a file name, printed with SafeName
};
// Entries follow TMessageId from 0 upward. A Subject gives the short form for a line that names
// the file in front; karvelin-bitmap's Work joins such a form and a system reason after the
// matrix's name, as in "<matrix>: cannot open file: <reason>". The Netpbm and GIF entries without
// a verb, such as NetpbmWidth or GifNoPalette, read as details; NetpbmField passes its argument
// through unchanged in both languages. The library messages quote the library's own English text
// inside the translated frame.
inline constexpr TCoreText kCoreTexts[] = {
    {TMessageId::NotABitmap,
     {"Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält",
      "a picture can only be changed if it holds a bitmap"}},
    {TMessageId::LineInsertFailed,
     {"Fehler bei Einfügen von RichEdit-Zeile", "error inserting a RichEdit line"}},
    {TMessageId::BitmapInvalid, {"Bitmap ist ungültig", "invalid bitmap"}},
    {TMessageId::IconInvalid, {"Ungültiges Symbol", "invalid icon"}},
    {TMessageId::MetafileInvalid, {"Metadatei ist ungültig", "invalid metafile"}},
    {TMessageId::StreamRead,
     {"Stream-Read-Fehler (die Datei endet zu früh)",
      "stream read error (the file ends too early)"}},
    {TMessageId::UnknownExtension,
     {"Unbekannte Bilddateierweiterung (.%s)", "unknown picture file extension (.%s)"}},
    {TMessageId::CannotOpen,
     {"Datei %s kann nicht geöffnet werden", "cannot open file %s"},
     {"Datei kann nicht geöffnet werden", "cannot open file"},
     true},
    {TMessageId::BitmapTooLarge, {"Bitmap ist zu groß (%s Pixel)", "bitmap too large (%s pixels)"}},
    {TMessageId::FileTooLarge,
     {"Datei %s ist zu groß", "file %s is too large"},
     {"Datei ist zu groß", "file is too large"},
     true},
    {TMessageId::OutOfMemory, {"Zu wenig Arbeitsspeicher", "out of memory"}},
    {TMessageId::CannotCreate,
     {"Datei %s kann nicht erstellt werden", "cannot create file %s"},
     {nullptr, nullptr},
     true},
    {TMessageId::WriteFailed,
     {"Fehler beim Schreiben in %s", "error writing to %s"},
     {nullptr, nullptr},
     true},
    {TMessageId::CannotReplace,
     {"Datei %s kann nicht ersetzt werden", "cannot replace file %s"},
     {nullptr, nullptr},
     true},
    // The libraries speak English only: their text is quoted as theirs.
    {TMessageId::PngInvalid,
     {"PNG-Datei ist ungültig (libpng meldet „%s“)", "invalid PNG file (libpng: \"%s\")"}},
    {TMessageId::JpegInvalid,
     {"JPEG-Datei ist ungültig (libjpeg meldet „%s“)", "invalid JPEG file (libjpeg: \"%s\")"}},
    {TMessageId::TiffInvalid, {"TIFF-Datei ist ungültig (%s)", "invalid TIFF file (%s)"}},
    {TMessageId::TiffUnsupported,
     {"TIFF-Datei dieser Art wird nicht gelesen (%s)", "TIFF file of a kind not read (%s)"}},
    {TMessageId::PageCount,
     {"Die Datei hat nur %s Seiten (--page)", "the file has only %s pages (--page)"}},
    {TMessageId::SinglePage,
     {"Das Bild hat nur eine Seite (--page)", "the picture has only one page (--page)"}},
    {TMessageId::NetpbmInvalid, {"Netpbm-Datei ist ungültig (%s)", "invalid Netpbm file (%s)"}},
    {TMessageId::NetpbmMagic, {"Kennung", "magic number"}},
    {TMessageId::NetpbmHeaderEnd, {"Ende des Kopfes", "end of header"}},
    {TMessageId::NetpbmWidth, {"Breite %s", "width %s"}},
    {TMessageId::NetpbmHeight, {"Höhe %s", "height %s"}},
    {TMessageId::NetpbmMaxval, {"Höchstwert %s", "maxval %s"}},
    {TMessageId::NetpbmSample, {"Abtastwert %s", "sample %s"}},
    {TMessageId::NetpbmField, {"%s", "%s"}},
    {TMessageId::GifInvalid, {"GIF-Datei ist ungültig (%s)", "invalid GIF file (%s)"}},
    {TMessageId::GifLibrary, {"giflib meldet „%s“", "giflib: \"%s\""}},
    {TMessageId::GifNoImage, {"kein Bild", "no image"}},
    {TMessageId::GifNoPalette, {"keine Farbtabelle", "no colour table"}},
    {TMessageId::GifScreen, {"Bildfläche %s", "logical screen %s"}},
    {TMessageId::GifFrameOutside,
     {"Bild %s außerhalb der Bildfläche", "image %s outside the logical screen"}},
    {TMessageId::GifExtensions,
     {"mehr als 16 MiB Erweiterungen vor dem ersten Bild",
      "more than 16 MiB of extensions before the first image"}},
    {TMessageId::WebpInvalid, {"WebP-Datei ist ungültig (%s)", "invalid WebP file (%s)"}},
    {TMessageId::WebpLibrary, {"libwebp meldet „%s“", "libwebp: \"%s\""}},
    {TMessageId::PngWriteFailed,
     {"PNG-Datei kann nicht geschrieben werden (libpng meldet „%s“)",
      "cannot write the PNG file (libpng: \"%s\")"}},
};

// Every message has its entry, at the place of its identity: a new message cannot go without.
constexpr bool CoreTextsComplete() {
  // The table size must equal TMessageId::Count, so a new identity without its entry, or an extra
  // entry, fails the build.
  if (std::size(kCoreTexts) != static_cast<std::size_t>(TMessageId::Count)) return false;
  for (std::size_t i = 0; i < std::size(kCoreTexts); ++i) {
    // The index check catches entries out of order, such as two swapped lines.
    if (static_cast<std::size_t>(kCoreTexts[i].Id) != i) return false;
    // Only Text is checked, because a Subject may stay the null pair.
    if (kCoreTexts[i].Text.De == nullptr || kCoreTexts[i].Text.En == nullptr) return false;
  }
  return true;
}
// Evaluated at compile time; a false result stops compilation with this text.
static_assert(CoreTextsComplete(), "kCoreTexts holds every message of messages.h, in order");

// --- Help -------------------------------------------------------------------------------------
// Laid out for help2man: a usage line, a description, "Options:", further sections.
inline constexpr TText kTxtHelp{
    "Aufruf: karvelin-matrix [OPTION]... BILD...\n"
    "Wandelt Bilder (BMP, PNG, JPEG, TIFF, GIF, WebP, Netpbm) in eine Textmatrix aus Zahlen\n"
    "um, in der Vorgabe Byte für Byte wie die mit „Textdatei speichern“ gesicherte Datei des\n"
    "Fensters: eine Zeile je Pixelzeile, jeder Wert gefolgt vom Trennzeichen, jede Zeile mit\n"
    "CR LF beendet, Zeichensatz Windows-1252.\n"
    "Ein BILD „-“ liest die Standardeingabe; ihre Art ergibt sich aus den ersten Bytes.\n"
    "\n"
    "Optionen:\n"
    "      --form=FORM            Zahlenform: winrgb (Win RGB), hex (HTML Hexadezimal)\n"
    "                             oder normalized (normiert, Vorgabe)\n"
    "      --range=N              normiert auf 0 bis N, N von 1 bis 32767 (Vorgabe: 255)\n"
    "      --fraction             Dezimalbrüche statt gerundeter Werte\n"
    "      --gray                 vorher in Graustufen umwandeln\n"
    "      --separator=TEXT       Trennzeichen, bis zu 10 Zeichen, auch leer\n"
    "                             (Vorgabe: ein Tabulator)\n"
    "      --decimal-separator=Z  Dezimaltrennzeichen der Brüche\n"
    "                             (Vorgabe: aus den Ländereinstellungen)\n"
    "      --channel=KANAL        nur ein Kanal: red, green, blue, gray (die Graustufe\n"
    "                             von --gray) oder alpha, seine Stufe 0 bis 255 normiert\n"
    "                             auf 0 bis --range, gerundet oder mit --fraction\n"
    "      --channels             mit --output-dir: NAME.red.txt, NAME.green.txt und\n"
    "                             NAME.blue.txt in einem Durchgang\n"
    "      --depth=TIEFE          8 (Vorgabe) oder 16: mit --channel oder --channels\n"
    "                             die 16-Bit-Werte des Bildes, ganze Zahlen 0 bis 65535\n"
    "      --no-trailing-separator  kein Trennzeichen nach dem letzten Wert einer Zeile\n"
    "      --line-end=ENDE        Zeilenende crlf (Vorgabe) oder lf\n"
    "      --encoding=KODIERUNG   Zeichensatz windows-1252 (Vorgabe) oder utf-8\n"
    "                             (ohne Byte-Order-Mark)\n"
    "      --portable             die Matrix für numpy, Octave, MATLAB, R und\n"
    "                             Tabellenkalkulationen: --no-trailing-separator\n"
    "                             --line-end=lf --decimal-separator=. --encoding=utf-8\n"
    "      --page=N               die Seite N eines TIFF-Bildes mit mehreren Seiten, ab 1\n"
    "                             (Vorgabe: 1)\n"
    "  -o, --output=DATEI         ein Bild: in DATEI schreiben statt auf die\n"
    "                             Standardausgabe; „-“ ist die Standardausgabe,\n"
    "                             auf der mehrere Bilder ohne Grenze aufeinander folgen\n"
    "      --output-dir=VERZ      mehrere Bilder: je VERZ/NAME.txt, NAME der Dateiname\n"
    "                             des Bildes ohne seine letzte Endung\n"
    "  -j, --jobs=N               Bilder und Zeilen in N Threads umwandeln (Vorgabe:\n"
    "                             so viele, wie Prozessorkerne verfügbar sind; 2 für\n"
    "                             alle Formen außer Brüchen in eine Datei oder Pipe)\n"
    "  -q, --quiet                keine Fortschrittsanzeige und keine Hinweise\n"
    "  -h, --help                 diese Hilfe anzeigen und beenden\n"
    "      --version              Versionsnummer anzeigen und beenden\n"
    "\n"
    "Wird eine Option mehrmals angegeben, gilt die letzte; die Optionen, für die\n"
    "--portable steht, gelten neben ihm in jeder Reihenfolge. Ein Wert darf mit „-“\n"
    "beginnen (--separator -); „--“ beendet die Optionen. Eine lange Option darf\n"
    "abgekürzt werden, solange sie eindeutig bleibt (--rang=3).\n"
    "\n"
    "Ausgabedateien:\n"
    "  Eine Datei wird erst ersetzt, wenn die Matrix vollständig geschrieben ist; bei\n"
    "  einem Fehler bleibt sie unverändert. Eine Datei, die der Benutzer nicht schreiben\n"
    "  darf, wird nicht ersetzt. Ein symbolischer Verweis wird verfolgt, auch einer auf\n"
    "  eine noch fehlende Datei; ein Kreis von Verweisen ist ein Fehler. Besitzer und\n"
    "  Zugriffsrechte bleiben erhalten. Wo kein Ersetzen möglich ist (Verzeichnis ohne\n"
    "  Schreibrecht, Datei mit mehreren harten Verweisen, eingehängte Datei, fremder\n"
    "  Besitzer), wird die fertige Matrix an Ort und Stelle in die Datei geschrieben;\n"
    "  nur ein Fehler in diesem letzten Schritt kann sie dann unvollständig lassen.\n"
    "  Geräte, Pipes und /dev/stdout werden über ihren Deskriptor beschrieben.\n"
    "\n"
    "Bildformate:\n"
    "  BMP-, Symbol- und Metadateien gehen nach ihrer Endung (.bmp, .ico, .wmf, .emf), wie\n"
    "  im Fenster; PNG, JPEG, TIFF, GIF, WebP und Netpbm (PBM, PGM, PPM, PAM, als Text und\n"
    "  binär) nach ihren ersten Bytes, gleich wie sie heißen, ebenso die Standardeingabe.\n"
    "  Ihre Farben werden 24-Bit-Farben: ein Wert v mit dem Höchstwert M (bei PNG und TIFF\n"
    "  2^Tiefe - 1) wird zu v × 255 / M, gerundet, Hälften zur geraden Zahl (16 Bit:\n"
    "  v / 257 gerundet); Grau g wird zu (g, g, g); Alpha und Transparenz bleiben\n"
    "  unbeachtet, es gilt die gespeicherte Farbe (vormultipliziertes Alpha einer\n"
    "  TIFF-Datei wird wie bei Pillow herausgerechnet); YCbCr und CMYK von JPEG so, wie\n"
    "  libjpeg und Pillow sie umrechnen. TIFF: 1, 2, 4, 8 und 16 Bit je Wert, Grau, RGB,\n"
    "  Palette und 8-Bit-CMYK, mit Alpha, in Streifen oder Kacheln, in jeder Kompression,\n"
    "  die libtiff liest (JPEG darunter); Gleitkomma, 32 Bit und andere Farbräume werden\n"
    "  abgewiesen. Von einer GIF-Datei zählt das erste Bild, auf ihrer ganzen Bildfläche:\n"
    "  außerhalb des Bildes steht Index 0 oder der transparente Index; ein Index hinter dem\n"
    "  Ende der Farbtabelle ist die Graustufe (i, i, i). Von einer animierten WebP-Datei\n"
    "  zählt das erste Einzelbild. Das sind die Pixel von Pillows\n"
    "  Image.open(f).convert(\"RGB\"), außer wo Pillow Genauigkeit verliert: es behält von\n"
    "  16-Bit-Werten in PNG- und TIFF-Dateien allein das obere Byte und kappt 16-Bit-Grau\n"
    "  bei 255.\n"
    "\n"
    "16-Bit-Werte und Alpha:\n"
    "  --depth=16 schreibt die Werte des Bildes in 16 Bit, wie die Datei sie hält: 16-Bit-\n"
    "  Werte (PNG und TIFF mit 16 Bit, PGM, PPM und PAM mit Höchstwert 65535)\n"
    "  unverändert, ein Wert v mit dem Höchstwert M als v × 65535 / M, gerundet, Hälften\n"
    "  zur geraden Zahl, also 8-Bit-Werte als v × 257; Palette und Grau wie oben (die\n"
    "  Farbtabelle einer TIFF-Datei mit ihren 16-Bit-Einträgen), JPEG, GIF, WebP und BMP\n"
    "  als ihre 8-Bit-Farben × 257. gray ist bei 8-Bit-Bildern die 8-Bit-Graustufe × 257,\n"
    "  sonst (77 R + 151 G + 28 B) / 256 der 16-Bit-Werte, abgerundet. alpha ist der\n"
    "  Alphakanal der Datei oder ihre Transparenz (tRNS von PNG, der transparente Index\n"
    "  von GIF: 0); ohne Alpha ist jedes Pixel deckend (65535, bei --depth=8 die Stufe\n"
    "  255). --form, --range und --fraction passen nicht zu --depth=16; diese Matrizen\n"
    "  entstehen in einem Thread.\n"
    "\n"
    "Speicher:\n"
    "  BMP-Dateien (unkomprimiert und lauflängenkodiert), Netpbm-Dateien (binär und als\n"
    "  Text), Baseline-JPEG- und PNG-Dateien ohne Zeilensprung, auch auf der\n"
    "  Standardeingabe, wenn sie eine Datei ist, werden Zeile für Zeile gelesen, während\n"
    "  die Zeilen umgewandelt werden: jede Größe geht, und der Speicher bleibt bei etwa\n"
    "  N × 2 MiB (N Threads) und einigen Zeilen je Thread, gleich wie hoch das Bild ist;\n"
    "  TIFF-Dateien ebenso, ein Streifen oder eine Reihe Kacheln nach der anderen, jede\n"
    "  höchstens 2^28 Pixel und 1 GiB groß. Alle anderen Bilder (progressive JPEG, GIF und\n"
    "  WebP darunter) werden ganz gelesen; über 2^28 Pixel oder 1 GiB werden sie\n"
    "  abgewiesen, bevor Speicher für sie belegt wird.\n"
    "\n"
    "Exit-Status:\n"
    "  0  alle Bilder umgewandelt\n"
    "  1  mindestens ein Bild fehlgeschlagen\n"
    "  2  falscher Aufruf\n"
    "Eine geschlossene Pipe beendet das Programm ohne Meldung durch das Signal SIGPIPE.\n"
    "\n"
    "Beispiele:\n"
    "  $ karvelin-matrix --form=winrgb --portable bild.bmp > m.txt\n"
    "  $ python3 -c 'import numpy; print(numpy.loadtxt(\"m.txt\", delimiter=\"\\t\"))'\n"
    "  $ octave --eval 'disp(size(dlmread(\"m.txt\", \"\\t\")))'\n"
    "  $ mkdir -p aus && karvelin-matrix --channels --output-dir=aus bild.bmp\n"
    "  $ karvelin-bitmap -o zurück.bmp m.txt\n"
    "  $ karvelin-matrix --depth=16 --channel=gray --portable -o g.txt bild16.png\n"
    "\n"
    "  Mit --portable entsteht die Matrix, die numpy, Octave, MATLAB, R und\n"
    "  Tabellenkalkulationen lesen, wie sie ist: ohne liest Octave das Trennzeichen am\n"
    "  Zeilenende als eine weitere Spalte aus Nullen, und numpy weist die Datei ab.\n"
    "  Die Hexadezimalform braucht in numpy comments=None, denn numpy liest „#“ als\n"
    "  Kommentar. karvelin-bitmap macht aus einer solchen Matrix wieder ein Bild.\n",
    "Usage: karvelin-matrix [OPTION]... PICTURE...\n"
    "Converts pictures (BMP, PNG, JPEG, TIFF, GIF, WebP, Netpbm) into a text matrix of\n"
    "numbers, by default byte for byte the file that the window's \"Textdatei speichern\"\n"
    "saves: one line per pixel row, every value followed by the separator, every line\n"
    "ended by CR LF, character set Windows-1252.\n"
    "A PICTURE \"-\" reads standard input; its kind is taken from its first bytes.\n"
    "\n"
    "Options:\n"
    "      --form=FORM            number form: winrgb (Win RGB), hex (HTML hexadecimal)\n"
    "                             or normalized (the default)\n"
    "      --range=N              normalized onto 0 to N, N from 1 to 32767 (default: 255)\n"
    "      --fraction             decimal fractions instead of rounded values\n"
    "      --gray                 turn the picture into grey levels first\n"
    "      --separator=TEXT       separator, up to 10 characters, may be empty\n"
    "                             (default: one tab)\n"
    "      --decimal-separator=C  decimal separator of fractions\n"
    "                             (default: from the regional settings)\n"
    "      --channel=CHANNEL      one channel only: red, green, blue, gray (the grey\n"
    "                             level of --gray) or alpha, its level 0 to 255\n"
    "                             normalized onto 0 to --range, rounded or with --fraction\n"
    "      --channels             with --output-dir: NAME.red.txt, NAME.green.txt and\n"
    "                             NAME.blue.txt in one pass\n"
    "      --depth=DEPTH          8 (the default) or 16: with --channel or --channels,\n"
    "                             the picture's 16-bit samples, whole numbers 0 to 65535\n"
    "      --no-trailing-separator  no separator after the last value of a line\n"
    "      --line-end=END         line end crlf (the default) or lf\n"
    "      --encoding=ENCODING    character set windows-1252 (the default) or utf-8\n"
    "                             (without a byte-order mark)\n"
    "      --portable             the matrix for numpy, Octave, MATLAB, R and\n"
    "                             spreadsheets: --no-trailing-separator --line-end=lf\n"
    "                             --decimal-separator=. --encoding=utf-8\n"
    "      --page=N               page N of a multi-page TIFF picture, from 1\n"
    "                             (default: 1)\n"
    "  -o, --output=FILE          one picture: write FILE instead of standard output;\n"
    "                             \"-\" is standard output, where several pictures\n"
    "                             follow each other with no boundary\n"
    "      --output-dir=DIR       several pictures: DIR/NAME.txt each, NAME the picture's\n"
    "                             file name without its last extension\n"
    "  -j, --jobs=N               convert pictures and rows on N threads (default:\n"
    "                             as many as there are processor cores available; 2 for\n"
    "                             every form but fractions into a file or a pipe)\n"
    "  -q, --quiet                no progress display and no notes\n"
    "  -h, --help                 display this help and exit\n"
    "      --version              output version information and exit\n"
    "\n"
    "When an option is given more than once, the last one counts; the options that\n"
    "--portable stands for count beside it in any order. A value may begin with \"-\"\n"
    "(--separator -); \"--\" ends the options. A long option may be abbreviated as long\n"
    "as it stays unambiguous (--rang=3).\n"
    "\n"
    "Output files:\n"
    "  A file is replaced only once the matrix is written completely; on a failure it stays\n"
    "  as it was. A file that the user may not write is not replaced. A symbolic link is\n"
    "  followed, also one to a file that does not exist yet; a loop of links is an error.\n"
    "  Owner and permissions are kept. Where a file cannot be replaced (a folder without\n"
    "  write permission, a file with several hard links, a mounted file, another owner),\n"
    "  the finished matrix is written into the file in place; only a failure in that last\n"
    "  step can then leave it incomplete. Devices, pipes and /dev/stdout are written\n"
    "  through their descriptor.\n"
    "\n"
    "Picture formats:\n"
    "  BMP, icon and metafile files go by their extension (.bmp, .ico, .wmf, .emf), as in\n"
    "  the window; PNG, JPEG, TIFF, GIF, WebP and Netpbm (PBM, PGM, PPM, PAM, plain and\n"
    "  raw) by their first bytes, whatever their name, and so does standard input. Their\n"
    "  colours become 24-bit colours: a sample v of maxval M (in PNG and TIFF 2^depth - 1)\n"
    "  becomes v x 255 / M, rounded, halves to even (16 bits: v / 257 rounded); grey g\n"
    "  becomes (g, g, g); alpha and transparency are ignored, the stored colour counts (a\n"
    "  TIFF's premultiplied alpha is divided out as Pillow does); JPEG's YCbCr and CMYK as\n"
    "  libjpeg and Pillow convert them. TIFF: 1, 2, 4, 8 and 16 bits per sample, grey,\n"
    "  RGB, palette and 8-bit CMYK, with alpha, in strips or tiles, in every compression\n"
    "  that libtiff reads (JPEG among them); floating point, 32 bits and other colour\n"
    "  spaces are refused. Of a GIF file the first image counts, on the file's whole\n"
    "  logical screen: outside the image is index 0 or the transparent index; an index\n"
    "  past the end of the palette is the grey level (i, i, i). Of an animated WebP file\n"
    "  the first frame counts. These are the pixels of Pillow's\n"
    "  Image.open(f).convert(\"RGB\"), except where Pillow loses precision: it keeps only\n"
    "  the high byte of 16-bit PNG and TIFF samples and clips 16-bit grey at 255.\n"
    "\n"
    "16-bit samples and alpha:\n"
    "  --depth=16 writes the picture's samples at 16 bits, as the file holds them: 16-bit\n"
    "  samples (PNG and TIFF of 16 bits, PGM, PPM and PAM of maxval 65535) unchanged, a\n"
    "  sample v of maxval M as v x 65535 / M, rounded, halves to even, so 8-bit samples\n"
    "  as v x 257; palette and grey as above (a TIFF's colour map with its 16-bit\n"
    "  entries), JPEG, GIF, WebP and BMP as their 8-bit colours x 257. gray is, for an\n"
    "  8-bit picture, its 8-bit grey level x 257, otherwise (77 R + 151 G + 28 B) / 256\n"
    "  of the 16-bit samples, rounded down. alpha is the file's alpha channel or its\n"
    "  transparency (PNG's tRNS, a GIF's transparent index: 0); without alpha every\n"
    "  pixel is opaque (65535, or the level 255 at --depth=8). --form, --range and\n"
    "  --fraction do not go with --depth=16; these matrices are made on one thread.\n"
    "\n"
    "Memory:\n"
    "  BMP (uncompressed and run-length coded), Netpbm (raw and plain), non-interlaced\n"
    "  PNG and baseline JPEG files, also on standard input when it is a file, are read\n"
    "  row by row as the rows are formatted: any size converts, in about N x 2 MiB\n"
    "  (N threads) and a few rows per thread, however tall the picture; so are TIFF\n"
    "  files, one strip or one row of tiles after the other, each at most 2^28 pixels and\n"
    "  1 GiB. Every other picture (progressive JPEG, GIF and WebP among them) is read\n"
    "  whole; beyond 2^28 pixels or 1 GiB it is refused before memory is taken for it.\n"
    "\n"
    "Exit status:\n"
    "  0  every picture converted\n"
    "  1  at least one picture failed\n"
    "  2  wrong usage\n"
    "A closed pipe ends the program without a message, by the signal SIGPIPE.\n"
    "\n"
    "Examples:\n"
    "  $ karvelin-matrix --form=winrgb --portable pic.bmp > m.txt\n"
    "  $ python3 -c 'import numpy; print(numpy.loadtxt(\"m.txt\", delimiter=\"\\t\"))'\n"
    "  $ octave --eval 'disp(size(dlmread(\"m.txt\", \"\\t\")))'\n"
    "  $ mkdir -p out && karvelin-matrix --channels --output-dir=out pic.bmp\n"
    "  $ karvelin-bitmap -o back.bmp m.txt\n"
    "  $ karvelin-matrix --depth=16 --channel=gray --portable -o g.txt pic16.png\n"
    "\n"
    "  With --portable, the matrix is what numpy, Octave, MATLAB, R and spreadsheets\n"
    "  read as it stands: without it, Octave reads the separator at the end of a line\n"
    "  as one more column of zeros, and numpy refuses the file. The hexadecimal form\n"
    "  needs comments=None in numpy, as numpy reads \"#\" as a comment. karvelin-bitmap\n"
    "  turns such a matrix back into a picture.\n"};

}  // namespace karvelin
