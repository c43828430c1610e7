#include "matrix_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "karvelin_version.h"
#include "locale_text.h"
#include "picture.h"
#include "picture_input.h"
#include "pixel_form.h"

namespace karvelin {
namespace {

constexpr const char* kProgramName = "karvelin-matrix";
// Below this a conversion is over before a percentage would be worth reading.
constexpr std::uint64_t kProgressMinPixels = 1'000'000;
// The bytes that the progress display is told about at once.
constexpr int kProgressStride = 1 << 16;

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
    TFileIdentity targetFile;
    if (!FileIdentity(target, targetFile)) return;
    for (const std::string& picture : arguments_.Pictures) {
      TFileIdentity pictureFile;
      if (picture != "-" && FileIdentity(picture, pictureFile) && pictureFile == targetFile) {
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
    LoadPicture(name, inFd_, picture);
    CheckHasPixels(picture);
    TPicturePixels raster(picture);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(raster.Width()) * static_cast<std::uint64_t>(raster.Height());
    const bool terminal = !arguments_.Quiet && IsTerminal(errFd_);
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
      std::vector<TColor> row(static_cast<std::size_t>(width));
      for (int y = 0; y < height; ++y) {
        raster.GetRow(0, y, row);
        for (int x = 0; x < width; ++x) {
          raster.SetPixel(x, y, ColorToGray(row[static_cast<std::size_t>(x)]));
        }
        const std::uint64_t before = done;
        done += static_cast<std::uint64_t>(width);
        if (before / kProgressStride != done / kProgressStride) progress.SetDone(done);
      }
    }
    progress.SetPhase(Tr(kTxtPhaseMatrix), total);
    // A row, or as much of it as the writer's buffer takes, goes through the core's row routine.
    const std::size_t room = MaxPixelTextLength(options);
    std::vector<TColor> pixels(std::min<std::size_t>(width, TFdWriter::kBufferSize / room));
    std::uint64_t done = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width;) {
        const std::size_t count = std::min<std::size_t>(pixels.size(), width - x);
        raster.GetRow(x, y, std::span(pixels.data(), count));
        writer.Commit(
            FormatPixels(std::span(pixels.data(), count), options, writer.Reserve(count * room)));
        x += static_cast<int>(count);
      }
      const std::uint64_t before = done;
      done += static_cast<std::uint64_t>(width);
      if (before / kProgressStride != done / kProgressStride) progress.SetDone(done);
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
