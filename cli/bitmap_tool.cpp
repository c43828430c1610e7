#include "bitmap_tool.h"

#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string_view>

#include "arguments.h"
#include "bitmap_texts.h"
#include "cp1252.h"
#include "file_head.h"
#include "karvelin_version.h"
#include "locale_text.h"
#include "matrix_tool.h"
#include "number_text.h"
#include "output.h"
#include "pixel_form.h"
#include "tool_entry.h"

namespace karvelin {
namespace {

constexpr const char* kProgramName = "karvelin-bitmap";
// Below this a matrix is read before a percentage would be worth reading.
constexpr std::uint64_t kProgressMinBytes = 8'000'000;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

enum class TOptionId {
  Form,
  Range,
  Separator,
  DecimalSeparator,
  Encoding,
  Output,
  Quiet,
  Help,
  Version
};

constexpr int Id(TOptionId id) noexcept {
  return static_cast<int>(id);
}

constexpr TOptionInfo kOptions[] = {
    {"form", 0, true, Id(TOptionId::Form)},
    {"range", 0, true, Id(TOptionId::Range)},
    {"separator", 0, true, Id(TOptionId::Separator)},
    {"decimal-separator", 0, true, Id(TOptionId::DecimalSeparator)},
    {"encoding", 0, true, Id(TOptionId::Encoding)},
    {"output", 'o', true, Id(TOptionId::Output)},
    {"quiet", 'q', false, Id(TOptionId::Quiet)},
    {"help", 'h', false, Id(TOptionId::Help)},
    {"version", 0, false, Id(TOptionId::Version)},
};

struct TBitmapToolArguments {
  TMatrixLayout Layout;
  std::optional<char> DecimalSeparator;
  std::string Matrix;
  std::optional<std::string> OutputFile;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

TMatrixForm ParseMatrixForm(const std::string& text) {
  if (text == "auto") return TMatrixForm::Auto;
  if (text == "winrgb") return TMatrixForm::WinRGB;
  if (text == "hex") return TMatrixForm::HtmlHex;
  if (text == "normalized") return TMatrixForm::NormalizedGray;
  throw EUsageError(FormatText(kTxtBmpBadForm, {SafeName(text)}));
}

TMatrixEncoding ParseEncoding(const std::string& text) {
  if (text == "windows-1252") return TMatrixEncoding::Cp1252;
  if (text == "utf-8") return TMatrixEncoding::Utf8;
  throw EUsageError(FormatText(kTxtBadEncoding, {SafeName(text)}));
}

TBitmapToolArguments ParseBitmapToolArguments(const std::vector<std::string>& args) {
  TRawArguments raw = ScanArguments(args, kOptions);
  const auto given = [&](TOptionId id) { return raw.Values.contains(Id(id)); };
  const auto valueOf = [&](TOptionId id) -> const std::string& { return raw.Values.at(Id(id)); };

  TBitmapToolArguments result;
  result.Help = given(TOptionId::Help);
  result.Version = given(TOptionId::Version);
  if (result.Help || result.Version) return result;

  TMatrixLayout& layout = result.Layout;
  if (given(TOptionId::Range)) {
    layout.Range = ParseRange(valueOf(TOptionId::Range));
    layout.Form = TMatrixForm::NormalizedGray;
  }
  if (given(TOptionId::Form)) layout.Form = ParseMatrixForm(valueOf(TOptionId::Form));
  if (given(TOptionId::Separator)) layout.Separator = ParseSeparator(valueOf(TOptionId::Separator));
  if (given(TOptionId::DecimalSeparator)) {
    result.DecimalSeparator = ParseDecimalSeparator(valueOf(TOptionId::DecimalSeparator));
  }
  if (given(TOptionId::Encoding)) layout.Encoding = ParseEncoding(valueOf(TOptionId::Encoding));
  result.Quiet = given(TOptionId::Quiet);
  if (given(TOptionId::Output)) {
    if (valueOf(TOptionId::Output).empty()) throw EUsageError(Tr(kTxtOutputNeedsName));
    result.OutputFile = valueOf(TOptionId::Output);
  }
  if (raw.Operands.size() != 1) throw EUsageError(Tr(kTxtBmpOneMatrix));
  result.Matrix = raw.Operands[0];
  return result;
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class TTool {
 public:
  TTool(int inFd, int outFd, int errFd) : inFd_(inFd), outFd_(outFd), errFd_(errFd) {}
  int Run(const std::vector<std::string>& args);

 private:
  void Say(std::string_view utf8) const { WriteMessage(errFd_, ToLocaleEncoding(utf8)); }
  int Usage(const std::string& message) const {
    Say(std::string(kProgramName) + ": " + message + "\n" + Tr(kTxtBmpTryHelp) + "\n");
    return 2;
  }
  int PrintOut(const std::string& text) const;
  void CheckArguments() const;
  int Convert();

  int inFd_;
  int outFd_;
  int errFd_;
  TBitmapToolArguments arguments_;
};

int TTool::PrintOut(const std::string& text) const {
  try {
    TFdWriter writer(outFd_, Tr(kTxtStandardOutput));
    writer.Write(ToLocaleEncoding(text));
    writer.Flush();
  } catch (const EBrokenPipe&) {
    return kExitBrokenPipe;
  } catch (const std::exception& error) {
    Say(std::string(kProgramName) + ": " + error.what() + "\n");
    return 1;
  }
  return 0;
}

void TTool::CheckArguments() const {
  const TMatrixLayout& layout = arguments_.Layout;
  if (layout.Form == TMatrixForm::NormalizedGray && layout.Separator &&
      layout.Separator->find(layout.DecimalSeparator) != std::string::npos) {
    const char decimal[] = {layout.DecimalSeparator, 0};
    throw EUsageError(FormatText(kTxtBmpSeparatorHasDecimal, {SafeText(Cp1252ToUtf8(decimal))}));
  }
  const bool toStandardOutput = !arguments_.OutputFile || *arguments_.OutputFile == "-";
  if (toStandardOutput && IsTerminal(outFd_)) throw EUsageError(Tr(kTxtBmpTerminal));
  if (arguments_.OutputFile && arguments_.Matrix != "-") {
    TFileIdentity output;
    TFileIdentity input;
    if (FileIdentity(*arguments_.OutputFile, output) && FileIdentity(arguments_.Matrix, input) &&
        output == input) {
      throw EUsageError(FormatText(
          kTxtOutputIsInput, {SafeName(*arguments_.OutputFile), SafeName(arguments_.Matrix)}));
    }
  }
}

int TTool::Convert() {
  const bool fromStandardInput = arguments_.Matrix == "-";
  const std::string display =
      fromStandardInput ? Tr(kTxtStandardInput) : SafeName(arguments_.Matrix);
  std::string message;
  int fd = inFd_;
  try {
    std::uint64_t size = 0;
    if (!fromStandardInput) {
      if (const int code = OpenFileForReading(arguments_.Matrix, fd, size); code != 0) {
        throw ESystemError(
            code, FormatPattern(TrCore(kMsgCannotOpen), {display}) + ": " + SystemReason(code));
      }
    }
    const bool terminal = !arguments_.Quiet && IsTerminal(errFd_);
    TProgressDisplay progress(errFd_, ToLocaleEncoding(display),
                              terminal && size > kProgressMinBytes);
    const TPixelRows rows = ReadMatrix(fd, display, arguments_.Layout, progress, size);
    progress.Clear();
    if (!fromStandardInput) CloseFile(fd);
    fd = -1;
    // The output is opened only now: a faulty matrix leaves no trace of a file.
    TOutputTarget output(arguments_.OutputFile.value_or("-"), outFd_);
    TFdWriter writer(output.Fd(), output.DisplayName());
    WriteBmp24(rows, writer);
    output.Commit();
    if (!output.Note().empty() && !arguments_.Quiet) Say(display + ": " + output.Note() + "\n");
    return 0;
  } catch (const EBrokenPipe&) {
    message.clear();
  } catch (const std::bad_alloc&) {
    message = LocalizeCoreMessage(kMsgOutOfMemory);
  } catch (const EMatrixError& error) {
    message = error.what();
  } catch (const ESystemError& error) {
    message = error.what();
  } catch (const std::exception& error) {
    message = LocalizeCoreMessage(error.what());
  }
  if (fd >= 0 && !fromStandardInput) CloseFile(fd);
  if (message.empty()) return kExitBrokenPipe;
  Say(display + ": " + message + "\n");
  return 1;
}

int TTool::Run(const std::vector<std::string>& args) {
  try {
    arguments_ = ParseBitmapToolArguments(args);
    if (!arguments_.Help && !arguments_.Version) {
      arguments_.Layout.DecimalSeparator = arguments_.DecimalSeparator
                                               ? *arguments_.DecimalSeparator
                                               : ReadRegionalDecimalSeparator();
      CheckArguments();
    }
  } catch (const EUsageError& error) {
    return Usage(error.what());
  } catch (const std::bad_alloc&) {
    return Usage(LocalizeCoreMessage(kMsgOutOfMemory));
  }
  if (arguments_.Help) return PrintOut(Tr(kTxtBmpHelp));
  if (arguments_.Version) {
    return PrintOut(std::string(kProgramName) + " " + KARVELIN_VERSION + "\n");
  }
  return Convert();
}

}  // namespace

void WriteBmp24(const TPixelRows& rows, TFdWriter& writer) {
  // The loader's limits keep the image below 1 GiB, so every size fits the 32-bit fields.
  const std::uint64_t imageSize = static_cast<std::uint64_t>(rows.Stride()) * rows.Height();
  std::string header;
  header.reserve(kFileHeaderSize + kInfoHeaderSize);
  header += "BM";
  PutLittleEndian(header, kFileHeaderSize + kInfoHeaderSize + imageSize, 4);
  PutLittleEndian(header, 0, 4);                                  // reserved
  PutLittleEndian(header, kFileHeaderSize + kInfoHeaderSize, 4);  // pixel data offset
  PutLittleEndian(header, kInfoHeaderSize, 4);
  PutLittleEndian(header, static_cast<std::uint64_t>(rows.Width()), 4);
  PutLittleEndian(header, static_cast<std::uint64_t>(rows.Height()), 4);  // bottom-up
  PutLittleEndian(header, 1, 2);                                          // planes
  PutLittleEndian(header, 24, 2);                                         // bits per pixel
  PutLittleEndian(header, 0, 4);                                          // BI_RGB
  PutLittleEndian(header, imageSize, 4);
  PutLittleEndian(header, 2835, 4);  // 72 dots per inch, as pixels per metre
  PutLittleEndian(header, 2835, 4);
  PutLittleEndian(header, 0, 4);  // colours used
  PutLittleEndian(header, 0, 4);  // important colours
  writer.Write(header);
  for (int y = rows.Height() - 1; y >= 0; --y) {
    const std::span<const std::uint8_t> row = rows.Row(y);
    writer.Write(std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  }
  writer.Flush();
}

int RunBitmapTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd) {
  return ReportFailures(kProgramName, errFd, [&] {
    InitLocale();
    TTool tool(inFd, outFd, errFd);
    return tool.Run(args);
  });
}

}  // namespace karvelin
