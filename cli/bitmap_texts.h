/*
 * The TText pairs of karvelin-bitmap, grouped by what ends the run: usage errors that give exit
 * status 2, faults of the matrix or its file that give status 1, a progress label and the help
 * page. Both texts of one constant receive the same arguments, so the German and the English must
 * hold the same number of "%s" slots. Texts about the matrix often leave the file out, because
 * Work's Say puts the matrix's display name in front of the message line; kTxtBmpPicture and
 * kTxtBmpEmpty therefore begin with the verb.
 */
#pragma once

// Every text that karvelin-bitmap shows beyond those it shares with karvelin-matrix
// (cli_texts.h), in German and in English.

#include "cli_texts.h"

namespace karvelin {

// --- Usage errors (exit status 2) -------------------------------------------------------------
inline constexpr TText kTxtBmpOneMatrix{"Genau eine Matrix angeben (eine Datei oder „-“)",
                                        "give exactly one matrix (a file or \"-\")"};
// Lists auto as well, because the reading side may guess the form from the first value: hex when
// it begins with "#", winrgb otherwise. karvelin-matrix's kTxtBadForm leaves auto out. The slot is
// the rejected text, so --form=rgb gives: unknown number form "rgb".
inline constexpr TText kTxtBmpBadForm{
    "Unbekannte Zahlenform „%s“ (erlaubt: auto, winrgb, hex, normalized)",
    "unknown number form \"%s\" (allowed: auto, winrgb, hex, normalized)"};
// Worded like cli_texts.h's kTxtBadDepth but kept as this tool's own constant; only 8 and 16 pass,
// as ParseDepth in arguments.h declares.
inline constexpr TText kTxtBmpBadDepth{"Unbekannte Tiefe „%s“ (erlaubt: 8, 16)",
                                       "unknown depth \"%s\" (allowed: 8, 16)"};
// No slot: it refuses the combination as a whole, since at depth 16 every value is already a plain
// sample from 0 to 65535.
inline constexpr TText kTxtBmpDepthForm{
    "--form und --range gelten nicht mit --depth=16: die Werte sind ganze Zahlen von 0 bis 65535",
    "--form and --range do not apply with --depth=16: its values are whole numbers 0 to 65535"};
// Raised by CheckArguments when the depth is 16 and -o names a file, not "-", that fails
// EndsInPng. The test folds capitals, so "back.PNG" passes and "back.bmp" does not.
inline constexpr TText kTxtBmpDepthPng{
    "Mit --depth=16 entsteht eine PNG-Datei: der Name von -o muss auf „.png“ enden",
    "--depth=16 writes a PNG file: the name given to -o must end in \".png\""};
// Raised by CheckArguments when kWritesPng is false, before any matrix is read, and also by
// WritePng16 in the same kind of build.
inline constexpr TText kTxtBmpDepthUnavailable{
    "--depth=16 ist in diesem karvelin-bitmap nicht verfügbar (ohne libpng gebaut)",
    "--depth=16 is not available in this karvelin-bitmap (built without libpng)"};
// Raised only for the normalized form with an explicit --separator that contains the decimal
// separator. With separator "," and decimal ',' the row "0,5,1" could not be split. The slot is
// that character, converted from Windows-1252 to UTF-8.
inline constexpr TText kTxtBmpSeparatorHasDecimal{
    "Das Trennzeichen enthält das Dezimaltrennzeichen „%s“; --decimal-separator angeben",
    "the separator contains the decimal separator \"%s\"; give --decimal-separator"};
// Raised when the picture would go to standard output (no -o, or -o -) and that descriptor is a
// terminal, for BMP and PNG alike.
inline constexpr TText kTxtBmpTerminal{
    "Ein Bitmap wird nicht auf ein Terminal geschrieben; -o DATEI angeben",
    "a bitmap is not written to a terminal; give -o FILE"};
// kBitmapTool carries this line, so the frame points to this tool's --help and not to
// karvelin-matrix's.
inline constexpr TText kTxtBmpTryHelp{"Hilfe: karvelin-bitmap --help",
                                      "Try 'karvelin-bitmap --help' for more information."};

// --- The matrix (exit status 1) ------------------------------------------------------------------
inline constexpr TText kTxtBmpAt{"Zeile %s, Spalte %s: %s", "row %s, column %s: %s"};
// Places a matrix fault. The first two slots are the row and column numbers, as text. The third is
// one of the texts below, giving for example: row 3, column 7: empty value.
inline constexpr TText kTxtBmpUnknownValue{"unbekannter Wert „%s“", "unknown value \"%s\""};
// The second slot is the largest value allowed, so one text serves every range, for example: value
// "300" outside 0 to 255.
inline constexpr TText kTxtBmpOutOfRange{"Wert „%s“ außerhalb von 0 bis %s",
                                         "value \"%s\" outside 0 to %s"};
// Kept apart from kTxtBmpOutOfRange so that the sign is named as the cause. The second slot is
// again the upper bound.
inline constexpr TText kTxtBmpNegative{"Wert „%s“ ist negativ (erlaubt: 0 bis %s)",
                                       "value \"%s\" is negative (allowed: 0 to %s)"};
// For a value with a fractional part where only whole numbers count, such as "12.5" at --depth=16.
// The second slot is the upper bound.
inline constexpr TText kTxtBmpFraction{"Wert „%s“ ist keine ganze Zahl (erlaubt: 0 bis %s)",
                                       "value \"%s\" is not a whole number (allowed: 0 to %s)"};
// The slot is the value's text. Unlike the three texts above, it names no range.
inline constexpr TText kTxtBmpNotANumber{"„%s“ ist keine Zahl", "\"%s\" is not a number"};
// No slot, since there is no text to quote.
inline constexpr TText kTxtBmpEmptyValue{"leerer Wert", "empty value"};
// The help's --encoding offers only windows-1252 and utf-8, so this text names the way out.
inline constexpr TText kTxtBmpUtf16{
    "UTF-16 wird nicht gelesen; die Matrix in UTF-8 oder Windows-1252 umwandeln",
    "UTF-16 is not supported; convert the matrix to UTF-8 or Windows-1252"};
// The slot names the kind of picture. The text begins with its verb because the message line's
// prefix already names the file.
inline constexpr TText kTxtBmpPicture{"ist ein Bild (%s), keine Matrix",
                                      "is a picture (%s), not a matrix"};
// The first slot is this row's count and the second is row 1's, because the first row fixes the
// width. For example: the row has 4 values, row 1 has 5.
inline constexpr TText kTxtBmpRowLength{"die Zeile hat %s Werte, Zeile 1 hat %s",
                                        "the row has %s values, row 1 has %s"};
// Carries only row 1's count, unlike kTxtBmpRowLength, which gives both counts.
inline constexpr TText kTxtBmpRowTooLong{"die Zeile hat mehr Werte als Zeile 1 (%s)",
                                         "the row has more values than row 1 (%s)"};
// The slot quotes the text in which no separator could be found. By the help, the default
// separator is recognised in the first line.
inline constexpr TText kTxtBmpNoSeparator{
    "kein Trennzeichen erkennbar („%s“); --separator angeben",
    "no separator to be recognised (\"%s\"); give --separator"};
// By the help, empty lines at the end of the file do not count, so this is for an empty line
// elsewhere.
inline constexpr TText kTxtBmpEmptyLine{"leere Zeile", "empty line"};
// No slot: the line's prefix names the file.
inline constexpr TText kTxtBmpEmpty{"enthält keine Matrix", "holds no matrix"};
// The slot is the reason the read failed.
inline constexpr TText kTxtBmpReadFailed{"Fehler beim Lesen: %s", "error reading: %s"};
// The label of the reading phase in the progress display.
inline constexpr TText kTxtBmpPhaseRead{"Matrix lesen", "reading the matrix"};

// --- Help -------------------------------------------------------------------------------------
// Laid out for help2man: a usage line, a description, "Options:", further sections.
inline constexpr TText kTxtBmpHelp{
    "Aufruf: karvelin-bitmap [OPTION]... MATRIX\n"
    "Macht aus einer Textmatrix von karvelin-matrix oder des Fensters wieder ein Bild:\n"
    "eine 24-Bit-BMP-Datei mit einem Pixel je Wert und einer Pixelzeile je Textzeile.\n"
    "Gelesen werden die Formen Win RGB und HTML Hexadezimal und die auf N normierte\n"
    "Graustufenmatrix (gerundet oder als Bruch), mit jedem Trennzeichen, mit oder ohne\n"
    "Trennzeichen am Zeilenende, mit CR LF oder LF, in Windows-1252 oder UTF-8.\n"
    "Mit --depth=16 wird aus einer Matrix ganzer Zahlen von 0 bis 65535 (wie sie\n"
    "karvelin-matrix --depth=16 schreibt) ein 16-Bit-Graustufenbild im PNG-Format.\n"
    "Eine MATRIX „-“ liest die Standardeingabe.\n"
    "\n"
    "Optionen:\n"
    "      --form=FORM            Zahlenform: auto (Vorgabe: hex, wenn der erste Wert mit\n"
    "                             „#“ beginnt, sonst winrgb), winrgb, hex oder normalized\n"
    "      --range=N              normierte Graustufen auf 0 bis N, N von 1 bis 32767\n"
    "                             (Vorgabe: 255; setzt --form=normalized)\n"
    "      --depth=TIEFE          8 (Vorgabe): Farben in ein 24-Bit-BMP; 16: ganze\n"
    "                             Zahlen von 0 bis 65535 in ein 16-Bit-Graustufen-PNG\n"
    "      --separator=TEXT       Trennzeichen, bis zu 10 Zeichen, auch leer\n"
    "                             (Vorgabe: aus der ersten Zeile erkannt)\n"
    "      --decimal-separator=Z  Dezimaltrennzeichen der Brüche\n"
    "                             (Vorgabe: aus den Ländereinstellungen)\n"
    "      --encoding=KODIERUNG   windows-1252 oder utf-8 (Vorgabe: UTF-8 bei\n"
    "                             Byte-Order-Mark oder gültigem UTF-8 ab dem\n"
    "                             ersten Byte über ASCII)\n"
    "  -o, --output=DATEI         in DATEI schreiben statt auf die Standardausgabe\n"
    "  -q, --quiet                keine Fortschrittsanzeige\n"
    "  -h, --help                 diese Hilfe anzeigen und beenden\n"
    "      --version              Versionsnummer anzeigen und beenden\n"
    "\n"
    "Werte:\n"
    "  Ein normierter Wert v wird die Graustufe g von 0 bis 255, deren Wert N·g/255\n"
    "  v am nächsten liegt (bei Gleichstand die gerade); so gibt karvelin-matrix\n"
    "  --gray --range=255 das Bild Byte für Byte wieder. Zeilen ungleicher Länge,\n"
    "  Werte außerhalb des Bereichs und unbekannte Werte sind Fehler mit Angabe von\n"
    "  Zeile und Spalte; dann wird nichts geschrieben. Leere Zeilen am Dateiende\n"
    "  zählen nicht. Grenzen wie beim Laden: 2^28 Pixel, 1 GiB.\n"
    "  Mit --depth=16 ist jeder Wert eine ganze Zahl von 0 bis 65535, ohne Vorzeichen,\n"
    "  Nachkommastellen oder Exponent, und wird ein Abtastwert des PNG; --form und\n"
    "  --range gelten dann nicht, und der Name von -o endet auf „.png“ (oder „-“ für\n"
    "  die Standardausgabe). Das PNG enthält nur Kopf, Bilddaten und Ende: gleiche\n"
    "  Werte ergeben gleiche Bytes.\n"
    "\n"
    "Exit-Status:\n"
    "  0  Bild geschrieben\n"
    "  1  Matrix fehlerhaft oder Datei nicht lesbar oder schreibbar\n"
    "  2  falscher Aufruf\n"
    "\n"
    "Beispiele:\n"
    "  $ karvelin-matrix --form=hex bild.bmp > bild.txt\n"
    "  $ karvelin-bitmap -o zurück.bmp bild.txt\n"
    "  $ karvelin-bitmap --depth=16 -o zurück.png werte.txt\n",
    "Usage: karvelin-bitmap [OPTION]... MATRIX\n"
    "Turns a text matrix of karvelin-matrix or of the window back into a picture: a\n"
    "24-bit BMP file with one pixel per value and one pixel row per text line.\n"
    "It reads the Win RGB and HTML hexadecimal forms and the grey matrix normalized\n"
    "onto N (rounded or fractional), with any separator, with or without a separator\n"
    "at the end of a line, with CR LF or LF, in Windows-1252 or UTF-8.\n"
    "With --depth=16 a matrix of whole numbers from 0 to 65535 (as karvelin-matrix\n"
    "--depth=16 writes them) becomes a 16-bit grey picture in the PNG format.\n"
    "A MATRIX \"-\" reads standard input.\n"
    "\n"
    "Options:\n"
    "      --form=FORM            number form: auto (the default: hex when the first\n"
    "                             value begins with \"#\", winrgb otherwise), winrgb,\n"
    "                             hex or normalized\n"
    "      --range=N              normalized grey levels onto 0 to N, N from 1 to 32767\n"
    "                             (default: 255; implies --form=normalized)\n"
    "      --depth=DEPTH          8 (the default): colours into a 24-bit BMP; 16: whole\n"
    "                             numbers 0 to 65535 into a 16-bit grey PNG\n"
    "      --separator=TEXT       separator, up to 10 characters, may be empty\n"
    "                             (default: recognised in the first line)\n"
    "      --decimal-separator=C  decimal separator of fractions\n"
    "                             (default: from the regional settings)\n"
    "      --encoding=ENCODING    windows-1252 or utf-8 (default: UTF-8 after a\n"
    "                             byte-order mark or for valid UTF-8 from the\n"
    "                             first byte beyond ASCII)\n"
    "  -o, --output=FILE          write FILE instead of standard output\n"
    "  -q, --quiet                no progress display\n"
    "  -h, --help                 display this help and exit\n"
    "      --version              output version information and exit\n"
    "\n"
    "Values:\n"
    "  A normalized value v becomes the grey level g from 0 to 255 whose value N*g/255\n"
    "  lies nearest to v (the even one on a tie), so that the matrix of karvelin-matrix\n"
    "  --gray --range=255 gives back the picture byte for byte. Rows of unequal length,\n"
    "  values out of range and unknown values are errors that name the row and the\n"
    "  column; nothing is written then. Empty lines at the end of the file do not\n"
    "  count. The limits are the loader's: 2^28 pixels, 1 GiB.\n"
    "  With --depth=16 every value is a whole number from 0 to 65535, without a sign,\n"
    "  a fraction or an exponent, and becomes one sample of the PNG; --form and\n"
    "  --range do not apply then, and the name given to -o ends in \".png\" (or is \"-\"\n"
    "  for standard output). The PNG holds its header, the image data and its end\n"
    "  only: the same values give the same bytes.\n"
    "\n"
    "Exit status:\n"
    "  0  picture written\n"
    "  1  a faulty matrix, or a file that cannot be read or written\n"
    "  2  wrong usage\n"
    "\n"
    "Examples:\n"
    "  $ karvelin-matrix --form=hex picture.bmp > picture.txt\n"
    "  $ karvelin-bitmap -o back.bmp picture.txt\n"
    "  $ karvelin-bitmap --depth=16 -o back.png samples.txt\n"};

}  // namespace karvelin
