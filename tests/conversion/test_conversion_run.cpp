#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "errors.h"
#include "picture.h"
#include "support/bmp_builder.h"
#include "support/line_capacity_cases.h"

namespace karvelin {
namespace {

// A raster in memory; it counts writes so tests can tell whether the picture was touched.
class TMemoryRaster : public TPictureRaster {
 public:
  TMemoryRaster(int width, int height, std::vector<TColor> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TColor GetPixel(int x, int y) const override { return pixels_.at(y * width_ + x); }
  void SetPixel(int x, int y, TColor color) override {
    ++writes;
    pixels_.at(y * width_ + x) = color;
  }
  const std::vector<TColor>& Pixels() const { return pixels_; }
  int writes = 0;

 private:
  int width_;
  int height_;
  std::vector<TColor> pixels_;
};

// A picture without pixels, as an icon is: every pixel access fails.
class TNoPixels : public TPictureRaster {
 public:
  int Width() const override { return 32; }
  int Height() const override { return 32; }
  TColor GetPixel(int, int) const override { throw EInvalidOperation(kMsgNotABitmap); }
  void SetPixel(int, int, TColor) override { throw EInvalidOperation(kMsgNotABitmap); }
};

// Records every call in order; the lines are a real TTextLines.
class TRecordingView : public TConversionView {
 public:
  explicit TRecordingView(std::size_t capacity = TTextLines::kDefaultCapacity)
      : lines(capacity), recorder_(*this) {}

  void SetStatus(std::string_view text) override {
    status = text;
    log.push_back("status " + std::string(text));
  }
  void SetProgressMax(int maximum) override { log.push_back("max " + std::to_string(maximum)); }
  void SetProgressPosition(int position) override {
    log.push_back("pos " + std::to_string(position));
  }
  void RepaintProgress() override { log.push_back("repaint"); }
  void SetBusyCursor(bool on) override {
    busy = on;
    log.push_back(on ? "busy" : "idle");
  }
  void SetSaveEnabled(bool on) override {
    saveEnabled = on;
    log.push_back(on ? "save on" : "save off");
  }
  TOutputLines& Lines() override { return recorder_; }

  TTextLines lines;
  std::vector<std::string> log;
  std::string status = "Status:";
  bool busy = false;
  bool saveEnabled = false;

 private:
  // Passes line operations to `lines`, logging them.
  class TRecorder : public TOutputLines {
   public:
    explicit TRecorder(TRecordingView& view) : view_(view) {}
    void Clear() override {
      view_.log.push_back("clear");
      view_.lines.Clear();
    }
    void Add(std::string_view text) override {
      view_.log.push_back("add " + std::string(text));
      view_.lines.Add(text);
    }
    std::string Text() const override { return view_.lines.Text(); }
    std::size_t TextLength() const override { return view_.lines.TextLength(); }
    void Show() noexcept override { view_.log.push_back("show"); }

   private:
    TRecordingView& view_;
  };
  TRecorder recorder_;
};

TConvertOptions WinRgb(std::string separator = "\t") {
  TConvertOptions options;
  options.Form = pfWinRGB;
  options.Separator = std::move(separator);
  return options;
}

TEST(RunConversion, CallsTheViewInOrder) {
  TMemoryRaster raster(2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0x808080});
  TConvertOptions options = WinRgb();
  options.GrayFirst = true;
  TRecordingView view;
  RunConversion(raster, options, view);

  const std::vector<std::string> expected = {"busy",
                                             "max 1",
                                             "status Status: Umwandlung in Graustufen",
                                             "pos 0",
                                             "pos 0",
                                             "pos 1",
                                             "pos 1",
                                             "status Status: Umwandlung in Matrix",
                                             "pos 0",
                                             "repaint",
                                             "clear",
                                             "pos 0",
                                             "pos 0",
                                             "add 5000268\t9868950\t",
                                             "pos 1",
                                             "pos 1",
                                             "add 1776411\t8421504\t",
                                             "show",
                                             "status Status:",
                                             "pos 0",
                                             "repaint",
                                             "save on",
                                             "idle"};
  EXPECT_EQ(view.log, expected);
  // Grey levels: red 76 (4C), green 150 (96), blue 27 (1B), grey 128 unchanged.
  EXPECT_EQ(raster.Pixels(), (std::vector<TColor>{0x4C4C4C, 0x969696, 0x1B1B1B, 0x808080}));
  EXPECT_EQ(view.lines.Text(), "5000268\t9868950\t\r\n1776411\t8421504\t\r\n");
}

TEST(RunConversion, SeparatorFollowsEveryValue) {
  struct Case {
    const char* separator;
    const char* text;
  };
  const Case cases[] = {
      {"\t", "1\t2\t3\t\r\n4\t5\t6\t\r\n"},
      {"; ", "1; 2; 3; \r\n4; 5; 6; \r\n"},
      {"", "123\r\n456\r\n"},
  };
  for (const Case& c : cases) {
    TMemoryRaster raster(3, 2, {1, 2, 3, 4, 5, 6});
    TRecordingView view;
    RunConversion(raster, WinRgb(c.separator), view);
    EXPECT_EQ(view.lines.Text(), c.text) << "separator '" << c.separator << "'";
    EXPECT_EQ(view.lines.LineCount(), 2u);
    EXPECT_EQ(raster.writes, 0) << "a run without the grey pass never writes";
  }
}

TEST(RunConversion, OnePixelPicture) {
  TMemoryRaster raster(1, 1, {0x123456});
  TConvertOptions options = WinRgb();
  options.Form = pfHtmlHex;
  TRecordingView view;
  RunConversion(raster, options, view);
  EXPECT_EQ(view.log.at(1), "max 0");
  EXPECT_EQ(view.lines.Text(), "#563412\t\r\n");
  EXPECT_TRUE(view.saveEnabled);
  EXPECT_EQ(view.status, "Status:");
}

TEST(RunConversion, ReplacesEarlierTextAndConvertsTheGreyPicture) {
  TMemoryRaster raster(1, 1, {0x0000FF});
  TRecordingView view;
  view.lines.Add("typed by the user");
  TConvertOptions options = WinRgb("");
  options.GrayFirst = true;
  RunConversion(raster, options, view);
  EXPECT_EQ(view.lines.Text(), "5000268\r\n");
  // The next run without the grey pass sees the stored grey pixel.
  options.GrayFirst = false;
  RunConversion(raster, options, view);
  EXPECT_EQ(view.lines.Text(), "5000268\r\n");
}

TEST(RunConversion, PictureWithoutPixelsFailsWhereThePassStarts) {
  for (const bool grayFirst : {true, false}) {
    TNoPixels raster;
    TRecordingView view;
    view.lines.Add("earlier");
    view.saveEnabled = true;
    TConvertOptions options = WinRgb();
    options.GrayFirst = grayFirst;
    try {
      RunConversion(raster, options, view);
      FAIL() << "expected the run to fail";
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Ein Bild kann nur geändert werden, wenn es ein Bitmap enthält");
    }
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.log.back(), "idle");
    EXPECT_TRUE(view.saveEnabled) << "the save button keeps its state";
    if (grayFirst) {
      EXPECT_EQ(view.status, "Status: Umwandlung in Graustufen");
      EXPECT_EQ(view.lines.Text(), "earlier\r\n");
    } else {
      EXPECT_EQ(view.status, "Status: Umwandlung in Matrix");
      EXPECT_EQ(view.lines.Text(), "");
    }
  }
}

// The picture's own view: an icon or a metafile fails the run whatever size it reports, also
// none at all, and the run fails as it does for any picture without pixels.
TEST(RunConversion, GraphicWithoutPixelsFailsWhateverItsSize) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TGraphic> Graphic;
    int Width, Height;
  };
  TCase cases[] = {
      {"icon", ReadIcon(test::BuildIco({})), 32, 32},
      {"metafile", std::make_unique<TMetafile>(10, 20, false), 10, 20},
      {"placeable, empty box", ReadMetafile(test::BuildPlaceableWmf({5, 5, 5, 5}, 1440)), 0, 0},
      {"enhanced, empty bounds", ReadMetafile(test::BuildEmf({3, 3, 2, 2}, {0, 0, 0, 0})), 0, 0},
      {"enhanced, no rows", ReadMetafile(test::BuildEmf({0, 0, 9, -1}, {0, 0, 0, 0})), 10, 0},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Graphic->Width(), c.Width);
    ASSERT_EQ(c.Graphic->Height(), c.Height);
    TPicture picture;
    picture.Assign(std::move(c.Graphic));
    TPicturePixels raster(picture);
    for (const bool grayFirst : {true, false}) {
      TRecordingView view;
      view.lines.Add("earlier");
      TConvertOptions options = WinRgb();
      options.GrayFirst = grayFirst;
      try {
        RunConversion(raster, options, view);
        ADD_FAILURE() << "converted";
      } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), kMsgNotABitmap);
      }
      EXPECT_FALSE(view.busy);
      EXPECT_FALSE(view.saveEnabled);
    }
  }
}

TEST(RunConversion, EmptyPictureGivesEmptyOutputWithoutError) {
  const struct { int width, height; } sizes[] = {{0, 0}, {0, 3}, {3, 0}};
  for (const auto& size : sizes) {
    TMemoryRaster raster(size.width, size.height, {});
    TRecordingView view;
    view.lines.Add("earlier");
    RunConversion(raster, WinRgb(), view);
    EXPECT_EQ(view.lines.Text(), "") << size.width << " x " << size.height;
    EXPECT_FALSE(view.saveEnabled);
    EXPECT_EQ(view.log.at(1), "max 0");
    EXPECT_EQ(view.log.back(), "idle");
  }
}

TEST(RunConversion, FullOutputAreaKeepsWhatItTook) {
  // Rows are "1\t1\t" + CR LF = 6 characters; 15 leave room for two rows and three characters.
  TMemoryRaster raster(2, 3, {1, 1, 1, 1, 1, 1});
  TRecordingView view(15);
  view.saveEnabled = false;
  try {
    RunConversion(raster, WinRgb(), view);
    FAIL() << "expected the third row to fail";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Fehler bei Einfügen von RichEdit-Zeile");
  }
  EXPECT_EQ(view.lines.Text(), "1\t1\t\r\n1\t1\t\r\n1\t1");
  // What the area took is shown before the cursor ends.
  ASSERT_GE(view.log.size(), 2u);
  EXPECT_EQ(view.log[view.log.size() - 2], "show");
  EXPECT_EQ(view.log.back(), "idle");
  EXPECT_EQ(view.status, "Status: Umwandlung in Matrix");
  EXPECT_FALSE(view.saveEnabled);
  EXPECT_FALSE(view.busy);
}

TEST(TextLines, LineBreakThatDoesNotFitIsCutToo) {
  TTextLines lines(5);
  EXPECT_THROW(lines.Add("abcd"), EOutOfResources);
  EXPECT_EQ(lines.Text(), "abcd\r");
  EXPECT_EQ(lines.LineCount(), 0u);
  EXPECT_THROW(lines.Add("x"), EOutOfResources);
  EXPECT_EQ(lines.Text(), "abcd\r");
  lines.Clear();
  lines.Add("abc");
  EXPECT_EQ(lines.Text(), "abc\r\n");
}

TEST(TextLines, CapacityBoundaries) {
  for (const test::TLineCapacityCase& c : test::kLineCapacityCases) {
    SCOPED_TRACE(c.Name);
    TTextLines lines(c.Capacity);
    if (!c.Before.empty()) lines.Add(c.Before);
    if (c.Fits) {
      lines.Add(c.Line);
    } else {
      EXPECT_THROW(lines.Add(c.Line), EOutOfResources);
    }
    EXPECT_EQ(lines.Text(), c.Kept);
    EXPECT_EQ(lines.TextLength(), c.Kept.size());
    EXPECT_LE(lines.TextLength(), c.Capacity);
  }
}

TEST(TextLines, FitLineNeverOverflows) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1);
  constexpr TLineFit huge = FitLine(kMax, 0, kMax - 1);
  static_assert(huge.TextLength == kMax - 1 && huge.BreakLength == 1 && !huge.Whole);
  constexpr TLineFit full = FitLine(10, 12, 3);
  static_assert(full.TextLength == 0 && full.BreakLength == 0 && !full.Whole);
}

// A raster whose reads fail from one row on, as a picture whose pixels go away would.
class TFailingRows : public TMemoryRaster {
 public:
  TFailingRows(int width, int height, std::vector<TColor> pixels, int failingRow)
      : TMemoryRaster(width, height, std::move(pixels)), failingRow_(failingRow) {}
  TColor GetPixel(int x, int y) const override {
    if (y >= failingRow_) throw EInvalidOperation(kMsgNotABitmap);
    return TMemoryRaster::GetPixel(x, y);
  }

 private:
  int failingRow_;
};

std::vector<TColor> VariedPixels(int count) {
  std::vector<TColor> pixels(static_cast<std::size_t>(count));
  std::uint32_t state = 7;
  for (TColor& pixel : pixels) {
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<TColor>(state >> 8);
  }
  return pixels;
}

// The rows go out in bands formatted by several workers: the view sees the calls and lines of
// one worker, whatever their number, and of rows that fill several bands of kBandBytes.
TEST(RunConversion, EveryNumberOfWorkersGivesTheSameRun) {
  // Room for a row: 65 kB, four rows to a band, 2.6 MB in all: enough for bands.
  constexpr int kWidth = 1000;
  constexpr int kHeight = 41;
  const std::vector<TColor> pixels = VariedPixels(kWidth * kHeight);
  TConvertOptions options;
  options.RoundValues = false;
  TRecordingView one;
  TMemoryRaster raster(kWidth, kHeight, pixels);
  RunConversion(raster, options, one, 1);
  ASSERT_EQ(one.lines.LineCount(), static_cast<std::size_t>(kHeight));
  for (const unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(jobs);
    TRecordingView many;
    RunConversion(raster, options, many, jobs);
    EXPECT_TRUE(many.lines.View() == one.lines.View());
    EXPECT_TRUE(many.log == one.log);
  }
}

// A read that fails in a later band fails the run at that row: the rows before it are in, none
// after it, and the progress bar stands at the last row put.
TEST(RunConversion, AFailingRowEndsTheRunThereWhateverTheWorkers) {
  constexpr int kWidth = 1000;
  constexpr int kHeight = 40;
  const std::vector<TColor> pixels = VariedPixels(kWidth * kHeight);
  TConvertOptions options;
  options.RoundValues = false;
  for (const int failingRow : {0, 1, 13, 39}) {
    for (const unsigned jobs : {1u, 2u, 5u}) {
      SCOPED_TRACE(testing::Message() << "row " << failingRow << ", " << jobs << " workers");
      TFailingRows raster(kWidth, kHeight, pixels, failingRow);
      TRecordingView view;
      EXPECT_THROW(RunConversion(raster, options, view, jobs), EInvalidOperation);
      EXPECT_EQ(view.lines.LineCount(), static_cast<std::size_t>(failingRow));
      EXPECT_EQ(view.status, "Status: Umwandlung in Matrix");
      EXPECT_FALSE(view.busy);
      const auto lastPosition = std::find_if(view.log.rbegin(), view.log.rend(),
                                             [](auto& e) { return e.rfind("pos ", 0) == 0; });
      ASSERT_NE(lastPosition, view.log.rend());
      EXPECT_EQ(*lastPosition, "pos " + std::to_string(std::max(failingRow - 1, 0)));
    }
  }
}

// An output area that fills up ends the run at the row that did not fit, with bands as without.
TEST(RunConversion, AFullOutputAreaEndsTheRunAtTheSameRowWhateverTheWorkers) {
  constexpr int kWidth = 1000;
  constexpr int kHeight = 40;
  const std::vector<TColor> pixels = VariedPixels(kWidth * kHeight);
  TMemoryRaster raster(kWidth, kHeight, pixels);
  TConvertOptions options = WinRgb();
  TRecordingView whole;
  RunConversion(raster, options, whole, 1);
  const std::size_t capacity = whole.lines.View().size() / 2;
  std::string kept;
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    TRecordingView view(capacity);
    EXPECT_THROW(RunConversion(raster, options, view, jobs), EOutOfResources);
    EXPECT_EQ(view.lines.View().size(), capacity);
    if (jobs == 1) kept = view.lines.View();
    EXPECT_TRUE(view.lines.View() == kept);
  }
}

// A sink like the tool's writer: it takes rows on any thread. It records the rows in the order
// they come and fails on the row it is told to, as a full disk would.
class TAnyThreadSink : public TRowSink {
 public:
  TAnyThreadSink(const TConvertOptions& options, int failingPut)
      : options_(options), failingPut_(failingPut) {}

  std::size_t RowRoom(std::size_t width) const override {
    return width * MaxPixelTextLength(options_);
  }
  char* FormatRow(std::span<const TColor> pixels, char* out, bool) const override {
    return FormatPixels(pixels, options_, out);
  }
  char* RowBuffer(std::size_t bytes) override {
    own_.resize(bytes);
    return own_.data();
  }
  bool PutsOnAnyThread() const override { return true; }
  void PutRow(int y, std::string_view row, bool endsRow) override {
    // Two calls at once would show as a second owner here.
    std::unique_lock lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) overlapped = true;
    if (y == failingPut_) throw std::runtime_error("disk full");
    if (endsRow) rows.push_back(y);
    text.append(row);
    if (endsRow) text += "\r\n";
  }

  std::vector<int> rows;
  std::string text;
  bool overlapped = false;

 private:
  const TConvertOptions& options_;
  int failingPut_;
  std::mutex busy_;
  std::vector<char> own_;
};

// Workers that put their own bands give the rows of one thread, in order and one at a time; a
// failing read or a failing put ends the pass at that row.
TEST(MatrixPass, WorkersThatPutTheirOwnBandsKeepTheOrderAndTheFailingRow) {
  constexpr int kWidth = 1000;
  constexpr int kHeight = 41;
  const std::vector<TColor> pixels = VariedPixels(kWidth * kHeight);
  TConvertOptions options;
  options.RoundValues = false;
  TMemoryRaster whole(kWidth, kHeight, pixels);
  TAnyThreadSink one(options, -1);
  MatrixPass(whole, {kWidth, kHeight}, one, 1);
  ASSERT_EQ(one.rows.size(), static_cast<std::size_t>(kHeight));

  struct TCase {
    int FailingRead;  // -1: none
    int FailingPut;
  };
  const TCase cases[] = {{-1, -1}, {0, -1}, {13, -1}, {40, -1}, {-1, 0}, {-1, 9}, {-1, 40}, {7, 20}};
  for (const TCase& c : cases) {
    for (const unsigned jobs : {2u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << "read " << c.FailingRead << ", put " << c.FailingPut
                                      << ", " << jobs << " workers");
      TFailingRows raster(kWidth, kHeight, pixels, c.FailingRead < 0 ? kHeight : c.FailingRead);
      TAnyThreadSink sink(options, c.FailingPut);
      const int read = c.FailingRead < 0 ? kHeight : c.FailingRead;
      const int put = c.FailingPut < 0 ? kHeight : c.FailingPut;
      if (read < put) {
        EXPECT_THROW(MatrixPass(raster, {kWidth, kHeight}, sink, jobs), EInvalidOperation);
      } else if (put < kHeight) {
        EXPECT_THROW(MatrixPass(raster, {kWidth, kHeight}, sink, jobs), std::runtime_error);
      } else {
        MatrixPass(raster, {kWidth, kHeight}, sink, jobs);
      }
      const int kept = std::min(read, put);
      ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(kept));
      for (int y = 0; y < kept; ++y) EXPECT_EQ(sink.rows[static_cast<std::size_t>(y)], y);
      EXPECT_TRUE(one.text.compare(0, sink.text.size(), sink.text) == 0);
      EXPECT_FALSE(sink.overlapped);
    }
  }
}

// Rows too wide for a band go to the workers in pieces: the same text, and a failing read or
// put still ends the pass at its row.
TEST(MatrixPass, RowsInPiecesKeepTheTextAndTheFailingRow) {
  constexpr int kWidth = 70000;  // 4.5 MB of room a row: more than a band holds
  constexpr int kHeight = 5;
  const std::vector<TColor> pixels = VariedPixels(kWidth * kHeight);
  TConvertOptions options;
  options.RoundValues = false;
  TMemoryRaster whole(kWidth, kHeight, pixels);
  TAnyThreadSink one(options, -1);
  MatrixPass(whole, {kWidth, kHeight}, one, 1);
  for (const unsigned jobs : {2u, 8u}) {
    SCOPED_TRACE(jobs);
    TAnyThreadSink all(options, -1);
    MatrixPass(whole, {kWidth, kHeight}, all, jobs);
    EXPECT_TRUE(all.text == one.text);
    EXPECT_EQ(all.rows, (std::vector<int>{0, 1, 2, 3, 4}));
    TFailingRows failing(kWidth, kHeight, pixels, 3);
    TAnyThreadSink read(options, -1);
    EXPECT_THROW(MatrixPass(failing, {kWidth, kHeight}, read, jobs), EInvalidOperation);
    EXPECT_EQ(read.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(one.text.compare(0, read.text.size(), read.text) == 0);
    TAnyThreadSink put(options, 2);
    EXPECT_THROW(MatrixPass(whole, {kWidth, kHeight}, put, jobs), std::runtime_error);
    EXPECT_EQ(put.rows, (std::vector<int>{0, 1}));
    EXPECT_FALSE(read.overlapped || put.overlapped || all.overlapped);
  }
}

}  // namespace
}  // namespace karvelin
