#include "matrix_tool.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "cp1252.h"
#include "locale_text.h"
#include "picture.h"
#include "picture_input.h"
#include "pixel_form.h"
#include "terminal.h"
#include "tool_frame.h"

namespace karvelin {
namespace {

// Below this a conversion is over before a percentage would be worth reading.
constexpr std::uint64_t kProgressMinPixels = 1'000'000;
// The files of --channels, in the order of WriteChannelMatrices.
constexpr const char* kChannelSuffixes[] = {".red", ".green", ".blue"};
// The bytes that the progress display is told about at once.
constexpr int kProgressStride = 1 << 16;

constexpr TToolDescription kMatrixTool{kMatrixToolName, &kTxtHelp, &kTxtTryHelp};

class TMatrixTool final : public TToolFrame {
 public:
  TMatrixTool(int inFd, int outFd, int errFd) : TToolFrame(kMatrixTool, inFd, outFd, errFd) {}

 private:
  const TCommonArguments& ParseArguments(const std::vector<std::string>& args) override;
  int Work() override;
  void CheckOutputsAreNotInputs() const;
  // Converts one picture; false after a failure that it has reported.
  bool ConvertOne(const std::string& name, const std::optional<std::string>& target);
  // --channels: NAME.red.txt, NAME.green.txt and NAME.blue.txt, each replaced only once all
  // three are complete.
  void ConvertChannels(const std::string& name, const std::string& display, TPictureRaster& raster,
                       TProgressDisplay& progress);

  TMatrixToolArguments arguments_;
};

const TCommonArguments& TMatrixTool::ParseArguments(const std::vector<std::string>& args) {
  arguments_ = ParseMatrixToolArguments(args);
  if (!arguments_.Help && !arguments_.Version) CheckOutputsAreNotInputs();
  return arguments_;
}

void TMatrixTool::CheckOutputsAreNotInputs() const {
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
      if (!arguments_.Channels) check(OutputDirTarget(*arguments_.OutputDir, picture));
      for (const char* suffix : kChannelSuffixes) {
        if (arguments_.Channels) check(OutputDirTarget(*arguments_.OutputDir, picture, suffix));
      }
    }
  }
}

void TMatrixTool::ConvertChannels(const std::string& name, const std::string& display,
                                  TPictureRaster& raster, TProgressDisplay& progress) {
  std::vector<std::unique_ptr<TOutputTarget>> outputs;
  std::vector<std::unique_ptr<TFdWriter>> writers;
  TFdWriter* writerOf[3] = {};
  for (const char* suffix : kChannelSuffixes) {
    outputs.push_back(std::make_unique<TOutputTarget>(
        OutputDirTarget(*arguments_.OutputDir, name, suffix), OutFd()));
    writers.push_back(
        std::make_unique<TFdWriter>(outputs.back()->Fd(), outputs.back()->DisplayName()));
    writerOf[writers.size() - 1] = writers.back().get();
  }
  WriteChannelMatrices(raster, arguments_.Options, writerOf, progress, arguments_.Layout);
  for (const auto& output : outputs) {
    output->Commit();
    if (!output->Note().empty() && !arguments_.Quiet) Say(display, output->Note());
  }
}

bool TMatrixTool::ConvertOne(const std::string& name, const std::optional<std::string>& target) {
  const std::string display = name == "-" ? Tr(kTxtStandardInput) : SafeName(name);
  const std::optional<std::string> failure = FailureOf([&] {
    TPicture picture;
    LoadPicture(name, InFd(), picture);
    CheckHasPixels(picture);
    TPicturePixels raster(picture);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(raster.Width()) * static_cast<std::uint64_t>(raster.Height());
    const bool terminal = !arguments_.Quiet && IsTerminal(ErrFd());
    TProgressDisplay progress(ErrFd(), ToLocaleEncoding(display),
                              terminal && pixels > kProgressMinPixels);
    if (arguments_.Channels) {
      ConvertChannels(name, display, raster, progress);
    } else if (target) {
      TOutputTarget output(*target, OutFd());
      TFdWriter writer(output.Fd(), output.DisplayName());
      WriteMatrix(raster, arguments_.Options, writer, progress, arguments_.Layout);
      output.Commit();
      // Known at the start or only once a rename was refused (a mounted file).
      if (!output.Note().empty() && !arguments_.Quiet) Say(display, output.Note());
    } else {
      TFdWriter writer(OutFd(), Tr(kTxtStandardOutput));
      WriteMatrix(raster, arguments_.Options, writer, progress, arguments_.Layout);
    }
  });
  if (failure) Say(display, *failure);
  return !failure;
}

int TMatrixTool::Work() {
  if (arguments_.DecimalSeparator) {
    SetDecimalSeparator(*arguments_.DecimalSeparator);
  } else {
    RefreshDecimalSeparator();
  }

  std::size_t failures = 0;
  for (const std::string& name : arguments_.Pictures) {
    std::optional<std::string> target = arguments_.OutputFile;
    if (arguments_.OutputDir) target = OutputDirTarget(*arguments_.OutputDir, name);
    if (!ConvertOne(name, target)) ++failures;
  }
  if (failures > 0 && arguments_.Pictures.size() > 1) {
    Say(Name(), FormatText(kTxtSummary,
                           {std::to_string(failures), std::to_string(arguments_.Pictures.size())}));
  }
  return failures > 0 ? kExitFailure : kExitSuccess;
}

// One matrix being written: its channel, its layout, its writer.
class TRowWriter {
 public:
  TRowWriter(TFdWriter& writer, const TConvertOptions& options, const TMatrixLayout& shape,
             TMatrixChannel channel, std::size_t chunk)
      : writer_(writer), options_(options), shape_(shape), channel_(channel) {
    // A channel's entry is the normalized text of its level's grey colour.
    if (channel_ != TMatrixChannel::Color) {
      options_.Form = pfNormalized;
      levels_.resize(chunk);
    }
    room_ = MaxPixelTextLength(options_);
    // Only the separator and the decimal separator can be beyond ASCII.
    const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const bool fractions = options_.Form == pfNormalized && !options_.RoundValues;
    transcode_ = shape_.Encoding == TMatrixEncoding::Utf8 &&
                 (std::any_of(options_.Separator.begin(), options_.Separator.end(), wide) ||
                  (fractions && wide(DecimalSeparator())));
    if (transcode_) scratch_.resize(chunk * room_);
  }

  std::size_t Room() const noexcept { return room_; }

  // Writes the entries of the pixels; the last piece of a row may drop its final separator.
  void Put(std::span<const TColor> pixels, bool endsRow) {
    std::span<const TColor> values = pixels;
    if (channel_ != TMatrixChannel::Color) {
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        levels_[i] = ChannelColor(pixels[i], channel_);
      }
      values = std::span<const TColor>(levels_.data(), pixels.size());
    }
    const std::size_t drop = endsRow && !shape_.TrailingSeparator ? options_.Separator.size() : 0;
    if (!transcode_) {
      writer_.Commit(FormatPixels(values, options_, writer_.Reserve(values.size() * room_)) - drop);
      return;
    }
    const char* end = FormatPixels(values, options_, scratch_.data()) - drop;
    writer_.Write(Cp1252ToUtf8(
        std::string_view(scratch_.data(), static_cast<std::size_t>(end - scratch_.data()))));
  }

  void EndRow() { writer_.Write(shape_.LineEnd); }
  void Flush() { writer_.Flush(); }

 private:
  TFdWriter& writer_;
  TConvertOptions options_;
  const TMatrixLayout& shape_;
  TMatrixChannel channel_;
  std::size_t room_ = 0;
  bool transcode_ = false;
  std::vector<TColor> levels_;
  std::vector<char> scratch_;
};

// Writes one matrix per writer, the channel of each from `channels`, in one pass over the raster.
void WriteMatrices(TPictureRaster& raster, const TConvertOptions& options,
                   std::span<TFdWriter* const> writers, std::span<const TMatrixChannel> channels,
                   const TMatrixLayout& shape, TProgressDisplay& progress) {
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
    std::size_t room = 1;
    for (const TMatrixChannel channel : channels) {
      TConvertOptions forChannel = options;
      if (channel != TMatrixChannel::Color) forChannel.Form = pfNormalized;
      room = std::max(room, MaxPixelTextLength(forChannel));
    }
    const std::size_t chunk = std::min<std::size_t>(width, TFdWriter::kBufferSize / room);
    std::vector<TRowWriter> rowWriters;
    rowWriters.reserve(writers.size());
    for (std::size_t i = 0; i < writers.size(); ++i) {
      rowWriters.emplace_back(*writers[i], options, shape, channels[i], chunk);
    }
    std::vector<TColor> pixels(chunk);
    std::uint64_t done = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width;) {
        const std::size_t count = std::min<std::size_t>(pixels.size(), width - x);
        raster.GetRow(x, y, std::span(pixels.data(), count));
        x += static_cast<int>(count);
        for (TRowWriter& rowWriter : rowWriters) {
          rowWriter.Put(std::span(pixels.data(), count), x == width);
        }
      }
      const std::uint64_t before = done;
      done += static_cast<std::uint64_t>(width);
      if (before / kProgressStride != done / kProgressStride) progress.SetDone(done);
      for (TRowWriter& rowWriter : rowWriters) rowWriter.EndRow();
    }
  }
  progress.Clear();
  for (TFdWriter* writer : writers) writer->Flush();
}

}  // namespace

void WriteMatrix(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress, const TMatrixLayout& shape) {
  TFdWriter* writers[] = {&writer};
  const TMatrixChannel channels[] = {shape.Channel};
  WriteMatrices(raster, options, writers, channels, shape, progress);
}

void WriteChannelMatrices(TPictureRaster& raster, const TConvertOptions& options,
                          std::span<TFdWriter* const, 3> writers, TProgressDisplay& progress,
                          const TMatrixLayout& shape) {
  const TMatrixChannel channels[] = {TMatrixChannel::Red, TMatrixChannel::Green,
                                     TMatrixChannel::Blue};
  WriteMatrices(raster, options, writers, channels, shape, progress);
}

void WriteMatrixFile(TPictureRaster& raster, const TConvertOptions& options,
                     const std::string& target, TProgressDisplay& progress) {
  TOutputTarget output(target, 1);
  TFdWriter writer(output.Fd(), output.DisplayName());
  WriteMatrix(raster, options, writer, progress);
  output.Commit();
}

int RunMatrixTool(const std::vector<std::string>& args, int inFd, int outFd, int errFd) {
  return TMatrixTool(inFd, outFd, errFd).Main(args);
}

}  // namespace karvelin
