#pragma once

// The command lines of both tools: a small parser of our own in the manner of getopt_long (values
// after "=" or in the next argument, "-oFILE", "--" ends the options, "-" is an input, the last
// of a repeated option counts), one parser per kind of value, and each tool's options.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "errors.h"
#include "matrix_format.h"

namespace karvelin {

// A command line that the tool refuses (exit status 2). what() is the text to show, UTF-8.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// What both tools' command lines ask for besides their work.
struct TCommonArguments {
  bool Quiet = false;  // -q: no progress display, no notes
  bool Help = false;   // with Version: the other fields are not set
  bool Version = false;
};

// What karvelin-matrix's command line asks for. Names of files stay as the system gave them.
struct TMatrixToolArguments : TCommonArguments {
  TConvertOptions Options;                // Separator already in Windows-1252
  std::optional<char> DecimalSeparator;   // Windows-1252; none: the user's regional setting
  std::vector<std::string> Pictures;      // "-": standard input
  std::optional<std::string> OutputFile;  // -o; "-": standard output
  std::optional<std::string> OutputDir;   // --output-dir
  TMatrixLayout Layout;                   // channel, trailing separator, line end, encoding
  bool Channels = false;                  // --channels: red, green and blue, a file each
  unsigned Jobs = 1;                      // --jobs: the threads that format a picture's rows
  bool JobsGiven = false;                 // --jobs given; otherwise Jobs is the cores available
  int Page = 1;                           // --page: the page of a multi-page picture, from 1
  int Depth = 8;                          // --depth: 16 writes a channel's 16-bit samples
  // Whether the matrices come from the picture's samples (picture_samples.h) rather than its
  // 24-bit colours: 16-bit samples, or the alpha channel.
  bool FromSamples() const noexcept {
    return Depth == 16 || Layout.Channel == TMatrixChannel::Alpha;
  }
};

// What karvelin-bitmap's command line asks for.
struct TBitmapToolArguments : TCommonArguments {
  TMatrixReading Reading;  // the decimal separator given or the user's regional setting; --depth
  std::string Matrix;                     // "-": standard input
  std::optional<std::string> OutputFile;  // -o; "-": standard output
};

// One option of a tool's command line.
struct TOptionInfo {
  std::string_view Long;  // without "--"
  char Short;             // 0: none
  bool TakesValue;
  int Id;  // its number in the argument module
};

// The values as the command line gave them, the last of each repeated option; a flag maps to
// the empty text.
struct TRawArguments {
  std::map<int, std::string> Values;
  std::vector<std::string> Operands;
};

// Splits the arguments (without the program name) into options and operands. Throws
// EUsageError for an unknown option, a missing value, or a value given to a flag.
TRawArguments ScanArguments(const std::vector<std::string>& args,
                            std::span<const TOptionInfo> options);

// The values of the options, one parser for each kind. Each throws EUsageError naming the value.
// winrgb, hex, normalized; auto too where `autoAllowed` (reading, where the form can be guessed).
TMatrixForm ParseMatrixForm(const std::string& text, bool autoAllowed);
std::int16_t ParseRange(const std::string& text);        // 1 to 32767
unsigned ParseJobs(const std::string& text);             // 1 to 1024
int ParsePage(const std::string& text);                  // 1 to 65535
std::string ParseSeparator(const std::string& raw);      // to Windows-1252, up to 10 chars
char ParseDecimalSeparator(const std::string& raw);      // one Windows-1252 character
TMatrixEncoding ParseEncoding(const std::string& text);  // windows-1252, utf-8
std::string ParseLineEnd(const std::string& text);       // crlf, lf
TMatrixChannel ParseChannel(const std::string& text);    // red, green, blue, gray, alpha
int ParseDepth(const std::string& text);                 // 8, 16

// The extensions of the pictures that karvelin-matrix reads (lower case): the window's kinds and
// the picture formats, for the shell completion's test.
std::vector<std::string> PictureExtensions();

// The options of each tool, for the shell completion's test.
std::span<const TOptionInfo> MatrixToolOptions() noexcept;
std::span<const TOptionInfo> BitmapToolOptions() noexcept;

// Parse the arguments (without the program name). Throw EUsageError. With Help or Version set
// the other fields are not checked.
TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& args);
TBitmapToolArguments ParseBitmapToolArguments(const std::vector<std::string>& args);

// The file that --output-dir gives a picture: DIR/NAME.txt, NAME being the picture's file name
// without its last extension ("stdin" for standard input); DIR/NAME.red.txt with suffix ".red".
std::string OutputDirTarget(const std::string& dir, const std::string& picture,
                            std::string_view suffix = {});

}  // namespace karvelin
