#include "matrix_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "arguments.h"
#include "karvelin_version.h"
#include "locale_text.h"
#include "picture.h"
#include "pixel_form.h"

namespace karvelin {
namespace {

constexpr const char* kProgramName = "karvelin-matrix";
// Below this a conversion is over before a percentage would be worth reading.
constexpr std::uint64_t kProgressMinPixels = 1'000'000;
// Standard input is read whole; no picture that can load is larger.
constexpr std::uint64_t kMaxInputBytes = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);
// The bytes that the progress display is told about at once.
constexpr int kProgressStride = 1 << 16;

// What a file's first bytes say it is, beside the kinds that load.
const char* ForeignFormat(std::string_view head) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (at(0, "\xFF\xD8\xFF")) return "JPEG";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "GIF";
  if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4))) return "TIFF";
  if (at(0, "RIFF") && at(8, "WEBP")) return "WebP";
  if (at(4, "ftyp")) return "HEIF/AVIF";
  if (at(0, "8BPS")) return "PSD";
  if (at(0, "qoif")) return "QOI";
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t')) {
    return "Netpbm";
  }
  return nullptr;
}

enum class TKind { None, Bitmap, Icon, Metafile };

TKind KindOfContent(std::string_view head) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(0, "BM")) return TKind::Bitmap;
  if (at(0, std::string_view("\0\0\1\0", 4))) return TKind::Icon;
  if (at(0, "\xD7\xCD\xC6\x9A")) return TKind::Metafile;
  if (at(0, std::string_view("\1\0\0\0", 4)) && at(40, " EMF")) return TKind::Metafile;
  return TKind::None;
}

[[noreturn]] void ThrowCannotOpen(const std::string& display, int code) {
  throw ESystemError(code,
                     FormatPattern(TrCore(kMsgCannotOpen), {display}) + ": " + SystemReason(code));
}

void LoadFromStandardInput(int inFd, TPicture& picture) {
  const std::string display = Tr(kTxtStandardInput);
  // Room in front of the data for the stored-block header: name length, class name, byte count.
  constexpr std::size_t kRoom = 1 + 9 + 4;
  std::vector<std::uint8_t> block(kRoom);
  for (;;) {
    if (block.size() - kRoom > kMaxInputBytes) {
      throw EOutOfMemory(FormatPattern(TrCore(kMsgFileTooLarge), {display}));
    }
    const std::size_t used = block.size();
    block.resize(used + (std::size_t{1} << 16) + used / 2);
    const ssize_t n = ::read(inFd, block.data() + used, block.size() - used);
    if (n < 0 && errno == EINTR) {
      block.resize(used);
      continue;
    }
    if (n < 0) ThrowCannotOpen(display, errno);
    block.resize(used + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  const std::string_view data(reinterpret_cast<const char*>(block.data()) + kRoom,
                              block.size() - kRoom);
  const std::string_view head = data.substr(0, 64);
  const char* className = nullptr;
  switch (KindOfContent(head)) {
    case TKind::Bitmap:
      className = "TBitmap";
      break;
    case TKind::Icon:
      className = "TIcon";
      break;
    case TKind::Metafile:
      className = "TMetafile";
      break;
    case TKind::None:
      if (const char* format = ForeignFormat(head)) {
        throw EInvalidGraphic(FormatText(kTxtNotBmp, {format}));
      }
      throw EInvalidGraphic(Tr(kTxtUnknownContent));
  }
  const std::size_t nameLength = std::strlen(className);
  const std::size_t start = kRoom - 1 - nameLength - 4;
  block[start] = static_cast<std::uint8_t>(nameLength);
  std::memcpy(block.data() + start + 1, className, nameLength);
  const std::uint32_t count = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    block[start + 1 + nameLength + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  picture.LoadFromStoredData(std::span<const std::uint8_t>(block).subspan(start));
}

// Refuses a file whose first bytes say that it is another format than its extension claims,
// and gives a failure to open its reason.
void CheckFile(const std::string& name) {
  const std::string display = SafeName(name);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowCannotOpen(display, errno);
  struct stat status {};
  char head[64];
  ssize_t n = -1;
  int code = 0;
  if (::fstat(fd, &status) != 0) {
    code = errno;
  } else if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
  } else if (S_ISREG(status.st_mode)) {
    n = ::read(fd, head, sizeof head);
    if (n < 0) code = errno;
  }
  ::close(fd);
  if (code != 0) ThrowCannotOpen(display, code);
  if (n <= 0) return;
  const std::string_view bytes(head, static_cast<std::size_t>(n));
  std::string extension = FileExtension(name);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "bmp" && KindOfContent(bytes) != TKind::Bitmap) {
    if (const char* format = ForeignFormat(bytes)) {
      throw EInvalidGraphic(FormatText(kTxtNotBmp, {format}));
    }
  }
}

// Only a raster has pixels: an icon or a metafile fails before any output is opened.
void CheckHasPixels(const TPicture& picture) {
  const TGraphic* graphic = picture.Graphic();
  if (graphic == nullptr || picture.Bitmap() != nullptr) return;
  const std::string reason = LocalizeCoreMessage(kMsgNotABitmap);
  if (dynamic_cast<const TIcon*>(graphic) != nullptr) {
    throw EInvalidOperation(FormatText(kTxtIconHasNoPixels, {reason}));
  }
  throw EInvalidOperation(FormatText(kTxtMetafileHasNoPixels, {reason}));
}

// Messages in the terminal's encoding.
void Say(int fd, std::string_view utf8) {
  WriteMessage(fd, ToLocaleEncoding(utf8));
}

void WriteStatic(int fd, const char* text) noexcept {
  WriteMessage(fd, text);
}

class TTool {
 public:
  TTool(int inFd, int outFd, int errFd) : inFd_(inFd), outFd_(outFd), errFd_(errFd) {}

  int Run(const std::vector<std::string>& args);

 private:
  int Usage(const std::string& message) {
    Say(errFd_, std::string(kProgramName) + ": " + message + "\n" + Tr(kTxtTryHelp) + "\n");
    return 2;
  }
  int PrintOut(const std::string& text);
  void CheckOutputsAreNotInputs() const;
  // Converts one picture; false after a failure that it has reported.
  bool ConvertOne(const std::string& name, const std::optional<std::string>& target);

  int inFd_;
  int outFd_;
  int errFd_;
  TMatrixToolArguments arguments_;
};

int TTool::PrintOut(const std::string& text) {
  try {
    TFdWriter writer(outFd_, Tr(kTxtStandardOutput));
    writer.Write(ToLocaleEncoding(text));
    writer.Flush();
  } catch (const EBrokenPipe&) {
    return kExitBrokenPipe;
  } catch (const std::exception& error) {
    Say(errFd_, std::string(kProgramName) + ": " + error.what() + "\n");
    return 1;
  }
  return 0;
}

void TTool::CheckOutputsAreNotInputs() const {
  const auto check = [&](const std::string& target) {
    if (target == "-") return;
    dev_t targetDevice{};
    ino_t targetInode{};
    if (!FileIdentity(target, targetDevice, targetInode)) return;
    for (const std::string& picture : arguments_.Pictures) {
      dev_t device{};
      ino_t inode{};
      if (picture != "-" && FileIdentity(picture, device, inode) && device == targetDevice &&
          inode == targetInode) {
        throw EUsageError(FormatText(kTxtOutputIsInput, {SafeName(target), SafeName(picture)}));
      }
    }
  };
  if (arguments_.OutputFile) check(*arguments_.OutputFile);
  if (arguments_.OutputDir) {
    for (const std::string& picture : arguments_.Pictures) {
      check(OutputDirTarget(*arguments_.OutputDir, picture));
    }
  }
}

bool TTool::ConvertOne(const std::string& name, const std::optional<std::string>& target) {
  const std::string display = name == "-" ? Tr(kTxtStandardInput) : SafeName(name);
  std::string message;
  try {
    TPicture picture;
    if (name != "-") CheckFile(name);
    LoadPicture(name, inFd_, picture);
    CheckHasPixels(picture);
    TPicturePixels raster(picture);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(raster.Width()) * static_cast<std::uint64_t>(raster.Height());
    const bool terminal = !arguments_.Quiet && ::isatty(errFd_) == 1;
    TProgressDisplay progress(errFd_, ToLocaleEncoding(display),
                              terminal && pixels > kProgressMinPixels);
    if (target) {
      TOutputTarget output(*target, outFd_);
      TFdWriter writer(output.Fd(), output.DisplayName());
      WriteMatrix(raster, arguments_.Options, writer, progress);
      output.Commit();
      // Known at the start or only once a rename was refused (a mounted file).
      if (!output.Note().empty() && !arguments_.Quiet) {
        Say(errFd_, display + ": " + output.Note() + "\n");
      }
    } else {
      TFdWriter writer(outFd_, Tr(kTxtStandardOutput));
      WriteMatrix(raster, arguments_.Options, writer, progress);
    }
    return true;
  } catch (const EBrokenPipe&) {
    throw;
  } catch (const std::bad_alloc&) {
    message = LocalizeCoreMessage(kMsgOutOfMemory);
  } catch (const ESystemError& error) {
    message = error.what();  // already in the user's language
  } catch (const std::exception& error) {
    message = LocalizeCoreMessage(error.what());
  }
  Say(errFd_, display + ": " + message + "\n");
  return false;
}

int TTool::Run(const std::vector<std::string>& args) {
  try {
    arguments_ = ParseMatrixToolArguments(args);
    if (!arguments_.Help && !arguments_.Version) CheckOutputsAreNotInputs();
  } catch (const EUsageError& error) {
    return Usage(error.what());
  } catch (const std::bad_alloc&) {
    return Usage(LocalizeCoreMessage(kMsgOutOfMemory));
  }
  if (arguments_.Help) return PrintOut(Tr(kTxtHelp));
  if (arguments_.Version)
    return PrintOut(std::string(kProgramName) + " " + KARVELIN_VERSION + "\n");

  if (arguments_.DecimalSeparator) {
    SetDecimalSeparator(*arguments_.DecimalSeparator);
  } else {
    RefreshDecimalSeparator();
  }

  std::size_t failures = 0;
  try {
    for (const std::string& name : arguments_.Pictures) {
      std::optional<std::string> target = arguments_.OutputFile;
      if (arguments_.OutputDir) target = OutputDirTarget(*arguments_.OutputDir, name);
      if (!ConvertOne(name, target)) ++failures;
    }
  } catch (const EBrokenPipe&) {
    return kExitBrokenPipe;
  }
  if (failures > 0 && arguments_.Pictures.size() > 1) {
    Say(errFd_, std::string(kProgramName) + ": " +
                    FormatText(kTxtSummary, {std::to_string(failures),
                                             std::to_string(arguments_.Pictures.size())}) +
                    "\n");
  }
  return failures > 0 ? 1 : 0;
}

}  // namespace

void WriteMatrix(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress) {
  // A picture without rows or without columns yields no lines at all.
  const int width = raster.Width();
  const int height = raster.Height();
  if (width > 0 && height > 0) {
    const std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    if (options.GrayFirst) {
      progress.SetPhase(Tr(kTxtPhaseGray), total);
      std::uint64_t done = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          raster.SetPixel(x, y, ColorToGray(raster.GetPixel(x, y)));
          if ((++done & (kProgressStride - 1)) == 0) progress.SetDone(done);
        }
      }
    }
    progress.SetPhase(Tr(kTxtPhaseMatrix), total);
    const std::size_t room = MaxPixelTextLength(options);
    std::uint64_t done = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const TColor color = raster.GetPixel(x, y);
        writer.Commit(FormatPixel(color, options, writer.Reserve(room)));
        if ((++done & (kProgressStride - 1)) == 0) progress.SetDone(done);
      }
      writer.Write("\r\n");
    }
  }
  progress.Clear();
  writer.Flush();
}

void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress) {
  TOutputTarget output(target, 1);
  TFdWriter writer(output.Fd(), output.DisplayName());
  WriteMatrix(raster, options, writer, progress);
  output.Commit();
}

void LoadPicture(const std::string& name, int inFd, TPicture& picture) {
  if (name == "-") {
    LoadFromStandardInput(inFd, picture);
  } else {
    picture.LoadFromFile(name);
  }
}

int RunMatrixTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd) {
  try {
    InitLocale();
    TTool tool(inFd, outFd, errFd);
    return tool.Run(args);
  } catch (const std::bad_alloc&) {
    // Nothing may be allocated here: the texts are constants.
    WriteStatic(errFd, kProgramName);
    WriteStatic(errFd, ": ");
    WriteStatic(errFd, GermanMessages() ? kMsgOutOfMemory : "out of memory");
    WriteStatic(errFd, "\n");
    return 1;
  } catch (const std::exception& error) {
    WriteStatic(errFd, kProgramName);
    WriteStatic(errFd, ": ");
    WriteStatic(errFd, error.what());
    WriteStatic(errFd, "\n");
    return 1;
  }
}

}  // namespace karvelin
