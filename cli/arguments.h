#pragma once

// The command line of karvelin-matrix: a small parser of our own in the manner of getopt_long
// (values after "=" or in the next argument, "-oFILE", "--" ends the options, "-" is a picture,
// the last of a repeated option counts).

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "errors.h"
#include "matrix_shape.h"

namespace karvelin {

// A command line that the tool refuses (exit status 2). what() is the text to show, UTF-8.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// What the command line asks for. Names of files stay as the system gave them.
struct TMatrixToolArguments {
  TConvertOptions Options;                // Separator already in Windows-1252
  std::optional<char> DecimalSeparator;   // Windows-1252; none: the user's regional setting
  std::vector<std::string> Pictures;      // "-": standard input
  std::optional<std::string> OutputFile;  // -o; "-": standard output
  std::optional<std::string> OutputDir;   // --output-dir
  TMatrixShape Shape;                     // channel, trailing separator, line end, encoding
  bool Channels = false;                  // --channels: red, green and blue, a file each
  bool Quiet = false;
  unsigned Jobs = 1;  // --jobs: the threads that format a picture's rows
  bool Help = false;
  bool Version = false;
};

// One option of a tool's command line.
struct TOptionInfo {
  std::string_view Long;  // without "--"
  char Short;             // 0: none
  bool TakesValue;
  int Id;  // the tool's own number for it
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

// The values of the options that both tools take. Each throws EUsageError naming the value.
TPixelForm ParseForm(const std::string& text);       // winrgb, hex, normalized
std::int16_t ParseRange(const std::string& text);    // 1 to 32767
unsigned ParseJobs(const std::string& text);         // 1 to 1024
std::string ParseSeparator(const std::string& raw);  // to Windows-1252, up to 10 chars
char ParseDecimalSeparator(const std::string& raw);  // one Windows-1252 character

// Parses the arguments (without the program name). Throws EUsageError. With Help or Version set
// the other fields are not checked.
TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& args);

// The file that --output-dir gives a picture: DIR/NAME.txt, NAME being the picture's file name
// without its last extension ("stdin" for standard input); DIR/NAME.red.txt with suffix ".red".
std::string OutputDirTarget(const std::string& dir, const std::string& picture,
                            std::string_view suffix = {});

}  // namespace karvelin
