#include "conversion_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "errors.h"

namespace karvelin {

void TPictureRaster::GetRow(int x, int y, std::span<TColor> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = GetPixel(x + static_cast<int>(i), y);
}

namespace {
class TRasterRowReader : public TRowReader {
 public:
  explicit TRasterRowReader(const TPictureRaster& raster) : raster_(raster) {}
  void Band(int, int) override {}
  void Row(int x, int y, std::span<TColor> out) override { raster_.GetRow(x, y, out); }

 private:
  const TPictureRaster& raster_;
};
}  // namespace

std::unique_ptr<TRowReader> TPictureRaster::RowReader() const {
  return std::make_unique<TRasterRowReader>(*this);
}

TColor TStreamedPicture::GetPixel(int x, int y) const {
  TColor color = 0;
  GetRow(x, y, std::span<TColor>(&color, 1));
  return color;
}

void TStreamedPicture::SetPixel(int, int, TColor) {
  throw EInvalidOperation(kMsgNotABitmap);
}

void TStreamedPicture::GetRow(int x, int y, std::span<TColor> out) const {
  const std::unique_ptr<TRowReader> reader = RowReader();
  reader->Band(y, 1);
  reader->Row(x, y, out);
}

namespace {

// The row being built: a plain character buffer, so that each entry is written in place.
class TRowBuffer {
 public:
  char* Room(std::size_t bytes) {
    if (capacity_ < bytes) {
      data_ = std::make_unique_for_overwrite<char[]>(bytes);
      capacity_ = bytes;
    }
    return data_.get();
  }

 private:
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> data_;
};

// The rows of one band, formatted by a worker: their texts one after the other.
struct TBand {
  int Index = -1;  // the band this slot holds now; -1 while it is free
  bool Ready = false;
  int First = 0;
  int Rows = 0;         // rows formatted; fewer than the band's when reading failed
  bool Piece = false;   // a piece of row First rather than whole rows
  bool EndsRow = true;  // the piece is the last of its row
  TRowBuffer Text;
  std::vector<std::size_t> Ends;  // the end of each row's text
  std::exception_ptr Error;       // what stopped the band at row First + Rows
};

// Workers take the bands in turn; band b waits until band b - slots is released, then takes
// slot b % slots, so that no more than `slots` bands are ever formatted ahead of the one being
// put. (Waiting for the slot alone is not enough: a worker that is slow to wake could find band
// b + slots there before it.)
//
// The bands go to the sink in one of two ways. The calling thread puts them, through Wait and
// Release, for a sink that takes rows on that thread only (the window's area). For a sink that
// takes them on any thread, the worker that finishes the band whose turn it is puts it, and
// after it every band that is ready, in order, while the others go on formatting (Finish): the
// calling thread only waits, most bands are put from the cache of the worker that formatted
// them, and a slow worker holds the others up only when every slot waits for its band.
class TBandPipeline {
 public:
  // Bands of `bandRows` rows; or, with `piecePixels` less than the width, bands that are each
  // one piece of a row of that many pixels (the last one shorter).
  TBandPipeline(const TPictureRaster& raster, TRunSize size, TRowSink& sink, unsigned jobs,
                int bandRows, int piecePixels)
      : raster_(raster),
        size_(size),
        sink_(sink),
        workersPut_(sink.PutsOnAnyThread()),
        bandRows_(bandRows),
        piecePixels_(piecePixels),
        pieces_((size.Width + piecePixels - 1) / piecePixels),
        bands_(pieces_ > 1 ? size.Height * pieces_ : (size.Height + bandRows - 1) / bandRows),
        slots_(2 * jobs) {
    try {
      // The readers first, on this thread: a failure to make one ends the pass here.
      for (unsigned i = 0; i < jobs; ++i) readers_.push_back(raster.RowReader());
      for (unsigned i = 0; i < jobs; ++i) {
        workers_.emplace_back([this, i] { Work(*readers_[i]); });
      }
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~TBandPipeline() { Stop(); }

  // Band b once it is formatted; Release hands its slot on. Only when the calling thread puts.
  TBand& Wait(int b) {
    std::unique_lock lock(mutex_);
    TBand& band = SlotOf(b);
    changed_.wait(lock, [&] { return band.Index == b && band.Ready; });
    return band;
  }
  void Release(TBand& band) {
    {
      const std::lock_guard lock(mutex_);
      band.Index = -1;
      band.Ready = false;
      ++released_;
    }
    changed_.notify_all();
  }

  // Waits until the workers have put every band or the pass has failed; then passes the failure
  // on. Only when the workers put.
  void Finish() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return released_ == bands_ || error_; });
    }
    Stop();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  TBand& SlotOf(int b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

  void Work(TRowReader& reader) {
    std::vector<TColor> pixels(static_cast<std::size_t>(std::min(size_.Width, piecePixels_)));
    const std::size_t rowRoom = sink_.RowRoom(pixels.size());
    const int slots = static_cast<int>(slots_.size());
    for (;;) {
      TBand* band = nullptr;
      int b = 0;
      {
        std::unique_lock lock(mutex_);
        if (stop_ || next_ >= bands_) return;
        b = next_++;
        band = &SlotOf(b);
        // Band b - slots has gone, so no band before b can still want this slot.
        changed_.wait(lock, [&] { return stop_ || b < released_ + slots; });
        if (stop_) return;
        band->Index = b;
      }
      Format(reader, *band, b, pixels, rowRoom);
      bool puts = false;
      {
        const std::lock_guard lock(mutex_);
        band->Ready = true;
        // The worker whose band has the turn puts it, unless another is putting and comes to it.
        puts = workersPut_ && !putting_ && released_ == b;
        putting_ = putting_ || puts;
      }
      changed_.notify_all();
      if (puts) PutReady();
    }
  }

  void Format(TRowReader& reader, TBand& band, int b, std::vector<TColor>& pixels,
              std::size_t rowRoom) {
    band.Rows = 0;
    band.Ends.clear();
    band.Error = nullptr;
    band.Piece = pieces_ > 1;
    if (band.Piece) {
      band.First = b / pieces_;
      const int x = (b % pieces_) * piecePixels_;
      const std::size_t count = static_cast<std::size_t>(std::min(piecePixels_, size_.Width - x));
      band.EndsRow = x + static_cast<int>(count) == size_.Width;
      try {
        const std::span<TColor> part(pixels.data(), count);
        reader.Band(band.First, 1);
        reader.Row(x, band.First, part);
        char* const start = band.Text.Room(rowRoom);
        const char* end = sink_.FormatRow(part, start, band.EndsRow);
        band.Ends.push_back(static_cast<std::size_t>(end - start));
        band.Rows = 1;
      } catch (...) {
        band.Error = std::current_exception();
      }
      return;
    }
    band.First = b * bandRows_;
    const int rows = std::min(bandRows_, size_.Height - band.First);
    try {
      char* const start = band.Text.Room(rowRoom * static_cast<std::size_t>(rows));
      char* at = start;
      reader.Band(band.First, rows);
      for (; band.Rows < rows; ++band.Rows) {
        reader.Row(0, band.First + band.Rows, pixels);
        at = sink_.FormatRow(pixels, at, true);
        band.Ends.push_back(static_cast<std::size_t>(at - start));
      }
    } catch (...) {
      band.Error = std::current_exception();
    }
  }

  // Puts the band whose turn it is, and the ready ones after it: one worker at a time.
  void PutReady() {
    for (;;) {
      TBand* band = nullptr;
      {
        const std::lock_guard lock(mutex_);
        band = &SlotOf(released_);
      }
      std::exception_ptr failure = band->Error;
      try {
        Put(*band);
      } catch (...) {
        failure = std::current_exception();
      }
      bool more = false;
      {
        const std::lock_guard lock(mutex_);
        if (failure) {
          error_ = failure;
          stop_ = true;
        } else {
          band->Index = -1;
          band->Ready = false;
          ++released_;
          const TBand& following = SlotOf(released_);
          more = released_ < bands_ && following.Index == released_ && following.Ready;
        }
        putting_ = more;
      }
      changed_.notify_all();
      if (!more) return;
    }
  }

  void Put(TBand& band) {
    if (band.Rows == 0) return;
    const std::string_view text(band.Text.Room(0), band.Ends.back());
    if (band.Piece) {
      sink_.PutRow(band.First, text, band.EndsRow);
      return;
    }
    sink_.PutRows(band.First, std::span<const std::size_t>(band.Ends.data(), band.Ends.size()),
                  text);
  }

 public:
  // Puts a band on the calling thread.
  void PutHere(TBand& band) { Put(band); }

 private:
  void Stop() noexcept {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    // A worker that took a band and then saw the stop never reads its rows.
    raster_.CancelReads();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  const TPictureRaster& raster_;
  const TRunSize size_;
  TRowSink& sink_;
  const bool workersPut_;
  const int bandRows_;
  const int piecePixels_;
  const int pieces_;  // pieces to a row; 1 when bands are whole rows
  const int bands_;
  std::vector<std::unique_ptr<TRowReader>> readers_;
  std::vector<TBand> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;          // the next band a worker takes
  int released_ = 0;      // the bands put and released, in order
  bool putting_ = false;  // a worker is putting bands
  bool stop_ = false;
  std::exception_ptr error_;  // what ended the pass early, when the workers put
  std::vector<std::thread> workers_;
};

// The rows on the calling thread, each in pieces of at most the sink's PieceBytes.
void MatrixPassHere(const TPictureRaster& raster, TRunSize size, TRowSink& sink) {
  const std::size_t width = static_cast<std::size_t>(size.Width);
  // RowRoom grows linearly with the pixels: what one more costs, and what a row adds.
  const std::size_t perPixel = sink.RowRoom(2) - sink.RowRoom(1);
  const std::size_t perRow = sink.RowRoom(1) - perPixel;
  const std::size_t limit = sink.PieceBytes();
  std::size_t piece = width;
  if (limit < sink.RowRoom(width)) {
    piece = std::clamp<std::size_t>(limit > perRow ? (limit - perRow) / perPixel : 1, 1, width);
  }
  std::vector<TColor> pixels(piece);
  const std::unique_ptr<TRowReader> reader = raster.RowReader();
  reader->Band(0, size.Height);
  for (int y = 0; y < size.Height; ++y) {
    for (std::size_t x = 0; x < width;) {
      const std::size_t count = std::min(piece, width - x);
      const std::span<TColor> part(pixels.data(), count);
      reader->Row(static_cast<int>(x), y, part);
      x += count;
      const bool endsRow = x == width;
      char* const start = sink.RowBuffer(sink.RowRoom(count));
      const char* end = sink.FormatRow(part, start, endsRow);
      sink.PutRow(y, std::string_view(start, static_cast<std::size_t>(end - start)), endsRow);
    }
  }
}

// The window's output lines as a sink: each row one Add, the progress bar at the row.
class TViewSink : public TRowSink {
 public:
  TViewSink(const TConvertOptions& options, TConversionView& view, int width)
      : options_(options), view_(view), lines_(view.Lines()), width_(width) {}

  std::size_t RowRoom(std::size_t width) const override {
    return width * MaxPixelTextLength(options_);
  }
  char* FormatRow(std::span<const TColor> pixels, char* out, bool) const override {
    return FormatPixels(pixels, options_, out);
  }
  char* RowBuffer(std::size_t bytes) override { return row_.Room(bytes); }
  // The bar stands at the row for each of its pixels, as the window has always set it.
  void PutRow(int y, std::string_view text, bool) override {
    for (int x = 0; x < width_; ++x) view_.SetProgressPosition(y);
    lines_.Add(text);
  }

 private:
  const TConvertOptions& options_;
  TConversionView& view_;
  TOutputLines& lines_;
  int width_;
  TRowBuffer row_;
};

}  // namespace

TRunSize RunSize(const TPictureRaster& raster) {
  const int width = raster.Width();
  const int height = raster.Height();
  if (width <= 0 || height <= 0) return {};
  return {width, height};
}

void GrayPass(TPictureRaster& raster, TRunSize size, const std::function<void(int)>& startRow) {
  std::vector<TColor> row(static_cast<std::size_t>(size.Width));
  for (int y = 0; y < size.Height; ++y) {
    startRow(y);
    raster.GetRow(0, y, row);
    for (int x = 0; x < size.Width; ++x) {
      raster.SetPixel(x, y, ColorToGray(row[static_cast<std::size_t>(x)]));
    }
  }
}

void MatrixPass(const TPictureRaster& raster, TRunSize size, TRowSink& sink, unsigned jobs) {
  if (size.Width <= 0 || size.Height <= 0) return;
  const std::size_t rowBytes = std::max<std::size_t>(sink.RowRoom(size.Width), 1);
  // Bands of about kBandBytes, but enough of them that every worker has some.
  int bandRows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, size.Height));
  if (jobs > 1)
    bandRows = std::min(bandRows, std::max(1, size.Height / static_cast<int>(2 * jobs)));
  // A small picture is done before workers would have started.
  const bool small = rowBytes * static_cast<std::size_t>(size.Height) < kSmallRunBytes;
  if (jobs <= 1 || small) {
    MatrixPassHere(raster, size, sink);
    return;
  }
  // A sink that takes bands on any thread takes rows longer than its pieces in one block too,
  // and a row too wide for a band comes as pieces, one to a band, that the workers format side
  // by side.
  int piecePixels = size.Width;
  if (sink.PutsOnAnyThread() && rowBytes > kBandRowBytes && !raster.RowsInOrder()) {
    const std::size_t perPixel = sink.RowRoom(2) - sink.RowRoom(1);
    piecePixels = static_cast<int>(
        std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(perPixel, 1), 1, size.Width));
    // Pieces that start at a multiple of 8 pixels start at a byte of any stored row.
    if (piecePixels > 8) piecePixels -= piecePixels % 8;
    const std::int64_t pieces = (size.Width + piecePixels - 1) / piecePixels;
    if (pieces * size.Height > std::numeric_limits<int>::max()) piecePixels = size.Width;
  }
  const bool pieces = piecePixels < size.Width;
  if (!pieces && (bandRows >= size.Height || rowBytes > kBandRowBytes ||
                  (!sink.PutsOnAnyThread() && rowBytes > sink.PieceBytes()))) {
    MatrixPassHere(raster, size, sink);
    return;
  }
  TBandPipeline pipeline(raster, size, sink, jobs, pieces ? 1 : bandRows, piecePixels);
  if (sink.PutsOnAnyThread()) {
    pipeline.Finish();
    return;
  }
  const int bands = (size.Height + bandRows - 1) / bandRows;
  for (int b = 0; b < bands; ++b) {
    TBand& band = pipeline.Wait(b);
    pipeline.PutHere(band);
    if (band.Error) std::rethrow_exception(band.Error);
    pipeline.Release(band);
  }
}

void RunConversion(TPictureRaster& raster, const TConvertOptions& options, TConversionView& view,
                   unsigned jobs) {
  view.SetBusyCursor(true);
  try {
    const TRunSize size = RunSize(raster);
    view.SetProgressMax(std::max(size.Height - 1, 0));
    if (options.GrayFirst) {
      view.SetStatus(kStatusGray);
      GrayPass(raster, size, [&](int y) {
        for (int x = 0; x < size.Width; ++x) view.SetProgressPosition(y);
      });
    }

    view.SetStatus(kStatusMatrix);
    view.SetProgressPosition(0);
    view.RepaintProgress();
    view.Lines().Clear();
    TViewSink sink(options, view, size.Width);
    MatrixPass(raster, size, sink, jobs);
    view.Lines().Show();

    view.SetStatus(kStatusIdle);
    view.SetProgressPosition(0);
    view.RepaintProgress();
    view.SetSaveEnabled(view.Lines().TextLength() != 0);
  } catch (...) {
    // What the area took shows before the cursor ends; the cursor must not stay busy behind
    // the error box.
    view.Lines().Show();
    view.SetBusyCursor(false);
    throw;
  }
  view.SetBusyCursor(false);
}

void TTextLines::Clear() {
  text_.clear();
  lines_ = 0;
}

void TTextLines::Add(std::string_view text) {
  static constexpr std::string_view kLineBreak = "\r\n";
  const TLineFit fit = FitLine(capacity_, text_.size(), text.size());
  text_.append(text.substr(0, fit.TextLength));
  text_.append(kLineBreak.substr(0, fit.BreakLength));
  if (!fit.Whole) throw EOutOfResources(kMsgLineInsertFailed);
  ++lines_;
}

}  // namespace karvelin
