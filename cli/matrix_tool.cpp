#include "matrix_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <stdexcept>

#include "cp1252.h"
#include "picture.h"
#include "pixel_form.h"

namespace karvelin {
namespace {

constexpr const char* kProgramName = "karvelin-matrix";
constexpr std::size_t kMaxSeparatorLength = 10;
constexpr int kMaxRange = 32767;
// Below this a conversion is over before a percentage would be worth reading.
constexpr long long kProgressMinPixels = 1'000'000;

constexpr const char* kStandardOutput = "die Standardausgabe";

[[noreturn]] void ThrowSystemError(int code, const char* pattern, const std::string& name) {
  throw ESystemError(code, FormatMessage(pattern, name) + ": " + std::strerror(code));
}

// Messages go out unbuffered; a failing standard error has nobody left to tell.
void WriteMessage(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// --- Command line -----------------------------------------------------------------------------

// CLI11 reads "--separator=" as an option still waiting for its value and takes the next argument,
// which would turn a picture name into the separator. Spell it as an option with an empty value.
std::vector<std::string> SplitEmptyAssignments(const std::vector<std::string>& args) {
  std::vector<std::string> result;
  result.reserve(args.size() + 1);
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (arg == "--") optionsEnded = true;
    if (!optionsEnded && arg.size() > 3 && arg.starts_with("--") && arg.ends_with('=') &&
        arg.find('=') == arg.size() - 1) {
      result.push_back(arg.substr(0, arg.size() - 1));
      result.emplace_back();
    } else {
      result.push_back(arg);
    }
  }
  return result;
}

// The first word of CLI11's message that looks like an option ("--range", "-o").
std::string OptionNameIn(const std::string& text) {
  for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
    if (at > 0 && text[at - 1] != ' ') continue;
    std::size_t end = at;
    while (end < text.size() && text[end] == '-') ++end;
    if (end - at > 2 || end >= text.size() ||
        !std::isalpha(static_cast<unsigned char>(text[end]))) {
      continue;
    }
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
      ++end;
    }
    return text.substr(at, end - at);
  }
  return {};
}

// CLI11 words its errors in English; the tool speaks German like the window.
std::string GermanParseError(const CLI::ParseError& error) {
  const std::string text = error.what();
  const std::string option = OptionNameIn(text);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::size_t colon = text.find(": ");
    return "Unbekannte Option: " + (colon == std::string::npos ? text : text.substr(colon + 2));
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    if (text.find("missing") != std::string::npos) return "Option " + option + ": Wert fehlt";
    return "Option " + option + " darf nur einmal angegeben werden";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && !option.empty()) {
    return "Option " + option + " nimmt keinen Wert";
  }
  return "Ungültiger Aufruf (" + text + ")";
}

// Whether every character of the UTF-8 text exists in Windows-1252 (the conversion would
// otherwise put "?" in its place without a word).
bool FitsCp1252(const std::string& utf8) {
  return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
}

TPixelForm ParseForm(const std::string& text) {
  if (text == "winrgb") return pfWinRGB;
  if (text == "hex") return pfHtmlHex;
  if (text == "normalized") return pfNormalized;
  throw EUsageError("Unbekannte Zahlenform „" + text + "“ (erlaubt: winrgb, hex, normalized)");
}

std::int16_t ParseRange(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || value < 1 || value > kMaxRange) {
    throw EUsageError("Ungültiger Bereich „" + text + "“ für --range (erlaubt: 1 bis 32767)");
  }
  return static_cast<std::int16_t>(value);
}

std::string ParseSeparator(const std::string& utf8) {
  if (Utf8Length(utf8) > kMaxSeparatorLength) {
    throw EUsageError("Das Trennzeichen „" + utf8 + "“ ist länger als 10 Zeichen");
  }
  if (!FitsCp1252(utf8)) {
    throw EUsageError("Das Trennzeichen „" + utf8 + "“ enthält Zeichen außerhalb von Windows-1252");
  }
  return Utf8ToCp1252(utf8);
}

char ParseDecimalSeparator(const std::string& utf8) {
  if (Utf8Length(utf8) != 1 || !FitsCp1252(utf8)) {
    throw EUsageError("Das Dezimaltrennzeichen „" + utf8 +
                      "“ muss genau ein Zeichen aus Windows-1252 sein");
  }
  return Utf8ToCp1252(utf8)[0];
}

void CheckOutputNames(const TMatrixToolArguments& arguments) {
  std::map<std::string, const std::string*> owners;
  for (const std::string& picture : arguments.Pictures) {
    const std::string target = OutputDirTarget(*arguments.OutputDir, picture);
    const auto [it, inserted] = owners.emplace(target, &picture);
    if (!inserted) {
      throw EUsageError("Die Bilder „" + *it->second + "“ und „" + picture + "“ ergäben beide „" +
                        target + "“");
    }
  }
}

// --- Conversion into a stream -----------------------------------------------------------------

// The window's view of a run, reduced to what a stream has: the lines and the progress.
class TStreamView : public TConversionView {
 public:
  TStreamView(TOutputLines& lines, TProgressDisplay& progress)
      : lines_(lines), progress_(progress) {}

  void SetStatus(std::string_view text) override {
    if (text == kStatusIdle) {
      // The run resets the bar to 0 after this; that is no progress to show.
      progress_.SetPhase({});
      progress_.Clear();
    } else {
      // The status without its "Status: " label.
      const std::size_t at = text.find(' ');
      progress_.SetPhase(at == std::string_view::npos ? text : text.substr(at + 1));
    }
  }
  void SetProgressMax(int maximum) override { progress_.SetMax(maximum); }
  void SetProgressPosition(int position) override { progress_.SetPosition(position); }
  void RepaintProgress() override {}
  void SetBusyCursor(bool) override {}
  void SetSaveEnabled(bool) override {}
  TOutputLines& Lines() override { return lines_; }

 private:
  TOutputLines& lines_;
  TProgressDisplay& progress_;
};

void ConvertInto(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress) {
  TStreamLines lines(writer);
  TStreamView view(lines, progress);
  RunConversion(raster, options, view);
  writer.Flush();
}

// A new file beside the target, removed again unless Commit() renamed it into place.
class TTemporaryFile {
 public:
  TTemporaryFile(const std::string& target, const std::filesystem::path& directory) {
    const std::string base = std::filesystem::path(target).filename().string();
    std::random_device entropy;
    std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                           static_cast<std::uint64_t>(::getpid()));
    // O_EXCL makes a name that another process took a retry, never a shared file.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[24];
      const auto [end, ec] = std::to_chars(suffix, suffix + sizeof suffix, random(), 36);
      path_ = (directory / ("." + base + "." + std::string(suffix, end) + ".tmp")).string();
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST && errno != EINTR) break;
    }
    ThrowSystemError(errno, kMsgCannotCreate, target);
  }
  ~TTemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Fd() const noexcept { return fd_; }

  // Syncs, closes and renames onto `target`. Throws on any failure, leaving the target alone.
  void Commit(const std::string& target, const std::string& renameTo) {
    if (::fsync(fd_) != 0) ThrowSystemError(errno, kMsgWriteFailed, target);
    const int fd = fd_;
    fd_ = -1;
    // A close can report a write that the file system deferred (NFS, quotas).
    if (::close(fd) != 0) ThrowSystemError(errno, kMsgWriteFailed, target);
    if (::rename(path_.c_str(), renameTo.c_str()) != 0) {
      ThrowSystemError(errno, kMsgCannotReplace, target);
    }
    committed_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Makes the rename itself durable. Best effort: the data is already synced.
void SyncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes into a device or pipe, which cannot be replaced by a rename.
void WriteSpecialFile(TPictureRaster& raster, const TConvertOptions& options,
                      const std::string& target, const std::string& path,
                      TProgressDisplay& progress) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(errno, kMsgCannotCreate, target);
  try {
    TFdWriter writer(fd, target);
    ConvertInto(raster, options, writer, progress);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) ThrowSystemError(errno, kMsgWriteFailed, target);
}

}  // namespace

// --- Arguments ----------------------------------------------------------------------------------

TMatrixToolArguments ParseMatrixToolArguments(const std::vector<std::string>& rawArgs) {
  CLI::App app{"", kProgramName};
  app.set_help_flag();  // the help is German, see MatrixToolHelp
  bool help = false;
  bool fraction = false;
  bool gray = false;
  std::string form, range, separator, decimalSeparator, output, outputDir;
  std::vector<std::string> pictures;
  app.add_flag("-h,--help", help);
  CLI::Option* formOption = app.add_option("--form", form);
  CLI::Option* rangeOption = app.add_option("--range", range);
  app.add_flag("--fraction", fraction);
  app.add_flag("--gray", gray);
  CLI::Option* separatorOption = app.add_option("--separator", separator);
  CLI::Option* decimalOption = app.add_option("--decimal-separator", decimalSeparator);
  CLI::Option* outputOption = app.add_option("-o,--output", output);
  CLI::Option* outputDirOption = app.add_option("--output-dir", outputDir);
  app.add_option("PICTURE", pictures);

  // CLI11 takes the arguments last to first.
  std::vector<std::string> args = SplitEmptyAssignments(rawArgs);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    throw EUsageError(GermanParseError(error));
  }

  TMatrixToolArguments result;
  result.Help = help;
  if (help) return result;

  if (formOption->count() > 0) result.Options.Form = ParseForm(form);
  if (rangeOption->count() > 0) result.Options.Range = ParseRange(range);
  result.Options.RoundValues = !fraction;
  result.Options.GrayFirst = gray;
  if (separatorOption->count() > 0) result.Options.Separator = ParseSeparator(separator);
  if (decimalOption->count() > 0) result.DecimalSeparator = ParseDecimalSeparator(decimalSeparator);

  result.Pictures = std::move(pictures);
  if (result.Pictures.empty()) throw EUsageError("Kein Bild angegeben");
  if (outputOption->count() > 0) {
    if (outputDirOption->count() > 0) {
      throw EUsageError("-o und --output-dir schließen einander aus");
    }
    if (result.Pictures.size() > 1) {
      throw EUsageError("-o nimmt nur ein Bild; für mehrere Bilder --output-dir verwenden");
    }
    if (output.empty()) throw EUsageError("-o braucht einen Dateinamen");
    result.OutputFile = output;
  }
  if (outputDirOption->count() > 0) {
    if (outputDir.empty()) throw EUsageError("--output-dir braucht ein Verzeichnis");
    result.OutputDir = outputDir;
    CheckOutputNames(result);
  }
  return result;
}

std::string MatrixToolHelp() {
  return "Aufruf: karvelin-matrix [Optionen] BILD...\n"
         "\n"
         "Wandelt BMP-Bilder in eine Textmatrix aus Zahlen um, Byte für Byte wie die mit\n"
         "„Textdatei speichern“ gesicherte Datei des Fensters: eine Zeile je Pixelzeile, jeder\n"
         "Wert gefolgt vom Trennzeichen, jede Zeile mit CR LF beendet, Zeichensatz Windows-1252.\n"
         "\n"
         "Optionen:\n"
         "  --form winrgb|hex|normalized   Zahlenform: Win RGB, HTML Hexadezimal oder normiert\n"
         "                                 (Vorgabe: normalized)\n"
         "  --range N                      normiert auf 0 bis N, N von 1 bis 32767 (Vorgabe: 255)\n"
         "  --fraction                     Dezimalbrüche statt gerundeter Werte\n"
         "  --gray                         vorher in Graustufen umwandeln\n"
         "  --separator TEXT               Trennzeichen, bis zu 10 Zeichen, auch leer\n"
         "                                 (Vorgabe: ein Tabulator)\n"
         "  --decimal-separator Z          Dezimaltrennzeichen der Brüche\n"
         "                                 (Vorgabe: aus den Ländereinstellungen)\n"
         "  -o, --output DATEI             ein Bild: in DATEI schreiben statt auf die\n"
         "                                 Standardausgabe\n"
         "  --output-dir VERZ              mehrere Bilder: je VERZ/NAME.txt, NAME der Dateiname\n"
         "                                 des Bildes ohne seine letzte Endung\n"
         "  -h, --help                     diese Hilfe\n"
         "\n"
         "Ein Trennzeichen, das mit „-“ beginnt, wird als --separator=TEXT angegeben,\n"
         "ein leeres als --separator=.\n"
         "\n"
         "Exit-Status: 0 alle Bilder umgewandelt, 1 mindestens ein Bild fehlgeschlagen,\n"
         "2 falscher Aufruf.\n";
}

std::string OutputDirTarget(const std::string& dir, const std::string& picture) {
  const std::filesystem::path name = std::filesystem::path(picture).filename();
  return (std::filesystem::path(dir) / name.stem()).string() + ".txt";
}

// --- Progress -----------------------------------------------------------------------------------

void TProgressDisplay::SetPhase(std::string_view phase) {
  phase_ = phase;
  position_ = -1;
  shownPercent_ = -1;
}

void TProgressDisplay::Update(int position) {
  position_ = position;
  if (phase_.empty()) return;
  const long long rows = static_cast<long long>(max_) + 1;
  const int percent = static_cast<int>((static_cast<long long>(position) + 1) * 100 / rows);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  shown_ = true;
  WriteMessage(fd_, "\r" + name_ + ": " + phase_ + " " + std::to_string(percent) + " %\x1b[K");
}

void TProgressDisplay::Clear() noexcept {
  if (!shown_) return;
  shown_ = false;
  WriteMessage(fd_, "\r\x1b[K");
}

// --- Writing ------------------------------------------------------------------------------------

TFdWriter::TFdWriter(int fd, std::string what)
    : fd_(fd), what_(std::move(what)), buffer_(kBufferSize) {}

void TFdWriter::Write(std::string_view bytes) {
  total_ += bytes.size();
  if (bytes.size() > buffer_.size() - used_) {
    Flush();
    // A piece as large as the buffer gains nothing from a copy.
    if (bytes.size() >= buffer_.size()) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TFdWriter::Flush() {
  const std::size_t size = used_;
  used_ = 0;
  WriteAll(buffer_.data(), size);
}

void TFdWriter::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, kMsgWriteFailed, what_);
    }
    // A write that takes nothing would loop forever.
    if (n == 0) ThrowSystemError(EIO, kMsgWriteFailed, what_);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void TStreamLines::Clear() {
  if (length_ != 0) throw std::logic_error("TStreamLines::Clear after output was written");
}

void TStreamLines::Add(std::string_view text) {
  writer_.Write(text);
  writer_.Write("\r\n");
  length_ += text.size() + 2;
}

std::string TStreamLines::Text() const {
  throw std::logic_error("TStreamLines keeps no text; ask TextLength");
}

void WriteMatrixToFd(TPictureRaster& raster, const TConvertOptions& options, int fd,
                     const std::string& what, TProgressDisplay& progress) {
  TFdWriter writer(fd, what);
  ConvertInto(raster, options, writer, progress);
}

void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress) {
  // Replace what a symbolic link points to, not the link.
  std::string path = target;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  bool exists = false;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) ThrowSystemError(EISDIR, kMsgCannotCreate, target);
    if (!S_ISREG(status.st_mode)) {
      WriteSpecialFile(raster, options, target, path, progress);
      return;
    }
    exists = true;
  }

  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) directory = ".";
  TTemporaryFile temporary(path, directory);
  TFdWriter writer(temporary.Fd(), target);
  ConvertInto(raster, options, writer, progress);
  // The replaced file keeps its permissions, as it would when overwritten in place.
  if (exists) ::fchmod(temporary.Fd(), status.st_mode & 07777);
  temporary.Commit(target, path);
  SyncDirectory(directory);
}

// --- The tool -----------------------------------------------------------------------------------

int RunMatrixTool(const std::vector<std::string>& args, int outFd, int errFd) {
  TMatrixToolArguments arguments;
  try {
    arguments = ParseMatrixToolArguments(args);
  } catch (const EUsageError& error) {
    WriteMessage(errFd, std::string(kProgramName) + ": " + error.what() +
                            "\nHilfe: " + kProgramName + " --help\n");
    return 2;
  }
  if (arguments.Help) {
    try {
      TFdWriter writer(outFd, kStandardOutput);
      writer.Write(MatrixToolHelp());
      writer.Flush();
    } catch (const std::exception& error) {
      WriteMessage(errFd, std::string(kProgramName) + ": " + error.what() + "\n");
      return 1;
    }
    return 0;
  }

  if (arguments.DecimalSeparator) {
    SetDecimalSeparator(*arguments.DecimalSeparator);
  } else {
    RefreshDecimalSeparator();
  }

  const bool terminal = ::isatty(errFd) == 1;
  bool failed = false;
  for (const std::string& name : arguments.Pictures) {
    bool ok = false;
    std::string message;
    try {
      TPicture picture;
      picture.LoadFromFile(name);
      TPicturePixels raster(picture);
      const long long pixels = static_cast<long long>(raster.Width()) * raster.Height();
      TProgressDisplay progress(errFd, name, terminal && pixels > kProgressMinPixels);
      if (arguments.OutputFile) {
        WriteMatrixFile(raster, arguments.Options, *arguments.OutputFile, progress);
      } else if (arguments.OutputDir) {
        WriteMatrixFile(raster, arguments.Options, OutputDirTarget(*arguments.OutputDir, name),
                        progress);
      } else {
        WriteMatrixToFd(raster, arguments.Options, outFd, kStandardOutput, progress);
      }
      ok = true;
    } catch (const std::bad_alloc&) {
      message = kMsgOutOfMemory;
    } catch (const std::exception& error) {
      message = error.what();
    }
    if (!ok) {
      WriteMessage(errFd, name + ": " + message + "\n");
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace karvelin
