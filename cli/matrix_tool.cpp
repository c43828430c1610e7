#include "matrix_tool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "arguments.h"
#include "cp1252.h"
#include "locale_text.h"
#include "native_path.h"
#include "output.h"
#include "picture.h"
#include "picture_input.h"
#include "picture_samples.h"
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

// Pictures converted at once, whatever --jobs says: each of them and each that waits for the disk
// holds up to three temporary files that a signal must remove.
constexpr unsigned kMaxPictureWorkers = kMaxPendingTemporaries / 8;

// The turns to convert, for pictures side by side: a worker holds one while it reads and formats
// its picture, and gives it back while the disk takes the file.
class TConvertTurns {
 public:
  explicit TConvertTurns(unsigned count) : free_(count) {}
  void Take() {
    std::unique_lock<std::mutex> guard(lock_);
    given_.wait(guard, [&] { return free_ > 0; });
    --free_;
  }
  void Give() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      ++free_;
    }
    given_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable given_;
  unsigned free_;
};

// One worker's turn, given back once at the latest when it ends.
class TConvertTurn {
 public:
  explicit TConvertTurn(TConvertTurns& turns) : turns_(&turns) { turns.Take(); }
  ~TConvertTurn() { Release(); }
  TConvertTurn(const TConvertTurn&) = delete;
  TConvertTurn& operator=(const TConvertTurn&) = delete;
  void Release() {
    if (turns_ != nullptr) turns_->Give();
    turns_ = nullptr;
  }

 private:
  TConvertTurns* turns_;
};

void WriteSampleMatrices(TSampleRows& samples, const TConvertOptions& options,
                         std::span<TFdWriter* const> writers,
                         std::span<const TMatrixChannel> channels, const TMatrixLayout& shape,
                         TProgressDisplay& progress, bool depth16, bool gray);

// Writes the matrices to the writers, for one picture: the writers and the descriptor of the
// first (for the number of workers).
using TMatrixWrite = std::function<void(std::span<TFdWriter* const> writers, int fd)>;

constexpr TToolDescription kMatrixTool{kMatrixToolName, &kTxtHelp, &kTxtTryHelp};

class TMatrixTool final : public TToolFrame {
 public:
  TMatrixTool(int inFd, int outFd, int errFd) : TToolFrame(kMatrixTool, inFd, outFd, errFd) {}

 private:
  const TCommonArguments& ParseArguments(const std::vector<std::string>& args) override;
  int Work() override;
  void CheckOutputsAreNotInputs() const;

  // How one picture is converted: alone, with its messages said at once, or beside others, with
  // its messages held back for the order of the command line.
  struct TPictureTurn {
    std::string* Messages = nullptr;  // held back, in the terminal's encoding; null: said at once
    const std::atomic<std::size_t>* Turn = nullptr;  // the picture whose messages are next
    std::size_t Index = 0;
    unsigned Jobs = 1;             // the threads that format its rows
    TConvertTurn* Hold = nullptr;  // given back before the file is committed
  };
  void Tell(const TPictureTurn& turn, std::string_view what, std::string_view message) const;
  // The workers for one picture written to `fd`.
  unsigned Workers(const TPictureTurn& turn, int fd) const;
  // Converts one picture; false after a failure that it has reported.
  bool ConvertOne(const std::string& name, const std::optional<std::string>& target,
                  const TPictureTurn& turn);
  // --channels: NAME.red.txt, NAME.green.txt and NAME.blue.txt, each replaced only once all
  // three are complete.
  void ConvertChannels(const std::string& name, const std::string& display,
                       const TMatrixWrite& write, const TPictureTurn& turn,
                       const std::function<void()>& written);
  std::optional<std::string> TargetOf(const std::string& picture) const;
  // Whether the pictures may be converted at once: several of them, into files of a folder.
  bool PicturesInParallel() const;
  // Converts the pictures on `workers` threads and returns the failures; the messages come out
  // in the order of the command line, as one thread would say them.
  std::size_t ConvertInParallel(unsigned workers);

  TMatrixToolArguments arguments_;
};

const TCommonArguments& TMatrixTool::ParseArguments(const std::vector<std::string>& args) {
  arguments_ = ParseMatrixToolArguments(args);
  if (!arguments_.Help && !arguments_.Version) CheckOutputsAreNotInputs();
  return arguments_;
}

void TMatrixTool::CheckOutputsAreNotInputs() const {
  // Each picture's file looked up once: the first picture that is a file names it.
  std::map<std::pair<std::uint64_t, std::uint64_t>, const std::string*> pictures;
  for (const std::string& picture : arguments_.Pictures) {
    TFileIdentity pictureFile;
    if (picture != "-" && FileIdentity(picture, pictureFile)) {
      pictures.emplace(std::pair(pictureFile.Device, pictureFile.Inode), &picture);
    }
  }
  const auto check = [&](const std::string& target) {
    if (target == "-") return;
    TFileIdentity targetFile;
    if (!FileIdentity(target, targetFile)) return;
    const auto picture = pictures.find(std::pair(targetFile.Device, targetFile.Inode));
    if (picture != pictures.end()) {
      throw EUsageError(
          FormatText(kTxtOutputIsInput, {SafeName(target), SafeName(*picture->second)}));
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

void TMatrixTool::Tell(const TPictureTurn& turn, std::string_view what,
                       std::string_view message) const {
  if (turn.Messages != nullptr) {
    turn.Messages->append(MessageLine(what, message));
  } else {
    Say(what, message);
  }
}

// What --jobs says; without it every core, except that the fast forms (all but fractions) into
// a file or a pipe take two workers: one formats while the other writes, and the disk or the
// reader is then the limit, so that more workers only burn processor time (4096² Win RGB into
// a disk file: 1.3 times the CPU of -j 1 at two workers, 1.6 times at four, no faster).
unsigned TMatrixTool::Workers(const TPictureTurn& turn, int fd) const {
  if (arguments_.JobsGiven || turn.Messages != nullptr) return turn.Jobs;
  const TConvertOptions& o = arguments_.Options;
  const bool normalized = o.Form == pfNormalized || arguments_.Channels ||
                          arguments_.Layout.Channel != TMatrixChannel::Color;
  if (normalized && !o.RoundValues) return turn.Jobs;
  return IsFileOrPipe(fd) ? std::min(turn.Jobs, 2u) : turn.Jobs;
}

void TMatrixTool::ConvertChannels(const std::string& name, const std::string& display,
                                  const TMatrixWrite& write, const TPictureTurn& turn,
                                  const std::function<void()>& written) {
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
  write(writerOf, outputs.front()->Fd());
  writers.clear();
  written();
  for (const auto& output : outputs) {
    output->Commit();
    if (!output->Note().empty() && !arguments_.Quiet) Tell(turn, display, output->Note());
  }
}

bool TMatrixTool::ConvertOne(const std::string& name, const std::optional<std::string>& target,
                             const TPictureTurn& turn) {
  const std::string display = name == "-" ? Tr(kTxtStandardInput) : SafeName(name);
  const std::optional<std::string> failure = FailureOf([&] {
    // A picture that streams is read as its rows are formatted; any other is read whole. The
    // matrices of samples read them instead, found the same way.
    std::unique_ptr<TPicture> picture;
    std::unique_ptr<TPictureRaster> raster;
    std::unique_ptr<TSampleRows> samples;
    bool grayed = false;
    if (arguments_.FromSamples()) {
      samples = OpenPictureSamples(name, InFd(), arguments_.Page,
                                   arguments_.Options.GrayFirst, grayed);
    } else {
      raster = OpenPictureStream(name, InFd(), arguments_.Page);
      if (!raster) {
        picture = std::make_unique<TPicture>();
        LoadPicture(name, InFd(), *picture, arguments_.Page);
        CheckHasPixels(*picture);
        raster = std::make_unique<TPicturePixels>(*picture);
      }
    }
    const std::uint64_t pixels =
        samples ? static_cast<std::uint64_t>(std::max(samples->Width(), 0)) *
                      static_cast<std::uint64_t>(std::max(samples->Height(), 0))
                : static_cast<std::uint64_t>(raster->Width()) *
                      static_cast<std::uint64_t>(raster->Height());
    const bool terminal = !arguments_.Quiet && IsTerminal(ErrFd());
    TProgressDisplay progress(ErrFd(), ToLocaleEncoding(display),
                              terminal && pixels > kProgressMinPixels);
    if (turn.Turn != nullptr) progress.ShowOnlyInTurn(turn.Turn, turn.Index);
    // Once written, the picture is given up before the wait for the disk, and so is the worker's
    // turn to convert.
    const auto written = [&] {
      samples.reset();
      raster.reset();
      picture.reset();
      if (turn.Hold != nullptr) turn.Hold->Release();
    };
    const TMatrixChannel rgb[] = {TMatrixChannel::Red, TMatrixChannel::Green, TMatrixChannel::Blue};
    const TMatrixChannel one[] = {arguments_.Layout.Channel};
    const std::span<const TMatrixChannel> channels = arguments_.Channels
                                                         ? std::span<const TMatrixChannel>(rgb)
                                                         : std::span<const TMatrixChannel>(one);
    const TMatrixWrite write = [&](std::span<TFdWriter* const> writers, int fd) {
      if (samples) {
        // The sample matrices go on one thread: their readers stream, whatever --jobs says.
        WriteSampleMatrices(*samples, arguments_.Options, writers, channels, arguments_.Layout,
                            progress, arguments_.Depth == 16,
                            arguments_.Options.GrayFirst && !grayed);
      } else if (arguments_.Channels) {
        WriteChannelMatrices(*raster, arguments_.Options,
                             std::span<TFdWriter* const, 3>(writers.data(), 3), progress,
                             arguments_.Layout, Workers(turn, fd));
      } else {
        WriteMatrix(*raster, arguments_.Options, *writers.front(), progress, arguments_.Layout,
                    Workers(turn, fd));
      }
    };
    if (arguments_.Channels) {
      ConvertChannels(name, display, write, turn, written);
    } else if (target) {
      TOutputTarget output(*target, OutFd());
      {
        TFdWriter writer(output.Fd(), output.DisplayName());
        TFdWriter* const writers[] = {&writer};
        write(writers, output.Fd());
      }
      written();
      output.Commit();
      // Known at the start or only once a rename was refused (a mounted file).
      if (!output.Note().empty() && !arguments_.Quiet) Tell(turn, display, output.Note());
    } else {
      TFdWriter writer(OutFd(), Tr(kTxtStandardOutput));
      TFdWriter* const writers[] = {&writer};
      write(writers, OutFd());
    }
  });
  if (failure) Tell(turn, display, *failure);
  return !failure;
}

std::optional<std::string> TMatrixTool::TargetOf(const std::string& picture) const {
  if (arguments_.OutputDir) return OutputDirTarget(*arguments_.OutputDir, picture);
  return arguments_.OutputFile;
}

bool TMatrixTool::PicturesInParallel() const {
  if (arguments_.Jobs < 2 || arguments_.Pictures.size() < 2 || !arguments_.OutputDir) {
    return false;
  }
  // Only regular files, each once: a pipe or a device, as an input or a target, is read and
  // written in the order of the command line, so that a reader that goes away ends the run where
  // one thread would end it, and no two pictures race for one file through links.
  const auto plain = [](const std::string& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(NativePath(name), error);
    return status.type() == std::filesystem::file_type::regular ||
           status.type() == std::filesystem::file_type::not_found;
  };
  std::set<std::pair<std::uint64_t, std::uint64_t>> targets;
  for (const std::string& picture : arguments_.Pictures) {
    if (picture != "-" && !plain(picture)) return false;
    for (const char* suffix : kChannelSuffixes) {
      const std::string target = arguments_.Channels
                                     ? OutputDirTarget(*arguments_.OutputDir, picture, suffix)
                                     : OutputDirTarget(*arguments_.OutputDir, picture);
      if (!plain(target)) return false;
      TFileIdentity identity;
      if (FileIdentity(target, identity) &&
          !targets.emplace(identity.Device, identity.Inode).second) {
        return false;
      }
      if (!arguments_.Channels) break;
    }
  }
  return true;
}

std::size_t TMatrixTool::ConvertInParallel(unsigned workers) {
  // What a worker leaves for the thread that says the messages.
  struct TOutcome {
    std::string Messages;
    bool Failed = false;
    std::exception_ptr Escaped;  // a closed pipe, or a failure beyond any one picture
    bool Done = false;
  };
  const std::vector<std::string>& pictures = arguments_.Pictures;
  std::vector<TOutcome> outcomes(pictures.size());
  std::mutex lock;
  std::condition_variable done;
  std::size_t next = 0;  // the next picture that a worker takes
  bool stop = false;
  std::atomic<std::size_t> turn{0};
  // As many pictures convert at once as --jobs says, or fewer when there are fewer; the other
  // workers wait for the disk meanwhile, so that a sync does not leave a core idle.
  const unsigned converting =
      static_cast<unsigned>(std::min<std::size_t>({arguments_.Jobs, pictures.size(), workers}));
  const unsigned jobs = std::max(1u, arguments_.Jobs / converting);
  TConvertTurns turns(converting);

  const auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        const std::lock_guard<std::mutex> guard(lock);
        if (stop || next == pictures.size()) return;
        index = next++;
      }
      TOutcome outcome;
      try {
        TConvertTurn hold(turns);
        const TPictureTurn mine{&outcome.Messages, &turn, index, jobs, &hold};
        outcome.Failed = !ConvertOne(pictures[index], TargetOf(pictures[index]), mine);
      } catch (...) {
        outcome.Escaped = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> guard(lock);
        if (outcome.Escaped) stop = true;
        outcomes[index] = std::move(outcome);
        outcomes[index].Done = true;
      }
      done.notify_all();
    }
  };

  // Whatever happens here, the workers finish the pictures they hold and are joined.
  struct TJoin {
    std::vector<std::thread> Threads;
    std::mutex& Lock;
    bool& Stop;
    ~TJoin() {
      {
        const std::lock_guard<std::mutex> guard(Lock);
        Stop = true;
      }
      for (std::thread& thread : Threads) thread.join();
    }
  } join{{}, lock, stop};
  std::vector<std::thread>& threads = join.Threads;
  try {
    // As many again as convert wait for the disk to take their finished files.
    const std::size_t count = std::min<std::size_t>(2 * workers, pictures.size());
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work; none at all, and this thread does it.
    if (threads.empty()) work();
  }

  std::size_t failures = 0;
  std::exception_ptr escaped;
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    TOutcome outcome;
    {
      std::unique_lock<std::mutex> guard(lock);
      done.wait(guard, [&] { return outcomes[index].Done; });
      outcome = std::move(outcomes[index]);
    }
    WriteMessage(ErrFd(), outcome.Messages);
    if (outcome.Escaped) {
      escaped = outcome.Escaped;
      break;
    }
    if (outcome.Failed) ++failures;
    turn.store(index + 1, std::memory_order_release);
  }
  if (escaped) std::rethrow_exception(escaped);
  return failures;
}

int TMatrixTool::Work() {
  if (arguments_.DecimalSeparator) {
    SetDecimalSeparator(*arguments_.DecimalSeparator);
  } else {
    RefreshDecimalSeparator();
  }
  // Several matrices on standard output follow each other with no boundary between them, which
  // a reader of one matrix (numpy, Octave) takes for one taller matrix. Into a pipe that is what
  // awk or a sum wants; into a file the user most likely meant --output-dir: said before.
  if (!arguments_.OutputDir && arguments_.Pictures.size() > 1 && !arguments_.Quiet &&
      IsRegularFile(OutFd())) {
    Say(Name(), FormatText(kTxtConcatenated, {std::to_string(arguments_.Pictures.size())}));
  }

  std::size_t failures = 0;
  if (PicturesInParallel()) {
    // One worker more for each picture converted at once, to take the next picture while one
    // waits for the disk.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(
        {std::size_t{2} * arguments_.Jobs, arguments_.Pictures.size(), kMaxPictureWorkers}));
    failures = ConvertInParallel(workers);
  } else {
    for (const std::string& name : arguments_.Pictures) {
      if (!ConvertOne(name, TargetOf(name), TPictureTurn{nullptr, nullptr, 0, arguments_.Jobs})) {
        ++failures;
      }
    }
  }
  if (failures > 0 && arguments_.Pictures.size() > 1) {
    Say(Name(), FormatText(kTxtSummary,
                           {std::to_string(failures), std::to_string(arguments_.Pictures.size())}));
  }
  return failures > 0 ? kExitFailure : kExitSuccess;
}

// One matrix being written: its channel, its layout, its writer.
struct TMatrixOutput {
  TFdWriter* Writer;
  TMatrixChannel Channel;
  TConvertOptions Options;  // a channel's entry is the normalized text of its level's grey colour
  std::size_t Room = 0;     // bytes of one entry at most, before any transcoding
  bool Transcode = false;   // to UTF-8: the separator or the decimal separator lies beyond ASCII
};

// The tool's writers as the run's row sink: each row in the shape the options ask for, to one
// writer, or with --channels to three in one pass over the raster.
class TWriterSink : public TRowSink {
 public:
  TWriterSink(std::span<TFdWriter* const> writers, std::span<const TMatrixChannel> channels,
              const TConvertOptions& options, const TMatrixLayout& shape,
              TProgressDisplay& progress, int width)
      : shape_(shape), progress_(progress), width_(static_cast<std::uint64_t>(width)) {
    for (std::size_t i = 0; i < writers.size(); ++i) {
      TMatrixOutput output{writers[i], channels[i], options};
      if (output.Channel != TMatrixChannel::Color) output.Options.Form = pfNormalized;
      output.Room = MaxPixelTextLength(output.Options);
      // Only the separator and the decimal separator can be beyond ASCII.
      const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
      const TConvertOptions& o = output.Options;
      const bool fractions = o.Form == pfNormalized && !o.RoundValues;
      output.Transcode = shape_.Encoding == TMatrixEncoding::Utf8 &&
                         (std::any_of(o.Separator.begin(), o.Separator.end(), wide) ||
                          (fractions && wide(DecimalSeparator())));
      outputs_.push_back(std::move(output));
    }
  }

  std::size_t RowRoom(std::size_t width) const override {
    std::size_t room = 0;
    // UTF-8 takes up to three bytes for a Windows-1252 character; several outputs each lead
    // their part with its length.
    for (const TMatrixOutput& output : outputs_) {
      room += width * output.Room * (output.Transcode ? 3 : 1) + shape_.LineEnd.size();
    }
    return room + (outputs_.size() > 1 ? outputs_.size() * sizeof(std::size_t) : 0);
  }

  // The writers go to the system, which takes them from any thread.
  bool PutsOnAnyThread() const override { return true; }

  // Pieces of a row no longer than the writer's buffer, so that no row is ever held whole.
  std::size_t PieceBytes() const override { return TFdWriter::kBufferSize; }

  char* FormatRow(std::span<const TColor> pixels, char* out, bool endsRow) const override {
    if (outputs_.size() == 1) return FormatPart(outputs_.front(), pixels, out, endsRow);
    for (const TMatrixOutput& output : outputs_) {
      char* const part = out + sizeof(std::size_t);
      const std::size_t length =
          static_cast<std::size_t>(FormatPart(output, pixels, part, endsRow) - part);
      std::memcpy(out, &length, sizeof length);
      out = part + length;
    }
    return out;
  }

  // One output writes straight into its writer's buffer when the row fits it.
  char* RowBuffer(std::size_t bytes) override {
    if (outputs_.size() == 1 && bytes <= TFdWriter::kBufferSize) {
      lent_ = outputs_.front().Writer->Reserve(bytes);
      return lent_;
    }
    lent_ = nullptr;
    if (own_.size() < bytes) own_.resize(bytes);
    return own_.data();
  }

  // A band of rows for one output goes to the system straight from the worker's block.
  void PutRows(int first, std::span<const std::size_t> ends, std::string_view text) override {
    if (outputs_.size() != 1) {
      TRowSink::PutRows(first, ends, text);
      return;
    }
    outputs_.front().Writer->WriteThrough(text);
    // The progress row by row, as PutRow tells it: every percentage is shown.
    for (std::size_t i = 0; i < ends.size(); ++i) RowDone();
  }

  void PutRow(int, std::string_view text, bool endsRow) override {
    if (outputs_.size() == 1) {
      TFdWriter& writer = *outputs_.front().Writer;
      if (text.data() == lent_) {
        writer.Commit(lent_ + text.size());
      } else {
        writer.Write(text);
      }
    } else {
      for (const TMatrixOutput& output : outputs_) {
        std::size_t length = 0;
        std::memcpy(&length, text.data(), sizeof length);
        output.Writer->Write(text.substr(sizeof length, length));
        text.remove_prefix(sizeof length + length);
      }
    }
    lent_ = nullptr;
    if (endsRow) RowDone();
  }

 private:
  void RowDone() {
    const std::uint64_t before = done_;
    done_ += width_;
    if (before / kProgressStride != done_ / kProgressStride) progress_.SetDone(done_);
  }

  // The entries of a row, the last one without its separator when the shape says so, then the
  // line end.
  char* FormatPart(const TMatrixOutput& output, std::span<const TColor> pixels, char* out,
                   bool endsRow) const {
    const std::size_t drop =
        shape_.TrailingSeparator || !endsRow ? 0 : output.Options.Separator.size();
    char* const start = out;
    if (output.Channel == TMatrixChannel::Color) {
      out = FormatPixels(pixels, output.Options, out);
    } else {
      // The levels in pieces on the stack: FormatRow runs on several workers at once.
      std::array<TColor, 256> levels;
      for (std::size_t at = 0; at < pixels.size(); at += levels.size()) {
        const std::size_t count = std::min(levels.size(), pixels.size() - at);
        for (std::size_t i = 0; i < count; ++i) {
          levels[i] = ChannelColor(pixels[at + i], output.Channel);
        }
        out = FormatPixels(std::span<const TColor>(levels.data(), count), output.Options, out);
      }
    }
    if (!pixels.empty()) out -= drop;
    if (output.Transcode) {
      const std::string utf8 =
          Cp1252ToUtf8(std::string_view(start, static_cast<std::size_t>(out - start)));
      std::memcpy(start, utf8.data(), utf8.size());
      out = start + utf8.size();
    }
    if (!endsRow) return out;
    std::memcpy(out, shape_.LineEnd.data(), shape_.LineEnd.size());
    return out + shape_.LineEnd.size();
  }

  const TMatrixLayout& shape_;
  TProgressDisplay& progress_;
  std::uint64_t width_;
  std::uint64_t done_ = 0;
  std::vector<TMatrixOutput> outputs_;
  char* lent_ = nullptr;
  std::vector<char> own_;
};

// After a picture failed: the rows before the failure, still in the writers' buffers, are handed
// on, so that standard output holds them as it would have without the buffer (a file being
// replaced is dropped anyway). A closed pipe still ends the tool; any other failure to write
// them leaves the picture's own failure to be told.
void FlushAfterFailure(std::span<TFdWriter* const> writers) {
  for (TFdWriter* writer : writers) {
    try {
      writer->Flush();
    } catch (const EBrokenPipe&) {
      throw;
    } catch (...) {
    }
  }
}

// Writes one matrix per writer, the channel of each from `channels`, in one pass over the raster.
void WriteMatrices(TPictureRaster& raster, const TConvertOptions& options,
                   std::span<TFdWriter* const> writers, std::span<const TMatrixChannel> channels,
                   const TMatrixLayout& shape, TProgressDisplay& progress, unsigned jobs) {
  const TRunSize size = RunSize(raster);
  if (size.Height > 0) {
    const std::uint64_t total = static_cast<std::uint64_t>(size.Width) * size.Height;
    if (options.GrayFirst && raster.ReadsAsStream()) {
      // Its rows are grayed as they are read, in the same pass.
      raster.GrayAsRead();
    } else if (options.GrayFirst) {
      progress.SetPhase(Tr(kTxtPhaseGray), total);
      std::uint64_t done = 0;
      GrayPass(raster, size, [&](int) {
        const std::uint64_t before = done;
        done += static_cast<std::uint64_t>(size.Width);
        // Told as the row starts, for the rows before it.
        if (before != 0 && (before - size.Width) / kProgressStride != before / kProgressStride) {
          progress.SetDone(before);
        }
      });
      if (done != 0 && (done - size.Width) / kProgressStride != done / kProgressStride) {
        progress.SetDone(done);
      }
    }
    progress.SetPhase(Tr(kTxtPhaseMatrix), total);
    TWriterSink sink(writers, channels, options, shape, progress, size.Width);
    // Bands in parallel for every form: the workers hand their bands to the system themselves.
    try {
      MatrixPass(raster, size, sink, jobs);
    } catch (...) {
      FlushAfterFailure(writers);
      throw;
    }
  }
  progress.Clear();
  for (TFdWriter* writer : writers) writer->Flush();
}

// --- Matrices of the picture's samples (--depth=16, --channel=alpha) -------------------------

// The samples a read holds at once: about 256 KiB, at least one row.
constexpr std::size_t kSampleChunkBytes = std::size_t{1} << 18;
// The entries formatted at once, so that no row is ever held whole as text.
constexpr std::size_t kSamplePiece = 1024;

// The 16-bit level of one channel of a pixel; `gray` says that every channel is the grey level
// (--gray, or --channel=gray). The grey level of 8-bit samples is the 8-bit grey level x 257,
// what ColorToGray gives the 24-bit colour; of 16-bit samples the same weights on 16 bits.
std::uint16_t SampleLevel(const TSample16& s, TMatrixChannel channel, bool gray,
                          bool eightBit) noexcept {
  if (channel == TMatrixChannel::Alpha) return s.Alpha;
  if (gray || channel == TMatrixChannel::Gray) {
    if (eightBit) {
      const std::uint32_t sum =
          77u * (s.Red / 257u) + 151u * (s.Green / 257u) + 28u * (s.Blue / 257u);
      return static_cast<std::uint16_t>((sum >> 8) * 257u);
    }
    return static_cast<std::uint16_t>((77u * s.Red + 151u * s.Green + 28u * s.Blue) >> 8);
  }
  if (channel == TMatrixChannel::Green) return s.Green;
  if (channel == TMatrixChannel::Blue) return s.Blue;
  return s.Red;
}

// Writes one matrix per writer, the channel of each from `channels`, from the picture's samples
// read once, top row first, a chunk of rows at a time: the 16-bit levels as whole numbers
// (`depth16`), otherwise the 8-bit level round(v / 257) normalized as the 24-bit channels are.
// A failure to read a row comes after the rows before it were given to the writers.
void WriteSampleMatrices(TSampleRows& samples, const TConvertOptions& options,
                         std::span<TFdWriter* const> writers,
                         std::span<const TMatrixChannel> channels, const TMatrixLayout& shape,
                         TProgressDisplay& progress, bool depth16, bool gray) {
  const int width = samples.Width();
  const int height = samples.Height();
  if (width > 0 && height > 0) {
    const std::size_t w = static_cast<std::size_t>(width);
    const bool eightBit = samples.SampleBits() <= 8;
    TConvertOptions levels = options;
    levels.Form = pfNormalized;
    const std::string& separator = options.Separator;
    const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const bool transcode = shape.Encoding == TMatrixEncoding::Utf8 &&
                           (std::any_of(separator.begin(), separator.end(), wide) ||
                            (!depth16 && !levels.RoundValues && wide(DecimalSeparator())));
    const std::size_t room = depth16 ? 5 + separator.size() : MaxPixelTextLength(levels);
    std::vector<char> text(kSamplePiece * room);
    std::array<TColor, kSamplePiece> colors;
    const std::size_t chunkRows =
        std::max<std::size_t>(1, kSampleChunkBytes / (w * sizeof(TSample16)));
    std::vector<TSample16> chunk(
        std::min<std::size_t>(chunkRows, static_cast<std::size_t>(height)) * w);
    const std::uint64_t total = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(height);
    progress.SetPhase(Tr(kTxtPhaseMatrix), total);
    std::uint64_t doneSamples = 0;

    const auto writeRow = [&](const TSample16* row) {
      for (std::size_t k = 0; k < writers.size(); ++k) {
        TFdWriter& writer = *writers[k];
        for (std::size_t at = 0; at < w; at += kSamplePiece) {
          const std::size_t count = std::min(kSamplePiece, w - at);
          char* out = text.data();
          if (depth16) {
            for (std::size_t i = 0; i < count; ++i) {
              out =
                  std::to_chars(out, out + 5, SampleLevel(row[at + i], channels[k], gray, eightBit))
                      .ptr;
              out = std::copy(separator.begin(), separator.end(), out);
            }
          } else {
            for (std::size_t i = 0; i < count; ++i) {
              const std::uint32_t level =
                  (SampleLevel(row[at + i], channels[k], gray, eightBit) + 128u) / 257u;
              colors[i] = static_cast<TColor>(level * 65793u);
            }
            out = FormatPixels(std::span<const TColor>(colors.data(), count), levels, out);
          }
          // The last entry of a line without its separator when the shape says so.
          if (at + count == w && !shape.TrailingSeparator) out -= separator.size();
          const std::string_view piece(text.data(), static_cast<std::size_t>(out - text.data()));
          if (transcode) {
            writer.Write(Cp1252ToUtf8(piece));
          } else {
            writer.Write(piece);
          }
        }
        writer.Write(shape.LineEnd);
      }
      const std::uint64_t before = doneSamples;
      doneSamples += w;
      if (before / kProgressStride != doneSamples / kProgressStride) progress.SetDone(doneSamples);
    };

    for (int y = 0; y < height;) {
      const std::size_t rows =
          std::min<std::size_t>(chunk.size() / w, static_cast<std::size_t>(height - y));
      int done = 0;
      try {
        samples.NextRows(std::span<TSample16>(chunk.data(), rows * w), done);
      } catch (...) {
        // The rows before the one that failed are written, as the 24-bit matrices do; the
        // failure ends the picture there.
        for (int i = 0; i < done; ++i) writeRow(chunk.data() + static_cast<std::size_t>(i) * w);
        FlushAfterFailure(writers);
        throw;
      }
      if (done <= 0) throw EReadError(kMsgStreamRead);
      for (int i = 0; i < done; ++i) writeRow(chunk.data() + static_cast<std::size_t>(i) * w);
      y += done;
    }
  }
  progress.Clear();
  for (TFdWriter* writer : writers) writer->Flush();
}

}  // namespace

void WriteMatrix(TPictureRaster& raster, const TConvertOptions& options, TFdWriter& writer,
                 TProgressDisplay& progress, const TMatrixLayout& shape, unsigned jobs) {
  TFdWriter* writers[] = {&writer};
  const TMatrixChannel channels[] = {shape.Channel};
  WriteMatrices(raster, options, writers, channels, shape, progress, jobs);
}

void WriteChannelMatrices(TPictureRaster& raster, const TConvertOptions& options,
                          std::span<TFdWriter* const, 3> writers, TProgressDisplay& progress,
                          const TMatrixLayout& shape, unsigned jobs) {
  const TMatrixChannel channels[] = {TMatrixChannel::Red, TMatrixChannel::Green,
                                     TMatrixChannel::Blue};
  WriteMatrices(raster, options, writers, channels, shape, progress, jobs);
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
