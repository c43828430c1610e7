#include "bmp_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "bmp_reader.h"
#include "bmp_rle.h"
#include "errors.h"
#include "raster.h"

namespace karvelin {
namespace {

// The headers are looked for in this much of the file's beginning.
constexpr std::size_t kHeadBytes = std::size_t{1} << 16;
// The pixel bytes a reader fetches at once, at least one row.
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 18;

class TBmpStream : public TStreamedPicture {
 public:
  TBmpStream(std::unique_ptr<TPositionedFile> file, TBmpRows rows)
      : file_(std::move(file)), rows_(std::move(rows)) {
    SetBmpLayout(pattern_, rows_);
  }

  int Width() const override { return static_cast<int>(rows_.Width); }
  int Height() const override { return static_cast<int>(rows_.Height); }
  std::unique_ptr<TRowReader> RowReader() const override;

  const TPositionedFile& File() const noexcept { return *file_; }
  const TBmpRows& Rows() const noexcept { return rows_; }
  const TRaster& Pattern() const noexcept { return pattern_; }

 private:
  std::unique_ptr<TPositionedFile> file_;
  TBmpRows rows_;
  TRaster pattern_;  // no rows: the layout, table and masks that every reader copies
};

// One worker's rows: a chunk of them read at once into a raster of the file's layout.
class TBmpRowReader : public TRowReader {
 public:
  explicit TBmpRowReader(const TBmpStream& stream)
      : stream_(stream), rows_(stream.Rows()), window_(stream.Pattern()) {}

  void Band(int first, int rows) override {
    bandEnd_ = first + rows;
    first_ = 0;
    count_ = 0;
    failedRow_ = INT_MAX;
    failure_ = nullptr;
    columns_ = 0;
  }

  void Row(int x, int y, std::span<TColor> out) override {
    if (y >= failedRow_) std::rethrow_exception(failure_);
    const bool piece = out.size() < rows_.Width;
    int row = y - first_;
    if (piece && bandEnd_ - y == 1 && (x % 8) == 0) {
      // One piece of a wide row: only its bytes.
      ReadColumns(x, y, out.size());
      row = 0;
      x = 0;
    } else if (y < first_ || y >= first_ + count_ || columns_ != 0) {
      ReadChunk(y);
      if (y >= failedRow_) std::rethrow_exception(failure_);
      row = y - first_;
    }
    window_.ReadRow(x, row, out);
    if (!stream_.Gray()) return;
    // As the grey pass would store them, then as they read back.
    for (std::size_t i = 0; i < out.size(); ++i) {
      window_.SetPixel(x + static_cast<int>(i), row, ColorToGray(out[i]));
    }
    window_.ReadRow(x, row, out);
  }

 private:
  // The stored row that picture row y is.
  std::uint64_t FileRow(std::uint64_t y) const noexcept {
    return rows_.TopDown ? y : rows_.Height - 1 - y;
  }

  // Reads `size` bytes at `offset` of the pixel data; what lies past the data the file supplies
  // is 0. False when the file has fewer bytes than it had at the start.
  bool ReadPixels(std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t supplied =
        offset < rows_.PixelBytes ? std::min<std::uint64_t>(rows_.PixelBytes - offset, into.size())
                                  : 0;
    const auto n = static_cast<std::size_t>(supplied);
    if (n > 0 && stream_.File().ReadAt(rows_.PixelStart + offset, into.first(n)) != n) {
      return false;
    }
    std::memset(into.data() + n, 0, into.size() - n);
    return true;
  }

  void Fail(int y) {
    failedRow_ = y;
    try {
      throw EReadError(kMsgStreamRead);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  // Rows y, y + 1, ... up to a chunk's bytes or the band's end.
  void ReadChunk(int y) {
    const std::uint64_t rowsLeft = static_cast<std::uint64_t>(std::max(bandEnd_ - y, 1));
    const std::uint64_t n = std::clamp<std::uint64_t>(
        kChunkBytes / std::max<std::uint64_t>(rows_.Stride, 1), 1, rowsLeft);
    first_ = y;
    count_ = 0;
    columns_ = 0;
    const std::span<std::uint8_t> bytes =
        window_.Window(rows_.Width, n, rows_.Stride, rows_.TopDown);
    const std::uint64_t firstStored = rows_.TopDown
                                          ? static_cast<std::uint64_t>(y)
                                          : FileRow(static_cast<std::uint64_t>(y) + n - 1);
    bool whole = false;
    try {
      whole = ReadPixels(firstStored * rows_.Stride, bytes);
    } catch (const EReadError&) {
    }
    if (whole) {
      count_ = static_cast<int>(n);
      return;
    }
    // Row by row, top row first, to find the row where reading fails.
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t at = rows_.TopDown ? i : n - 1 - i;
      bool read = false;
      try {
        read = ReadPixels(FileRow(static_cast<std::uint64_t>(y) + i) * rows_.Stride,
                          bytes.subspan(static_cast<std::size_t>(at * rows_.Stride),
                                        static_cast<std::size_t>(rows_.Stride)));
      } catch (const EReadError&) {
      }
      if (!read) {
        Fail(y + static_cast<int>(i));
        return;
      }
      ++count_;
    }
  }

  // Pixels x to x + count of row y, x a multiple of 8 so that they start at a byte, as a window
  // of one row.
  void ReadColumns(int x, int y, std::size_t count) {
    const int bits = window_.BitsPerPixel();
    const std::uint64_t begin = static_cast<std::uint64_t>(x) * bits / 8;
    const std::uint64_t bytes = (count * static_cast<std::uint64_t>(bits) + 7) / 8;
    const std::span<std::uint8_t> into = window_.Window(count, 1, bytes, true);
    first_ = y;
    count_ = 0;
    columns_ = count;
    bool read = false;
    try {
      read = ReadPixels(FileRow(static_cast<std::uint64_t>(y)) * rows_.Stride + begin, into);
    } catch (const EReadError&) {
    }
    if (!read) {
      Fail(y);
      std::rethrow_exception(failure_);
    }
  }

  const TBmpStream& stream_;
  const TBmpRows& rows_;
  TRaster window_;
  int bandEnd_ = 0;
  int first_ = 0;            // the picture row the window starts with
  int count_ = 0;            // the rows it holds
  std::size_t columns_ = 0;  // when it holds a piece of a row: its pixels
  int failedRow_ = INT_MAX;  // the first row that could not be read
  std::exception_ptr failure_;
};

std::unique_ptr<TRowReader> TBmpStream::RowReader() const {
  return std::make_unique<TBmpRowReader>(*this);
}

}  // namespace

std::unique_ptr<TPictureRaster> OpenBmpStream(std::unique_ptr<TPositionedFile> file) {
  if (!file || file->Size() == 0) return nullptr;
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), kHeadBytes)));
  if (file->ReadAt(0, head) != head.size() || head.size() < 2 || head[0] != 'B' || head[1] != 'M') {
    return nullptr;
  }
  TBmpRows rows;
  try {
    rows = ReadBmpHeaders(head, file->Size());
  } catch (const EReadError&) {
    // The headers or the table go on past the bytes read: the whole file tells.
    if (head.size() < file->Size()) return nullptr;
    throw;
  }
  if (rows.Width > INT_MAX || rows.Height > INT_MAX) return nullptr;
  if (rows.Rle) return OpenRleStream(std::move(file), std::move(rows));
  return std::make_unique<TBmpStream>(std::move(file), std::move(rows));
}

}  // namespace karvelin
