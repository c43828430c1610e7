#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include "bmp_rle.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {
namespace {

// The pixels a reader decodes at once, in bytes of 32-bit rows, at least one row.
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 18;
// The walk's notes lie this many bytes of codes apart, or farther, so that there are at most
// kMaxNotes of them (32 bytes each) whatever the file: a reader walks at most that far to its
// rows.
constexpr std::uint64_t kNoteSpacing = std::uint64_t{1} << 12;
constexpr std::uint64_t kMaxNotes = std::uint64_t{1} << 15;

// The pixel data read from the file in pieces that grow from a few KiB, so that a reader of a
// few rows reads little.
class TRleFileBytes {
 public:
  TRleFileBytes(const TPositionedFile& file, std::uint64_t start, std::uint64_t size,
                std::vector<std::uint8_t>& buffer) noexcept
      : file_(file), start_(start), size_(size), buffer_(buffer) {}

  void Seek(std::uint64_t offset) noexcept {
    at_ = offset;
    pos_ = len_ = 0;
    next_ = kFirstRead;
  }
  std::size_t Ensure(std::size_t n) {
    if (len_ - pos_ < n) Refill(n);
    return std::min(n, len_ - pos_);
  }
  const std::uint8_t* Data() const noexcept { return buffer_.data() + pos_; }
  void Skip(std::size_t n) noexcept { pos_ += n; }

 private:
  static constexpr std::size_t kFirstRead = std::size_t{1} << 14;
  static constexpr std::size_t kMostRead = std::size_t{1} << 18;

  // Keeps what is left at the front and reads the next piece behind it. Throws EReadError when
  // the file has fewer bytes than it had at the start, or cannot be read.
  void Refill(std::size_t n) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
    at_ += pos_;
    len_ -= pos_;
    pos_ = 0;
    const std::uint64_t left = size_ - (at_ + len_);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(next_, n), left));
    if (want == 0) return;
    if (buffer_.size() < len_ + want) buffer_.resize(len_ + want);
    const std::size_t got =
        file_.ReadAt(start_ + at_ + len_, std::span(buffer_.data() + len_, want));
    if (got != want) throw EReadError(kMsgStreamRead);
    len_ += want;
    next_ = std::min(next_ * 2, kMostRead);
  }

  const TPositionedFile& file_;
  std::uint64_t start_;  // where the pixel data starts in the file
  std::uint64_t size_;   // its bytes
  std::vector<std::uint8_t>& buffer_;
  std::uint64_t at_ = 0;  // the offset of buffer_[0] in the pixel data
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t next_ = kFirstRead;
};

class TRleStream : public TStreamedPicture {
 public:
  TRleStream(std::unique_ptr<TPositionedFile> file, const TBmpRows& rows)
      : file_(std::move(file)),
        start_(rows.PixelStart),
        size_(rows.PixelBytes),
        target_(TRleTarget::Of(rows)) {
    Index();
  }

  int Width() const override { return static_cast<int>(target_.Width); }
  int Height() const override { return static_cast<int>(target_.Height); }
  std::unique_ptr<TRowReader> RowReader() const override;

  const TPositionedFile& File() const noexcept { return *file_; }
  std::uint64_t Start() const noexcept { return start_; }
  std::uint64_t Size() const noexcept { return size_; }
  const TRleTarget& Target() const noexcept { return target_; }

  // The last note from which a walk stores nothing before column `lo` of row `row`.
  const TRleState& NoteBefore(std::int64_t row, std::int64_t lo) const noexcept {
    const auto after = std::upper_bound(
        notes_.begin(), notes_.end(), std::pair(row, lo), [](const auto& key, const TRleState& n) {
          return key.first < n.Row || (key.first == n.Row && key.second < n.X);
        });
    return *(after - 1);  // the first note, at the start, comes before every pixel
  }

 private:
  // One walk over every code without storing a pixel, noting where it stands every few KiB.
  void Index() {
    const std::uint64_t spacing = std::max(kNoteSpacing, size_ / kMaxNotes + 1);
    std::vector<std::uint8_t> buffer;
    TRleFileBytes bytes(*file_, start_, size_, buffer);
    TRleState state;
    std::uint64_t next = 0;
    const auto none = [](std::int64_t) -> std::uint8_t* { return nullptr; };
    do {
      if (state.Offset >= next) {
        notes_.push_back(state);
        next = state.Offset + spacing;
      }
    } while (RleStep(bytes, state, target_, none));
  }

  std::unique_ptr<TPositionedFile> file_;
  std::uint64_t start_;
  std::uint64_t size_;
  TRleTarget target_;
  std::vector<TRleState> notes_;  // in the codes' order; (Row, X) never decreases
};

// One worker's rows: a chunk of them decoded at once into 32-bit rows, or the columns of a piece
// of a wide row.
class TRleRowReader : public TRowReader {
 public:
  explicit TRleRowReader(const TRleStream& stream)
      : stream_(stream),
        target_(stream.Target()),
        bytes_(stream.File(), stream.Start(), stream.Size(), buffer_) {
    window_.SetLayout(TPixelLayout::Bgrx32, 32);
  }

  void Band(int first, int rows) override {
    bandEnd_ = first + rows;
    count_ = 0;
    failedRow_ = INT_MAX;
    failure_ = nullptr;
  }

  void Row(int x, int y, std::span<TColor> out) override {
    if (y >= failedRow_) std::rethrow_exception(failure_);
    int row = y - first_;
    if (out.size() < static_cast<std::size_t>(target_.Width)) {
      // A piece of a wide row, or a few pixels asked for alone: only their columns.
      Decode(y, 1, x, static_cast<std::int64_t>(out.size()));
      row = 0;
      x = 0;
    } else if (y < first_ || y >= first_ + count_ || piece_) {
      const std::uint64_t rowsLeft = static_cast<std::uint64_t>(std::max(bandEnd_ - y, 1));
      const std::uint64_t n = std::clamp<std::uint64_t>(
          kChunkBytes / std::max<std::uint64_t>(4 * static_cast<std::uint64_t>(target_.Width), 1),
          1, rowsLeft);
      Decode(y, static_cast<int>(n), 0, target_.Width);
      row = 0;
    }
    window_.ReadRow(x, row, out);
    if (stream_.Gray()) {
      for (TColor& c : out) c = ColorToGray(c);
    }
  }

 private:
  // Picture rows y to y + n - 1, columns lo to lo + count - 1, into the window.
  void Decode(int y, int n, std::int64_t lo, std::int64_t count) {
    first_ = y;
    count_ = 0;
    piece_ = count < target_.Width;
    const auto width = static_cast<std::uint64_t>(count);
    const std::span<std::uint8_t> pixels =
        window_.Window(width, static_cast<std::uint64_t>(n), 4 * width, true);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      std::copy_n(target_.Bgrx[0].begin(), 4, pixels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The rows from the bottom: the band's last row is the codes' first.
    const std::int64_t top = target_.Height - 1 - y;
    const std::int64_t bottom = top - (n - 1);
    target_.Lo = lo;
    target_.Hi = lo + count;
    const auto rowAt = [&](std::int64_t r) -> std::uint8_t* {
      return r >= bottom && r <= top ? pixels.data() + static_cast<std::size_t>(top - r) * 4 * width
                                     : nullptr;
    };
    TRleState state = stream_.NoteBefore(bottom, lo);
    try {
      bytes_.Seek(state.Offset);
      while ((state.Row < top || (state.Row == top && state.X < target_.Hi)) &&
             RleStep(bytes_, state, target_, rowAt)) {
      }
    } catch (const EReadError&) {
      // The file lost bytes since it was opened: the codes of this chunk's first row lie past
      // them, since the rows above come later in the file.
      failedRow_ = y;
      failure_ = std::current_exception();
      std::rethrow_exception(failure_);
    }
    count_ = n;
  }

  const TRleStream& stream_;
  TRleTarget target_;  // the stream's, with the columns of the rows being read
  std::vector<std::uint8_t> buffer_;
  TRleFileBytes bytes_;
  TRaster window_;
  int bandEnd_ = 0;
  int first_ = 0;       // the picture row the window starts with
  int count_ = 0;       // the rows it holds
  bool piece_ = false;  // whether it holds only some columns
  int failedRow_ = INT_MAX;
  std::exception_ptr failure_;
};

std::unique_ptr<TRowReader> TRleStream::RowReader() const {
  return std::make_unique<TRleRowReader>(*this);
}

}  // namespace

std::unique_ptr<TPictureRaster> OpenRleStream(std::unique_ptr<TPositionedFile> file,
                                              TBmpRows rows) {
  return std::make_unique<TRleStream>(std::move(file), rows);
}

}  // namespace karvelin
