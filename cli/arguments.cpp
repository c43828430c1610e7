#include "arguments.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>

#include "conversion_run.h"
#include "cp1252.h"
#include "locale_text.h"
#include "native_path.h"

namespace karvelin {
namespace {

constexpr std::size_t kMaxSeparatorLength = 10;
constexpr int kMaxRange = 32767;
constexpr unsigned kMaxJobs = 1024;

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
  Jobs
};

constexpr int Id(TOptionId id) noexcept {
  return static_cast<int>(id);
}

constexpr TOptionInfo kOptions[] = {
    {"form", 0, true, Id(TOptionId::Form)},
    {"range", 0, true, Id(TOptionId::Range)},
    {"fraction", 0, false, Id(TOptionId::Fraction)},
    {"gray", 0, false, Id(TOptionId::Gray)},
    {"separator", 0, true, Id(TOptionId::Separator)},
    {"decimal-separator", 0, true, Id(TOptionId::DecimalSeparator)},
    {"output", 'o', true, Id(TOptionId::Output)},
    {"output-dir", 0, true, Id(TOptionId::OutputDir)},
    {"quiet", 'q', false, Id(TOptionId::Quiet)},
    {"help", 'h', false, Id(TOptionId::Help)},
    {"version", 0, false, Id(TOptionId::Version)},
    {"no-trailing-separator", 0, false, Id(TOptionId::NoTrailingSeparator)},
    {"line-end", 0, true, Id(TOptionId::LineEnd)},
    {"encoding", 0, true, Id(TOptionId::Encoding)},
    {"channel", 0, true, Id(TOptionId::Channel)},
    {"channels", 0, false, Id(TOptionId::Channels)},
    {"jobs", 'j', true, Id(TOptionId::Jobs)},
};

[[noreturn]] void Refuse(const TText& text, std::initializer_list<std::string_view> arguments) {
  throw EUsageError(FormatText(text, arguments));
}

const TOptionInfo* FindLong(std::span<const TOptionInfo> options, std::string_view name) {
  for (const TOptionInfo& info : options)
    if (info.Long == name) return &info;
  return nullptr;
}

const TOptionInfo* FindShort(std::span<const TOptionInfo> options, char name) {
  for (const TOptionInfo& info : options)
    if (info.Short != 0 && info.Short == name) return &info;
  return nullptr;
}

// A text argument (separator) as UTF-8, whatever the locale's encoding.
std::string TextArgument(const std::string& raw) {
  std::optional<std::string> utf8 = ArgumentToUtf8(raw);
  if (!utf8) Refuse(kTxtArgumentEncoding, {SafeName(raw)});
  return *utf8;
}

// Whether every character of the UTF-8 text exists in Windows-1252 (the conversion would
// otherwise put "?" in its place without a word).
bool FitsCp1252(const std::string& utf8) {
  return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
}

std::string ParseLineEnd(const std::string& text) {
  if (text == "crlf") return "\r\n";
  if (text == "lf") return "\n";
  Refuse(kTxtBadLineEnd, {SafeName(text)});
}

bool ParseUtf8Encoding(const std::string& text) {
  if (text == "windows-1252") return false;
  if (text == "utf-8") return true;
  Refuse(kTxtBadEncoding, {SafeName(text)});
}

TMatrixChannel ParseChannel(const std::string& text) {
  if (text == "red") return TMatrixChannel::Red;
  if (text == "green") return TMatrixChannel::Green;
  if (text == "blue") return TMatrixChannel::Blue;
  if (text == "gray") return TMatrixChannel::Gray;
  Refuse(kTxtBadChannel, {SafeName(text)});
}

void CheckOutputNames(const TMatrixToolArguments& arguments) {
  std::map<std::string, const std::string*> owners;
  for (const std::string& picture : arguments.Pictures) {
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
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      raw.Operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const TOptionInfo* info = nullptr;
    std::string shown;                 // the option as the messages name it
    std::optional<std::string> value;  // attached to the option itself
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      shown = arg.substr(0, equals);
      info = FindLong(options, std::string_view(shown).substr(2));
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
        raw.Values[info->Id];
      }
    }
    if (info == nullptr) Refuse(kTxtUnknownOption, {SafeName(shown)});
    if (info->TakesValue) {
      if (!value) {
        if (i + 1 >= args.size()) Refuse(kTxtMissingValue, {shown});
        value = args[++i];
      }
      raw.Values[info->Id] = *value;
    } else {
      if (value) Refuse(kTxtNoValueAllowed, {shown});
      raw.Values[info->Id];
    }
  }
  return raw;
}

TPixelForm ParseForm(const std::string& text) {
  if (text == "winrgb") return pfWinRGB;
  if (text == "hex") return pfHtmlHex;
  if (text == "normalized") return pfNormalized;
  Refuse(kTxtBadForm, {SafeName(text)});
}

std::int16_t ParseRange(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < 1 || value > kMaxRange) {
    Refuse(kTxtBadRange, {SafeName(text)});
  }
  return static_cast<std::int16_t>(value);
}

unsigned ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < 1 || value > kMaxJobs) {
    Refuse(kTxtBadJobs, {SafeName(text)});
  }
  return value;
}

std::string ParseSeparator(const std::string& raw) {
  const std::string utf8 = TextArgument(raw);
  if (Utf8Length(utf8) > kMaxSeparatorLength) Refuse(kTxtSeparatorTooLong, {SafeText(utf8)});
  if (!FitsCp1252(utf8)) Refuse(kTxtSeparatorCharset, {SafeText(utf8)});
  return Utf8ToCp1252(utf8);
}

char ParseDecimalSeparator(const std::string& raw) {
  const std::string utf8 = TextArgument(raw);
  if (Utf8Length(utf8) != 1 || !FitsCp1252(utf8)) {
    Refuse(kTxtBadDecimalSeparator, {SafeText(utf8)});
  }
  return Utf8ToCp1252(utf8)[0];
}

TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& args) {
  TRawArguments raw = ScanArguments(args, kOptions);
  const auto given = [&](TOptionId id) { return raw.Values.contains(Id(id)); };
  const auto valueOf = [&](TOptionId id) -> const std::string& { return raw.Values.at(Id(id)); };

  TMatrixToolArguments result;
  result.Help = given(TOptionId::Help);
  result.Version = given(TOptionId::Version);
  if (result.Help || result.Version) return result;

  if (given(TOptionId::Form)) result.Options.Form = ParseForm(valueOf(TOptionId::Form));
  if (given(TOptionId::Range)) result.Options.Range = ParseRange(valueOf(TOptionId::Range));
  result.Options.RoundValues = !given(TOptionId::Fraction);
  result.Options.GrayFirst = given(TOptionId::Gray);
  if (given(TOptionId::Separator)) {
    result.Options.Separator = ParseSeparator(valueOf(TOptionId::Separator));
  }
  if (given(TOptionId::DecimalSeparator)) {
    result.DecimalSeparator = ParseDecimalSeparator(valueOf(TOptionId::DecimalSeparator));
  }
  result.Quiet = given(TOptionId::Quiet);
  result.Jobs = given(TOptionId::Jobs) ? ParseJobs(valueOf(TOptionId::Jobs)) : AvailableCores();
  TMatrixShape& shape = result.Shape;
  shape.TrailingSeparator = !given(TOptionId::NoTrailingSeparator);
  if (given(TOptionId::LineEnd)) shape.LineEnd = ParseLineEnd(valueOf(TOptionId::LineEnd));
  if (given(TOptionId::Encoding)) shape.Utf8 = ParseUtf8Encoding(valueOf(TOptionId::Encoding));
  if (given(TOptionId::Channel)) shape.Channel = ParseChannel(valueOf(TOptionId::Channel));
  result.Channels = given(TOptionId::Channels);
  if (result.Channels && given(TOptionId::Channel)) Refuse(kTxtChannelExclusive, {});
  // A channel's level is always written as a normalized value.
  if ((result.Channels || given(TOptionId::Channel)) && result.Options.Form != pfNormalized) {
    Refuse(kTxtChannelForm, {});
  }

  result.Pictures = std::move(raw.Operands);
  if (result.Pictures.empty()) Refuse(kTxtNoPicture, {});
  int stdinCount = 0;
  for (const std::string& picture : result.Pictures) stdinCount += picture == "-" ? 1 : 0;
  if (stdinCount > 1) Refuse(kTxtStdinTwice, {});
  if (given(TOptionId::Output)) {
    if (given(TOptionId::OutputDir)) Refuse(kTxtOutputExclusive, {});
    if (result.Pictures.size() > 1) Refuse(kTxtOneOutputOnePicture, {});
    if (valueOf(TOptionId::Output).empty()) Refuse(kTxtOutputNeedsName, {});
    result.OutputFile = valueOf(TOptionId::Output);
  }
  if (given(TOptionId::OutputDir)) {
    if (valueOf(TOptionId::OutputDir).empty()) Refuse(kTxtOutputDirNeedsName, {});
    result.OutputDir = valueOf(TOptionId::OutputDir);
    CheckOutputNames(result);
  }
  if (result.Channels && !result.OutputDir) Refuse(kTxtChannelsNeedDir, {});
  return result;
}

std::string OutputDirTarget(const std::string& dir, const std::string& picture,
                            std::string_view suffix) {
  const std::string ending = std::string(suffix) + ".txt";
  const std::filesystem::path folder = NativePath(dir);
  if (picture == "-") return Utf8Name(folder / "stdin") + ending;
  const std::filesystem::path name = NativePath(picture).filename();
  return Utf8Name(folder / name.stem()) + ending;
}

}  // namespace karvelin
