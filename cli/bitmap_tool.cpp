/*
 * Runs karvelin-bitmap on the descriptors it is given. RunBitmapTool builds a TBitmapTool, whose
 * overrides of TToolFrame's ParseArguments and Work do this tool's part. ParseArguments keeps the
 * parsed options in arguments_ and refuses bad combinations before anything is read. Work reads
 * the whole matrix into TPixelRows, and only after that opens the output and writes it through
 * WriteBmp24 or WritePng16. A failure inside Work's lambda becomes one message line after the
 * matrix's display name, with exit status 1.
 */
#include "bitmap_tool.h"

#include <optional>
#include <string_view>

#include "arguments.h"
#include "bitmap_texts.h"
#include "cp1252.h"
#include "file_head.h"
#include "locale_text.h"
#include "number_text.h"
#include "output.h"
#include "pixel_form.h"
#if KARVELIN_HAVE_FORMATS
#include "png_writer.h"
#endif
#include "terminal.h"
#include "tool_frame.h"

namespace karvelin {
namespace {

// Below this a matrix is read before a percentage would be worth reading.
constexpr std::uint64_t kProgressMinBytes = 8'000'000;
// The 14-byte file header and the 40-byte info header put the pixel data at offset 54.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

constexpr TToolDescription kBitmapTool{kBitmapToolName, &kTxtBmpHelp, &kTxtBmpTryHelp};

// Whether this build writes 16-bit PNG files (libpng came with the picture formats).
#if KARVELIN_HAVE_FORMATS
constexpr bool kWritesPng = true;
#else
// When false, CheckArguments refuses --depth=16 before reading, not after a whole matrix has been
// read.
constexpr bool kWritesPng = false;
#endif

// Tests for a ".png" ending with ASCII capitals folded: "x.PNG" passes and "x.png.txt" fails.
bool EndsInPng(std::string_view name) noexcept {
  // Keeps the substr below in range for a name shorter than the ending.
  if (name.size() < 4) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  constexpr std::string_view kPng = ".png";
  for (std::size_t i = 0; i < 4; ++i) {
    // Adding 32 lowers only 'A' to 'Z'. Every other byte, UTF-8 included, is compared as it is.
    const char c =
        ending[i] >= 'A' && ending[i] <= 'Z' ? static_cast<char>(ending[i] + 32) : ending[i];
    if (c != kPng[i]) return false;
  }
  return true;
}

// Appends the low `bytes` bytes of value, least significant first, and drops the rest. For
// example, 54 written with 4 bytes gives 36 00 00 00.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The matrix file being read, closed when the reading ends either way.
class TMatrixInput {
 public:
  TMatrixInput() = default;
  // Closes on every exit, so an exception from ReadMatrix leaves no descriptor open.
  ~TMatrixInput() { Close(); }
  TMatrixInput(const TMatrixInput&) = delete;
  TMatrixInput& operator=(const TMatrixInput&) = delete;

  // Returns a reference, so OpenFileForReading stores the descriptor straight into fd_.
  int& Fd() noexcept { return fd_; }
  // Resetting to -1 makes a later Close do nothing, as when the destructor runs after Work's own
  // Close.
  void Close() noexcept {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class TBitmapTool final : public TToolFrame {
 public:
  TBitmapTool(int inFd, int outFd, int errFd) : TToolFrame(kBitmapTool, inFd, outFd, errFd) {}

 private:
  const TCommonArguments& ParseArguments(const std::vector<std::string>& args) override;
  int Work() override;
  void CheckArguments() const;

  TBitmapToolArguments arguments_;
};

// With Help or Version set the other fields are not set, so checking them would refuse a valid
// call.
const TCommonArguments& TBitmapTool::ParseArguments(const std::vector<std::string>& args) {
  arguments_ = ParseBitmapToolArguments(args);
  if (!arguments_.Help && !arguments_.Version) CheckArguments();
  return arguments_;
}

void TBitmapTool::CheckArguments() const {
  const TMatrixReading& layout = arguments_.Reading;
  // Only the normalized form with an explicit separator is tested. A recognised separator, or the
  // hex and winrgb forms, skips the test.
  if (layout.Form == TMatrixForm::NormalizedGray && layout.Separator &&
      layout.Separator->find(layout.DecimalSeparator) != std::string::npos) {
    // A one-byte C string, so that the Windows-1252 byte becomes its UTF-8 form for the message.
    const char decimal[] = {layout.DecimalSeparator, 0};
    throw EUsageError(FormatText(kTxtBmpSeparatorHasDecimal, {SafeText(Cp1252ToUtf8(decimal))}));
  }
  // Both no -o and "-o -" write to OutFd.
  const bool toStandardOutput = !arguments_.OutputFile || *arguments_.OutputFile == "-";
  if (layout.Depth == 16) {
    if (!kWritesPng) throw EUsageError(Tr(kTxtBmpDepthUnavailable));
    // "-o -" skips the name test, because a PNG on standard output is allowed.
    if (!toStandardOutput && !EndsInPng(*arguments_.OutputFile)) {
      throw EUsageError(Tr(kTxtBmpDepthPng));
    }
  }
  // Comes after the depth checks, so an unavailable depth or a wrong name is reported first.
  if (toStandardOutput && IsTerminal(OutFd())) throw EUsageError(Tr(kTxtBmpTerminal));
  // The && order skips the comparison when either FileIdentity call fails, for example for an
  // output that does not exist yet.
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

int TBitmapTool::Work() {
  const bool fromStandardInput = arguments_.Matrix == "-";
  const std::string display =
      fromStandardInput ? Tr(kTxtStandardInput) : SafeName(arguments_.Matrix);
  // Declared outside the lambda, so its destructor closes the file after FailureOf returns, on
  // failure as on success.
  TMatrixInput file;
  const std::optional<std::string> failure = FailureOf([&] {
    // Stays 0 for standard input, so no percentage is shown there.
    std::uint64_t size = 0;
    int fd = InFd();
    if (!fromStandardInput) {
      if (const int code = OpenFileForReading(arguments_.Matrix, file.Fd(), size); code != 0) {
        // The line names the matrix in front: the message does not repeat it.
        throw ESystemError(code,
                           std::string(TrSubject(kMsgCannotOpen)) + ": " + SystemReason(code));
      }
      fd = file.Fd();
    }
    const bool terminal = !arguments_.Quiet && IsTerminal(ErrFd());
    TProgressDisplay progress(ErrFd(), ToLocaleEncoding(display),
                              terminal && size > kProgressMinBytes);
    const TPixelRows rows = ReadMatrix(fd, arguments_.Reading, progress, size);
    // Clears the progress line before any output or message.
    progress.Clear();
    // Releases the input before the output is created.
    file.Close();
    // The output is opened only now: a faulty matrix leaves no trace of a file.
    TOutputTarget output(arguments_.OutputFile.value_or("-"), OutFd());
    TFdWriter writer(output.Fd(), output.DisplayName());
    if (arguments_.Reading.Depth == 16) {
      WritePng16(rows, writer);
    } else {
      WriteBmp24(rows, writer);
    }
    // Reached only when writing threw nothing, after the writer has been flushed.
    output.Commit();
    // -q drops notes but not failures.
    if (!output.Note().empty() && !arguments_.Quiet) Say(display, output.Note());
  });
  if (!failure) return kExitSuccess;
  Say(display, *failure);
  return kExitFailure;
}

}  // namespace

// The size field is 54 plus Stride × Height; for 2 rows of stride 12 that is 54 + 24 = 78.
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
  // A positive height means the rows are stored bottom-up, hence the loop below runs from
  // Height()-1 down to 0.
  PutLittleEndian(header, static_cast<std::uint64_t>(rows.Height()), 4);  // bottom-up
  PutLittleEndian(header, 1, 2);                                          // planes
  PutLittleEndian(header, 24, 2);                                         // bits per pixel
  PutLittleEndian(header, 0, 4);                                          // BI_RGB
  PutLittleEndian(header, imageSize, 4);
  // 72 divided by 0.0254 m is 2834.6, rounded to 2835.
  PutLittleEndian(header, 2835, 4);  // 72 dots per inch, as pixels per metre
  PutLittleEndian(header, 2835, 4);
  PutLittleEndian(header, 0, 4);  // colours used
  PutLittleEndian(header, 0, 4);  // important colours
  writer.Write(header);
  // Row 0 is the top of the matrix, so it is written last. A height of 0 writes only the header.
  for (int y = rows.Height() - 1; y >= 0; --y) {
    const std::span<const std::uint8_t> row = rows.Row(y);
    writer.Write(std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  }
  writer.Flush();
}

// Rows go top first, as PNG stores them. Each byte span the PNG writer produces goes to the writer
// through the callback.
void WritePng16(const TPixelRows& rows, TFdWriter& writer) {
#if KARVELIN_HAVE_FORMATS
  TGray16PngWriter png(
      static_cast<std::uint32_t>(rows.Width()), static_cast<std::uint32_t>(rows.Height()),
      [&writer](std::span<const std::uint8_t> bytes) {
        writer.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      });
  for (int y = 0; y < rows.Height(); ++y) png.WriteRow(rows.Row(y));
  // Finish comes before Flush, so the PNG's last bytes reach the writer before it is flushed.
  png.Finish();
  writer.Flush();
#else
  (void)rows;
  (void)writer;
  // The same text as CheckArguments' early refusal.
  throw EUsageError(Tr(kTxtBmpDepthUnavailable));
#endif
}

// Builds a fresh TBitmapTool for each call, so no state carries over between runs.
int RunBitmapTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd) {
  return TBitmapTool(inFd, outFd, errFd).Main(args);
}

}  // namespace karvelin
