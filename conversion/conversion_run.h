#pragma once

// The conversion run: an optional grey pass over the picture, then one text line per pixel row.
// It is written against two small interfaces so that it runs without a window.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "messages.h"
#include "pixel_form.h"

namespace karvelin {

// One worker's way to a picture's rows. Band tells which rows the worker takes next, top row
// first, so that a reader can fetch them at once; Row then answers any of them in order.
class TRowReader {
 public:
  virtual ~TRowReader() = default;
  virtual void Band(int first, int rows) = 0;
  // Pixels x, x + 1, ... of row y (within the last band), as many as `out` holds. Throws where
  // the picture cannot be read: at the row where that happens.
  virtual void Row(int x, int y, std::span<TColor> out) = 0;
};

// The picture's pixels. x is the column (0 at the left), y the row (0 at the top).
class TPictureRaster {
 public:
  virtual ~TPictureRaster() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Both may throw EInvalidOperation (kMsgNotABitmap) when the picture has no pixels.
  virtual TColor GetPixel(int x, int y) const = 0;
  // Stores the nearest colour the picture's pixel format can hold.
  virtual void SetPixel(int x, int y, TColor color) = 0;
  // Pixels x, x + 1, ... of row y, as many as `out` holds: what GetPixel answers for each, for
  // callers that work a row at a time. The conversion run itself goes pixel by pixel.
  virtual void GetRow(int x, int y, std::span<TColor> out) const;
  // A reader for one worker of the matrix pass; several may read at the same time. By default
  // through GetRow.
  virtual std::unique_ptr<TRowReader> RowReader() const;
  // Whether the grey pass cannot write into the picture (its rows are read as they are needed,
  // never held whole). Such a picture grays its rows as they are read once GrayAsRead was
  // called, with the colours that writing them would have kept.
  virtual bool ReadsAsStream() const { return false; }
  // Whether its rows can be read only once each, top row first (a decoder's): the pass then
  // never cuts a row into pieces for several workers.
  virtual bool RowsInOrder() const { return false; }
  // The pass has stopped: a reader that waits for rows another worker was to read before it
  // stops waiting and fails.
  virtual void CancelReads() const noexcept {}
  virtual void GrayAsRead() {}
};

// A picture whose rows are read from its file as they are needed, never held whole (ReadsAsStream):
// a single pixel or row asked for outside the pass is a reader of its own for that row, and it
// cannot be written.
class TStreamedPicture : public TPictureRaster {
 public:
  TColor GetPixel(int x, int y) const override;
  // Throws EInvalidOperation (kMsgNotABitmap).
  void SetPixel(int x, int y, TColor color) override;
  void GetRow(int x, int y, std::span<TColor> out) const override;
  bool ReadsAsStream() const override { return true; }
  void GrayAsRead() override { gray_ = true; }
  // Whether the readers gray the rows they read.
  bool Gray() const noexcept { return gray_; }

 private:
  bool gray_ = false;
};

// The lines of the output area. Text is Windows-1252; every line is followed by CR LF.
class TOutputLines {
 public:
  virtual ~TOutputLines() = default;
  // Removes the whole text.
  virtual void Clear() = 0;
  // Appends `text` and CR LF at the end. When the area cannot take all of it, it keeps what it
  // took and throws EOutOfResources(kMsgLineInsertFailed).
  virtual void Add(std::string_view text) = 0;
  // The whole text; empty when the area holds no line.
  virtual std::string Text() const = 0;
  // The length of Text(), without building it.
  virtual std::size_t TextLength() const { return Text().size(); }
  // Shows the lines taken so far in the area before the run goes on. The run calls it when its
  // lines are in, or when it fails, before it reports its end: the user sees the busy cursor
  // until the new text is on the screen.
  virtual void Show() noexcept {}
};

// What the run drives in the window.
class TConversionView {
 public:
  virtual ~TConversionView() = default;
  // Shows the text and repaints it before the run goes on.
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Repaints the progress bar before the run goes on.
  virtual void RepaintProgress() = 0;
  virtual void SetBusyCursor(bool on) = 0;
  virtual void SetSaveEnabled(bool on) = 0;
  virtual TOutputLines& Lines() = 0;
};

// Where the matrix pass puts its rows: the window's output lines and the tool's writers.
// FormatRow runs on the run's workers, several rows at the same time; PutRow gets the rows one
// after the other, top row first, on the thread that started the run. A row longer than
// PieceBytes comes in pieces, left to right.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // The most bytes FormatRow writes for `width` pixels that end a row; it grows by the same
  // amount for every pixel more.
  virtual std::size_t RowRoom(std::size_t width) const = 0;
  // The most bytes of a row that the sink takes at once; whole rows when it is not less.
  virtual std::size_t PieceBytes() const { return static_cast<std::size_t>(-1); }
  // Writes the text of `pixels` at `out`, which has RowRoom bytes, and returns its end;
  // `endsRow` tells whether they are the last of their row. Reads only the sink's settings,
  // never its state.
  virtual char* FormatRow(std::span<const TColor> pixels, char* out, bool endsRow) const = 0;
  // Room of `bytes` for a row that the run formats on its own thread, then hands to PutRow;
  // a sink that writes into a buffer of its own can lend it, so that the text is not copied.
  virtual char* RowBuffer(std::size_t bytes) = 0;
  // Takes the text of row y, or of a piece of it. May throw: the run then ends there.
  virtual void PutRow(int y, std::string_view text, bool endsRow) = 0;
  // Whether PutRows (and through it PutRow) may be called on the run's workers rather than on
  // the thread that started the run: still one call at a time, in order. A sink that can write
  // from any thread takes each band from the worker that formatted it.
  virtual bool PutsOnAnyThread() const { return false; }
  // Takes the whole rows from `first` on that a worker formatted into one block: `text`, row i
  // ending at ends[i]. By default row by row through PutRow.
  virtual void PutRows(int first, std::span<const std::size_t> ends, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      PutRow(first + static_cast<int>(i), text.substr(start, ends[i] - start), true);
      start = ends[i];
    }
  }
};

// The part of the picture that a run covers: a picture without rows or without columns has no
// pixels at all, so it yields no lines rather than lines of nothing.
struct TRunSize {
  int Width = 0;
  int Height = 0;
};
TRunSize RunSize(const TPictureRaster& raster);

// The grey pass: every pixel replaced by its grey colour, row by row, top row first;
// `startRow(y)` is called before the pixels of row y.
void GrayPass(TPictureRaster& raster, TRunSize size, const std::function<void(int)>& startRow);

// The matrix pass: the rows of the raster formatted by the sink and handed to it in order. With
// `jobs` above 1 the rows are cut into bands that `jobs` workers format while the calling
// thread puts the finished ones; at most two bands per worker are in flight, each of about
// kBandBytes of text room (at least one row). Rows wider than kBandRowBytes of room, or than
// the sink's PieceBytes, and pictures of less than kSmallRunBytes, are formatted on the calling
// thread alone. A failure while reading a
// row reaches the caller at that row, after the rows before it were put; one in PutRow ends the
// pass there.
inline constexpr std::size_t kBandBytes = std::size_t{1} << 20;
inline constexpr std::size_t kBandRowBytes = std::size_t{1} << 22;
// Pictures of less text room than this go on the calling thread alone.
inline constexpr std::size_t kSmallRunBytes = std::size_t{1} << 21;
void MatrixPass(const TPictureRaster& raster, TRunSize size, TRowSink& sink, unsigned jobs);

// The processors this process may run on (its affinity mask, its processor group on Windows),
// at least 1.
unsigned AvailableCores() noexcept;

// Converts the raster into the view's lines. Failures propagate; the busy cursor is switched
// off on every way out. A raster without rows or columns gives an empty output. The rows are
// formatted on `jobs` workers and appended in order on the calling thread.
void RunConversion(TPictureRaster& raster, const TConvertOptions& options, TConversionView& view,
                   unsigned jobs = AvailableCores());

// How much of a line an output area takes when it holds `used` of its `capacity` characters:
// the line's text as far as it fits, then as much of its CR LF as still fits. The line is in only
// when all of it went in; otherwise Add keeps the part taken and fails. Every output area of the
// program follows this one rule.
struct TLineFit {
  std::size_t TextLength;   // characters of the line's text taken
  std::size_t BreakLength;  // characters of the CR LF taken: 0, 1 or 2
  bool Whole;
};
constexpr TLineFit FitLine(std::size_t capacity, std::size_t used, std::size_t length) noexcept {
  const std::size_t room = capacity > used ? capacity - used : 0;
  // Compare before adding, so that nothing can overflow.
  if (length <= room && room - length >= 2) return {length, 2, true};
  const std::size_t text = length < room ? length : room;
  return {text, room - text, false};
}

// Output lines held in memory, up to a capacity in characters (bytes).
class TTextLines : public TOutputLines {
 public:
  // 2^28 characters: a 2048 x 2048 matrix in any form fits with room to spare.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 28;

  explicit TTextLines(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void Clear() override;
  void Add(std::string_view text) override;
  std::string Text() const override { return text_; }
  std::size_t TextLength() const override { return text_.size(); }

  const std::string& View() const noexcept { return text_; }
  std::size_t LineCount() const noexcept { return lines_; }
  std::size_t Capacity() const noexcept { return capacity_; }

 private:
  std::size_t capacity_;
  std::size_t lines_ = 0;
  std::string text_;
};

}  // namespace karvelin
