/*
 * Turns the command lines of the two tools into their argument structures. One table, kOptions,
 * lists every option with the tools that take it, and OptionsOf builds each tool's list from it at
 * compile time. ScanArguments splits a command line, in the manner of getopt_long, into option
 * values keyed by id plus operands. TGivenOptions wraps that result for the two
 * Parse...ToolArguments functions, which check each value with a Parse function, check how the
 * options combine, and throw EUsageError through Refuse at the first problem. OutputDirTarget
 * names the file written for each picture and also drives the collision check.
 */
#include "arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>

#include "bitmap_texts.h"
#include "conversion_run.h"
#include "number_text.h"
#include "picture.h"
#if KARVELIN_HAVE_FORMATS
#include "picture_formats.h"
#endif
#include "cp1252.h"
#include "locale_text.h"
#include "native_path.h"

namespace karvelin {
namespace {

// Counted in characters by Utf8Length, not bytes; every character that passes also fits
// Windows-1252, so the stored separator is at most 10 bytes.
constexpr std::size_t kMaxSeparatorLength = 10;
// Equal to the largest std::int16_t, so ParseRange's cast after this bound can never wrap.
constexpr int kMaxRange = 32767;
constexpr unsigned kMaxJobs = 1024;
constexpr int kMaxPage = 65535;

// Only the distinct integer values matter: Id turns them into the keys of TRawArguments::Values.
enum class TOptionId {
  Form,
  Range,
  Fraction,
  Gray,
  Separator,
  DecimalSeparator,
  Output,
  OutputDir,
  Quiet,
  Help,
  Version,
  NoTrailingSeparator,
  LineEnd,
  Encoding,
  Channel,
  Channels,
  Jobs,
  Portable,
  Page,
  Depth
};

constexpr int Id(TOptionId id) noexcept {
  return static_cast<int>(id);
}

// Which of the tools take an option.
constexpr unsigned kMatrix = 1;
// Bit flags; an entry's Tools is their OR, and OptionsOf tests one bit.
constexpr unsigned kBitmap = 2;

struct TOptionEntry {
  TOptionInfo Info;
  unsigned Tools;
};

// Every option of both tools, in the order of karvelin-matrix's help.
constexpr TOptionEntry kOptions[] = {
    {{"form", 0, true, Id(TOptionId::Form)}, kMatrix | kBitmap},
    {{"range", 0, true, Id(TOptionId::Range)}, kMatrix | kBitmap},
    {{"fraction", 0, false, Id(TOptionId::Fraction)}, kMatrix},
    {{"gray", 0, false, Id(TOptionId::Gray)}, kMatrix},
    {{"separator", 0, true, Id(TOptionId::Separator)}, kMatrix | kBitmap},
    {{"decimal-separator", 0, true, Id(TOptionId::DecimalSeparator)}, kMatrix | kBitmap},
    {{"channel", 0, true, Id(TOptionId::Channel)}, kMatrix},
    {{"channels", 0, false, Id(TOptionId::Channels)}, kMatrix},
    {{"depth", 0, true, Id(TOptionId::Depth)}, kMatrix | kBitmap},
    {{"no-trailing-separator", 0, false, Id(TOptionId::NoTrailingSeparator)}, kMatrix},
    {{"portable", 0, false, Id(TOptionId::Portable)}, kMatrix},
    {{"line-end", 0, true, Id(TOptionId::LineEnd)}, kMatrix},
    {{"encoding", 0, true, Id(TOptionId::Encoding)}, kMatrix | kBitmap},
    {{"page", 0, true, Id(TOptionId::Page)}, kMatrix},
    {{"output", 'o', true, Id(TOptionId::Output)}, kMatrix | kBitmap},
    {{"output-dir", 0, true, Id(TOptionId::OutputDir)}, kMatrix},
    {{"jobs", 'j', true, Id(TOptionId::Jobs)}, kMatrix},
    {{"quiet", 'q', false, Id(TOptionId::Quiet)}, kMatrix | kBitmap},
    {{"help", 'h', false, Id(TOptionId::Help)}, kMatrix | kBitmap},
    {{"version", 0, false, Id(TOptionId::Version)}, kMatrix | kBitmap},
};

// The options of one tool, picked from kOptions at compile time.
template <unsigned tool>
constexpr auto OptionsOf() {
  // Computed as a constant so the array's size is fixed: 20 entries for kMatrix (all of them) and
  // 10 for kBitmap.
  constexpr std::size_t count = std::ranges::count_if(
      kOptions, [](const TOptionEntry& entry) { return (entry.Tools & tool) != 0; });
  std::array<TOptionInfo, count> options{};
  std::size_t next = 0;
  for (const TOptionEntry& entry : kOptions) {
    // Copies in table order, so each tool's list, and the candidate list in FindLong's message,
    // keep the order of the help.
    if ((entry.Tools & tool) != 0) options[next++] = entry.Info;
  }
  return options;
}

constexpr auto kMatrixOptions = OptionsOf<kMatrix>();
constexpr auto kBitmapOptions = OptionsOf<kBitmap>();

// A scanned command line, asked by option.
class TGivenOptions {
 public:
  // The scan runs here, so an unknown option or a missing value throws before any other check.
  TGivenOptions(const std::vector<std::string>& args, std::span<const TOptionInfo> options)
      : raw_(ScanArguments(args, options)) {}

  // True for flags too, because ScanArguments records a flag as an empty value.
  bool Has(TOptionId id) const { return raw_.Values.contains(Id(id)); }
  // map::at throws when the option is absent, so every caller asks Has first.
  const std::string& Value(TOptionId id) const { return raw_.Values.at(Id(id)); }
  // Non-const so ParseMatrixToolArguments can move the operands out; after that move the list must
  // not be read again.
  std::vector<std::string>& Operands() noexcept { return raw_.Operands; }

  // Fills the options that both tools take alike; true when the command line asks for help or
  // the version, which need nothing else.
  bool ReadCommon(TCommonArguments& common) const {
    common.Help = Has(TOptionId::Help);
    common.Version = Has(TOptionId::Version);
    common.Quiet = Has(TOptionId::Quiet);
    // The early return skips every later check, so "--help --range 0" shows help; unknown options
    // and missing values are still refused by the scan.
    return common.Help || common.Version;
  }

 private:
  TRawArguments raw_;
};

// Marked noreturn, which lets the Parse functions end on a Refuse call with no return statement.
[[noreturn]] void Refuse(const TText& text, std::initializer_list<std::string_view> arguments) {
  throw EUsageError(FormatText(text, arguments));
}

// The option of that name or, as getopt_long takes it, of which the name is the beginning of
// one option only ("--rang" for "--range"); refuses a beginning that several options share.
const TOptionInfo* FindLong(std::span<const TOptionInfo> options, std::string_view name,
                            std::string_view shown) {
  // Exact names win first, so "--output" is not ambiguous with "--output-dir", nor "--channel"
  // with "--channels".
  for (const TOptionInfo& info : options)
    if (info.Long == name) return &info;
  const TOptionInfo* found = nullptr;
  std::size_t count = 0;
  std::string candidates;
  for (const TOptionInfo& info : options) {
    // An empty name (from "--=x") matches nothing and falls through to "unknown option"; "--out"
    // matches both --output and --output-dir and is refused below.
    if (name.empty() || !info.Long.starts_with(name)) continue;
    if (count++ > 0) candidates += ", ";
    candidates.append("--").append(info.Long);
    found = &info;
  }
  // No match returns nullptr and ScanArguments reports the option as unknown.
  if (count > 1) Refuse(kTxtAmbiguousOption, {SafeName(shown), candidates});
  return found;
}

const TOptionInfo* FindShort(std::span<const TOptionInfo> options, char name) {
  for (const TOptionInfo& info : options)
    if (info.Short != 0 && info.Short == name) return &info;
  return nullptr;
}

// A text argument (separator) as UTF-8, whatever the locale's encoding.
std::string TextArgument(const std::string& raw) {
  // An empty optional means the raw bytes could not be read in the locale's encoding.
  std::optional<std::string> utf8 = ArgumentToUtf8(raw);
  if (!utf8) Refuse(kTxtArgumentEncoding, {SafeName(raw)});
  return *utf8;
}

// Whether every character of the UTF-8 text exists in Windows-1252 (the conversion would
// otherwise put "?" in its place without a word).
bool FitsCp1252(const std::string& utf8) {
  // Any character missing from Windows-1252 changes on the round trip, so the texts differ.
  return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
}

void CheckOutputNames(const TMatrixToolArguments& arguments) {
  // Keyed by the case-folded target, with the picture that first claimed it kept for the message.
  std::map<std::string, const std::string*> owners;
  for (const std::string& picture : arguments.Pictures) {
    // Dereferences OutputDir, so the caller must set it before this call.
    const std::string target = OutputDirTarget(*arguments.OutputDir, picture);
    // Names that differ only in case are one file where the file system ignores case.
    const auto [it, inserted] = owners.emplace(FileNameKey(target), &picture);
    if (!inserted) {
      Refuse(kTxtSameTarget, {SafeName(*it->second), SafeName(picture), SafeName(target)});
    }
  }
}

}  // namespace

TRawArguments ScanArguments(const std::vector<std::string>& args,
                            std::span<const TOptionInfo> options) {
  TRawArguments raw;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than 2 and stays an operand, the name used for standard input.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      raw.Operands.push_back(arg);
      continue;
    }
    // Everything after "--" is an operand, even text beginning with "-".
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const TOptionInfo* info = nullptr;
    std::string shown;                 // the option as the messages name it
    std::optional<std::string> value;  // attached to the option itself
    if (arg[1] == '-') {
      // "--range=5" gives shown "--range" and value "5"; "--range=" gives an empty value that
      // still counts as given.
      const std::size_t equals = arg.find('=');
      shown = arg.substr(0, equals);
      info = FindLong(options, std::string_view(shown).substr(2), shown);
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    } else {
      // Short flags may be grouped ("-qh"); a short option's value may follow at once ("-oX").
      for (std::size_t k = 1;; ++k) {
        shown = std::string("-") + arg[k];
        info = FindShort(options, arg[k]);
        if (info == nullptr) break;
        if (info->TakesValue) {
          if (k + 1 < arg.size()) value = arg.substr(k + 1);
          break;
        }
        if (k + 1 >= arg.size()) break;
        // Only flags before the last letter are recorded here; the last one goes through the
        // common path below.
        raw.Values[info->Id];
      }
    }
    // In a group, shown names the letter that failed, e.g. "-z" for "-qz".
    if (info == nullptr) Refuse(kTxtUnknownOption, {SafeName(shown)});
    if (info->TakesValue) {
      if (!value) {
        if (i + 1 >= args.size()) Refuse(kTxtMissingValue, {shown});
        value = args[++i];
      }
      // A repeated option keeps its last value.
      raw.Values[info->Id] = *value;
    } else {
      // Only the long form can attach a value, e.g. "--quiet=1".
      if (value) Refuse(kTxtNoValueAllowed, {shown});
      raw.Values[info->Id];
    }
  }
  return raw;
}

// autoAllowed is set only by the bitmap tool, which alone accepts "auto" and gets its own message.
TMatrixForm ParseMatrixForm(const std::string& text, bool autoAllowed) {
  if (autoAllowed && text == "auto") return TMatrixForm::Auto;
  if (text == "winrgb") return TMatrixForm::WinRGB;
  if (text == "hex") return TMatrixForm::HtmlHex;
  if (text == "normalized") return TMatrixForm::NormalizedGray;
  Refuse(autoAllowed ? kTxtBmpBadForm : kTxtBadForm, {SafeName(text)});
}

std::int16_t ParseRange(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign "+" or spaces; at != end refuses "5x"; a number too large for int
  // sets ec; the bounds refuse 0 and 40000.
  if (ec != std::errc() || at != end || value < 1 || value > kMaxRange) {
    Refuse(kTxtBadRange, {SafeName(text)});
  }
  return static_cast<std::int16_t>(value);
}

unsigned ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars refuses "-1" outright instead of wrapping it.
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < 1 || value > kMaxJobs) {
    Refuse(kTxtBadJobs, {SafeName(text)});
  }
  return value;
}

int ParsePage(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < 1 || value > kMaxPage) {
    Refuse(kTxtBadPage, {SafeName(text)});
  }
  return value;
}

std::string ParseSeparator(const std::string& raw) {
  const std::string utf8 = TextArgument(raw);
  // The length is checked before the character set, so an overlong text is reported as too long
  // even when it also holds characters outside Windows-1252.
  if (Utf8Length(utf8) > kMaxSeparatorLength) Refuse(kTxtSeparatorTooLong, {SafeText(utf8)});
  if (!FitsCp1252(utf8)) Refuse(kTxtSeparatorCharset, {SafeText(utf8)});
  return Utf8ToCp1252(utf8);
}

char ParseDecimalSeparator(const std::string& raw) {
  const std::string utf8 = TextArgument(raw);
  // Exactly one character that exists in Windows-1252, so its conversion is exactly one byte and
  // [0] is that byte.
  if (Utf8Length(utf8) != 1 || !FitsCp1252(utf8)) {
    Refuse(kTxtBadDecimalSeparator, {SafeText(utf8)});
  }
  return Utf8ToCp1252(utf8)[0];
}

std::string ParseLineEnd(const std::string& text) {
  if (text == "crlf") return "\r\n";
  if (text == "lf") return "\n";
  Refuse(kTxtBadLineEnd, {SafeName(text)});
}

TMatrixEncoding ParseEncoding(const std::string& text) {
  if (text == "windows-1252") return TMatrixEncoding::Cp1252;
  if (text == "utf-8") return TMatrixEncoding::Utf8;
  Refuse(kTxtBadEncoding, {SafeName(text)});
}

TMatrixChannel ParseChannel(const std::string& text) {
  if (text == "red") return TMatrixChannel::Red;
  if (text == "green") return TMatrixChannel::Green;
  if (text == "blue") return TMatrixChannel::Blue;
  if (text == "gray") return TMatrixChannel::Gray;
  if (text == "alpha") return TMatrixChannel::Alpha;
  Refuse(kTxtBadChannel, {SafeName(text)});
}

int ParseDepth(const std::string& text) {
  if (text == "8") return 8;
  if (text == "16") return 16;
  Refuse(kTxtBadDepth, {SafeName(text)});
}

std::span<const TOptionInfo> MatrixToolOptions() noexcept {
  return kMatrixOptions;
}

std::span<const TOptionInfo> BitmapToolOptions() noexcept {
  return kBitmapOptions;
}

TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& args) {
  TGivenOptions given(args, kMatrixOptions);
  TMatrixToolArguments result;
  if (given.ReadCommon(result)) return result;

  if (given.Has(TOptionId::Form)) {
    result.Options.Form = PixelFormOf(ParseMatrixForm(given.Value(TOptionId::Form), false));
  }
  if (given.Has(TOptionId::Range)) result.Options.Range = ParseRange(given.Value(TOptionId::Range));
  // Values are rounded unless --fraction is given.
  result.Options.RoundValues = !given.Has(TOptionId::Fraction);
  result.Options.GrayFirst = given.Has(TOptionId::Gray);
  if (given.Has(TOptionId::Separator)) {
    result.Options.Separator = ParseSeparator(given.Value(TOptionId::Separator));
  }
  // --portable: what numpy, Octave, MATLAB, R and spreadsheets read as they stand; the options
  // that it stands for, given too, say otherwise in any order.
  const bool portable = given.Has(TOptionId::Portable);
  if (given.Has(TOptionId::DecimalSeparator)) {
    result.DecimalSeparator = ParseDecimalSeparator(given.Value(TOptionId::DecimalSeparator));
  } else if (portable) {
    result.DecimalSeparator = '.';
  }
  result.Jobs =
      given.Has(TOptionId::Jobs) ? ParseJobs(given.Value(TOptionId::Jobs)) : AvailableCores();
  result.JobsGiven = given.Has(TOptionId::Jobs);
  if (given.Has(TOptionId::Page)) result.Page = ParsePage(given.Value(TOptionId::Page));
  TMatrixLayout& layout = result.Layout;
  // --portable drops the trailing separator even without --no-trailing-separator.
  layout.TrailingSeparator = !given.Has(TOptionId::NoTrailingSeparator) && !portable;
  if (portable) layout.LineEnd = "\n", layout.Encoding = TMatrixEncoding::Utf8;
  // Read after the portable defaults, so an explicit --line-end or --encoding replaces them.
  if (given.Has(TOptionId::LineEnd)) layout.LineEnd = ParseLineEnd(given.Value(TOptionId::LineEnd));
  if (given.Has(TOptionId::Encoding))
    layout.Encoding = ParseEncoding(given.Value(TOptionId::Encoding));
  if (given.Has(TOptionId::Channel)) layout.Channel = ParseChannel(given.Value(TOptionId::Channel));
  result.Channels = given.Has(TOptionId::Channels);
  // --channel writes one channel, --channels all of them; giving both is refused.
  if (result.Channels && given.Has(TOptionId::Channel)) Refuse(kTxtChannelExclusive, {});
  // A channel's level is always written as a normalized value.
  if ((result.Channels || given.Has(TOptionId::Channel)) && result.Options.Form != pfNormalized) {
    Refuse(kTxtChannelForm, {});
  }

  if (given.Has(TOptionId::Depth)) result.Depth = ParseDepth(given.Value(TOptionId::Depth));
  // 16-bit samples are whole numbers of one channel each: no colour form, no scale.
  if (result.Depth == 16) {
    // A depth of 16 needs one of the channel options.
    if (!result.Channels && !given.Has(TOptionId::Channel)) Refuse(kTxtDepthNeedsChannel, {});
    // These are refused whenever given, even with values equal to the defaults.
    if (given.Has(TOptionId::Form) || given.Has(TOptionId::Range) ||
        given.Has(TOptionId::Fraction)) {
      Refuse(kTxtDepthForm, {});
    }
  }

  result.Pictures = std::move(given.Operands());
  if (result.Pictures.empty()) Refuse(kTxtNoPicture, {});
  int stdinCount = 0;
  for (const std::string& picture : result.Pictures) stdinCount += picture == "-" ? 1 : 0;
  // A second "-" is refused because standard input can be read only once.
  if (stdinCount > 1) Refuse(kTxtStdinTwice, {});
  if (given.Has(TOptionId::Output)) {
    if (given.Has(TOptionId::OutputDir)) Refuse(kTxtOutputExclusive, {});
    if (result.Pictures.size() > 1) Refuse(kTxtOneOutputOnePicture, {});
    if (given.Value(TOptionId::Output).empty()) Refuse(kTxtOutputNeedsName, {});
    result.OutputFile = given.Value(TOptionId::Output);
  }
  if (given.Has(TOptionId::OutputDir)) {
    if (given.Value(TOptionId::OutputDir).empty()) Refuse(kTxtOutputDirNeedsName, {});
    result.OutputDir = given.Value(TOptionId::OutputDir);
    // Runs after OutputDir is set, which CheckOutputNames dereferences.
    CheckOutputNames(result);
  }
  // --channels works only with --output-dir; --output alone is not enough.
  if (result.Channels && !result.OutputDir) Refuse(kTxtChannelsNeedDir, {});
  return result;
}

TBitmapToolArguments ParseBitmapToolArguments(const std::vector<std::string>& args) {
  TGivenOptions given(args, kBitmapOptions);
  TBitmapToolArguments result;
  if (given.ReadCommon(result)) return result;

  TMatrixReading& layout = result.Reading;
  if (given.Has(TOptionId::Depth)) {
    const std::string& depth = given.Value(TOptionId::Depth);
    // Checked in place instead of by ParseDepth, so this tool reports its own message.
    if (depth != "8" && depth != "16") Refuse(kTxtBmpBadDepth, {SafeName(depth)});
    layout.Depth = depth == "16" ? 16 : 8;
    // 16-bit samples are whole numbers of their own kind, not one of the colour forms.
    if (layout.Depth == 16 && (given.Has(TOptionId::Form) || given.Has(TOptionId::Range))) {
      Refuse(kTxtBmpDepthForm, {});
    }
  }
  // Read before --form, so "--range 100 --form hex" ends with the hex form while keeping range
  // 100.
  if (given.Has(TOptionId::Range)) {
    layout.Range = ParseRange(given.Value(TOptionId::Range));
    layout.Form = TMatrixForm::NormalizedGray;
  }
  if (given.Has(TOptionId::Form)) {
    layout.Form = ParseMatrixForm(given.Value(TOptionId::Form), true);
  }
  if (given.Has(TOptionId::Separator)) {
    layout.Separator = ParseSeparator(given.Value(TOptionId::Separator));
  }
  layout.DecimalSeparator = given.Has(TOptionId::DecimalSeparator)
                                ? ParseDecimalSeparator(given.Value(TOptionId::DecimalSeparator))
                                : ReadRegionalDecimalSeparator();
  if (given.Has(TOptionId::Encoding)) {
    layout.Encoding = ParseEncoding(given.Value(TOptionId::Encoding));
  }
  if (given.Has(TOptionId::Output)) {
    if (given.Value(TOptionId::Output).empty()) Refuse(kTxtOutputNeedsName, {});
    result.OutputFile = given.Value(TOptionId::Output);
  }
  // Exactly one matrix file; none or two are both refused.
  if (given.Operands().size() != 1) Refuse(kTxtBmpOneMatrix, {});
  result.Matrix = given.Operands()[0];
  return result;
}

std::vector<std::string> PictureExtensions() {
  std::vector<std::string> extensions;
  // Picture kinds that need no format library come first, then those of the format library when
  // built with it.
  for (const std::string_view extension : WindowPictureExtensions()) {
    extensions.emplace_back(extension);
  }
#if KARVELIN_HAVE_FORMATS
  for (const TPictureFormatInfo& format : PictureFormats()) {
    for (const std::string_view extension : format.Extensions) extensions.emplace_back(extension);
  }
#endif
  return extensions;
}

std::string OutputDirTarget(const std::string& dir, const std::string& picture,
                            std::string_view suffix) {
  const std::string ending = std::string(suffix) + ".txt";
  const std::filesystem::path folder = NativePath(dir);
  // Standard input is written as "stdin" plus the ending in the folder.
  if (picture == "-") return Utf8Name(folder / "stdin") + ending;
  const std::filesystem::path name = NativePath(picture).filename();
  // stem drops the folders and the last extension: "a/photo.png" in "out" gives "out/photo" plus
  // the suffix and ".txt", so "x/photo.png" and "y/photo.jpg" share one target, which
  // CheckOutputNames refuses.
  return Utf8Name(folder / name.stem()) + ending;
}

}  // namespace karvelin
