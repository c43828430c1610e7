#include "ordered_stream.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "bmp_headers.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {
namespace {

// The rows a reader decodes at once, in bytes, at least one row.
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 18;
// A band of up to this many bytes of rows is decoded at once.
constexpr std::uint64_t kBandLimit = std::uint64_t{1} << 22;

class TOrderedStream : public TPictureRaster {
 public:
  explicit TOrderedStream(std::unique_ptr<TRowDecoder> decoder)
      : decoder_(std::move(decoder)),
        stride_(DibRowBytes(static_cast<std::uint64_t>(decoder_->Width()), 24)) {}

  int Width() const override { return decoder_->Width(); }
  int Height() const override { return decoder_->Height(); }
  TColor GetPixel(int, int) const override { throw EInvalidOperation(kMsgNotABitmap); }
  void SetPixel(int, int, TColor) override { throw EInvalidOperation(kMsgNotABitmap); }
  void GetRow(int, int, std::span<TColor>) const override {
    throw EInvalidOperation(kMsgNotABitmap);
  }
  std::unique_ptr<TRowReader> RowReader() const override;
  bool ReadsAsStream() const override { return true; }
  bool RowsInOrder() const override { return true; }
  void CancelReads() const noexcept override {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    turn_.notify_all();
  }
  void GrayAsRead() override { gray_ = true; }

  // Decodes rows first, first + 1, ... into `into` once every row before them is decoded; the
  // rows decoded, fewer when the decoder failed (`failure` then holds why).
  int Take(int first, std::span<std::uint8_t> into, std::exception_ptr& failure) const {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return next_ == first || failure_ || cancelled_; });
    if (failure_) {
      failure = failure_;
      return 0;
    }
    if (next_ != first) {
      failure = std::make_exception_ptr(EReadError(kMsgStreamRead));
      return 0;
    }
    int done = 0;
    try {
      decoder_->NextRows(into, static_cast<std::size_t>(stride_), done);
    } catch (...) {
      failure_ = failure = std::current_exception();
    }
    next_ = first + done;
    turn_.notify_all();
    return done;
  }

  std::uint64_t Stride() const noexcept { return stride_; }
  bool Gray() const noexcept { return gray_; }

 private:
  std::unique_ptr<TRowDecoder> decoder_;
  std::uint64_t stride_;
  bool gray_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable turn_;
  mutable int next_ = 0;  // the next row the decoder gives
  mutable std::exception_ptr failure_;
  mutable bool cancelled_ = false;
};

class TOrderedReader : public TRowReader {
 public:
  explicit TOrderedReader(const TOrderedStream& stream) : stream_(stream) {}

  void Band(int first, int rows) override {
    bandEnd_ = first + rows;
    count_ = 0;
  }

  void Row(int x, int y, std::span<TColor> out) override {
    if (y < first_ || y >= first_ + count_) {
      // A worker's band at once, so that the next worker decodes while this one formats; the
      // rows of one thread alone (a band of the whole picture) in chunks.
      const auto left = static_cast<std::uint64_t>(std::max(bandEnd_ - y, 1));
      const std::uint64_t rows =
          left * stream_.Stride() <= kBandLimit
              ? left
              : std::clamp<std::uint64_t>(
                    kChunkBytes / std::max<std::uint64_t>(stream_.Stride(), 1), 1, left);
      const std::span<std::uint8_t> bytes =
          window_.Window(static_cast<std::uint64_t>(stream_.Width()), rows, stream_.Stride(), true);
      first_ = y;
      std::exception_ptr failure;
      count_ = stream_.Take(y, bytes, failure);
      if (count_ == 0) std::rethrow_exception(failure);
      failure_ = failure;
    }
    window_.ReadRow(x, y - first_, out);
    if (stream_.Gray()) {
      for (TColor& c : out) c = ColorToGray(c);
    }
  }

 private:
  const TOrderedStream& stream_;
  TRaster window_;  // 24-bit rows
  int bandEnd_ = 0;
  int first_ = 0;
  int count_ = 0;
  std::exception_ptr failure_;
};

std::unique_ptr<TRowReader> TOrderedStream::RowReader() const {
  return std::make_unique<TOrderedReader>(*this);
}

}  // namespace

std::unique_ptr<TPictureRaster> OrderedStream(std::unique_ptr<TRowDecoder> decoder) {
  return std::make_unique<TOrderedStream>(std::move(decoder));
}

}  // namespace karvelin
