// BMP files read row by row as the matrix pass needs them: the same pixels and grey colours as
// the whole raster, for every kind of uncompressed and run-length coded file, whole rows or pieces
// of wide ones, at any number of workers; a file that shrinks under the reader fails at the first
// row it lost; and a decoder's rows (PNG) come to the workers in order.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap.h"
#include "bmp_stream.h"
#include "errors.h"
#include "ordered_stream.h"
#include "picture.h"
#include "positioned_file.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

namespace fs = std::filesystem;
using test::BuildBmp;
using test::TBmpLayout;

// Writes every pixel as eight hex digits; the room is generous so that small pictures take
// bands, and rows of a few thousand pixels become pieces.
class THexSink : public TRowSink {
 public:
  explicit THexSink(std::size_t roomPerPixel) : roomPerPixel_(roomPerPixel) {}
  std::size_t RowRoom(std::size_t width) const override { return width * roomPerPixel_ + 2; }
  char* FormatRow(std::span<const TColor> pixels, char* out, bool endsRow) const override {
    for (const TColor c : pixels) {
      std::snprintf(out, 9, "%08X", static_cast<unsigned>(c));
      out += 8;
    }
    if (endsRow) *out++ = '\n';
    return out;
  }
  char* RowBuffer(std::size_t bytes) override {
    own_.resize(bytes);
    return own_.data();
  }
  bool PutsOnAnyThread() const override { return true; }
  void PutRow(int y, std::string_view text, bool endsRow) override {
    const std::lock_guard lock(mutex_);
    if (y == FailingPut) throw std::runtime_error("disk full");
    Text.append(text);
    if (endsRow) Rows.push_back(y);
  }

  std::string Text;
  std::vector<int> Rows;
  int FailingPut = -1;  // the row whose put fails, as on a full disk

 private:
  std::size_t roomPerPixel_;
  std::mutex mutex_;
  std::vector<char> own_;
};

std::vector<std::uint32_t> Varied(std::size_t count, std::uint32_t mask) {
  std::vector<std::uint32_t> v(count);
  std::uint32_t state = 11;
  for (auto& x : v) {
    state = state * 1664525u + 1013904223u;
    x = (state >> 7) & mask;
  }
  return v;
}

class BmpStream : public testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("karvelin-stream-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bmp");
  }
  void TearDown() override { fs::remove(path_); }
  void Write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The text of the whole raster's rows, after the grey pass when `gray`.
  std::string Expected(const std::vector<std::uint8_t>& bytes, bool gray, std::size_t room) {
    TPicture picture;
    picture.Assign(std::make_unique<TBitmap>(ReadBmp(bytes)));
    TPicturePixels pixels(picture);
    const TRunSize size = RunSize(pixels);
    if (gray) GrayPass(pixels, size, [](int) {});
    THexSink sink(room);
    MatrixPass(pixels, size, sink, 1);
    return sink.Text;
  }

  // The file of `layout`, less its last `cut` bytes, streamed at 1, 2, 3 and 8 workers, with and
  // without the grey pass, gives the whole read's text; its rows may be read in any order.
  void ExpectStreamIsWholeRead(const TBmpLayout& layout, std::size_t cut, std::size_t room) {
    std::vector<std::uint8_t> bytes = BuildBmp(layout);
    bytes.resize(bytes.size() - cut);
    Write(bytes);
    for (const bool gray : {false, true}) {
      const std::string expected = Expected(bytes, gray, room);
      for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << (gray ? "grey, " : "") << jobs << " workers");
        const std::unique_ptr<TPictureRaster> stream = OpenBmpStream(TPositionedFile::Open(path_));
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->ReadsAsStream());
        EXPECT_FALSE(stream->RowsInOrder());
        if (gray) stream->GrayAsRead();
        THexSink sink(room);
        MatrixPass(*stream, RunSize(*stream), sink, jobs);
        EXPECT_TRUE(sink.Text == expected);
      }
    }
  }

  fs::path path_;
};

TEST_F(BmpStream, EveryUncompressedKindGivesTheWholeRastersPixelsAtAnyWorkers) {
  struct TCase {
    const char* Name;
    TBmpLayout Layout;
    std::size_t Room;     // per pixel: 64 makes bands of whole rows, 1000 pieces of rows
    std::size_t Cut = 0;  // bytes taken off the file's end
  };
  const auto layout = [](int width, int height, int bits) {
    TBmpLayout l;
    l.Width = width;
    l.Height = height;
    l.BitsPerPixel = static_cast<std::uint16_t>(bits);
    const std::uint32_t mask = bits >= 24 ? 0xFFFFFFu : bits == 16 ? 0xFFFFu : (1u << bits) - 1;
    l.Pixels = Varied(static_cast<std::size_t>(width) * height, mask);
    if (bits <= 8) l.Palette = Varied(std::size_t{1} << bits, 0xFFFFFF);
    return l;
  };
  std::vector<TCase> cases = {
      {"1 bit", layout(173, 150, 1), 64},
      {"4 bit", layout(171, 150, 4), 64},
      {"8 bit, short table", layout(170, 150, 8), 64},
      {"16 bit 555", layout(169, 150, 16), 64},
      {"24 bit", layout(167, 150, 24), 64},
      {"24 bit top-down", layout(167, 150, 24), 64},
      {"32 bit", layout(160, 150, 32), 64},
      {"24 bit cut inside a row", layout(167, 150, 24), 64, 1000},
      {"1 bit in pieces", layout(4203, 3, 1), 1000},
      {"4 bit in pieces, cut", layout(4201, 3, 4), 1000, 77},
      {"24 bit in pieces", layout(4205, 3, 24), 1000},
  };
  cases[2].Layout.Palette.resize(40);
  cases[5].Layout.TopDown = true;
  TBmpLayout masked16 = layout(165, 150, 16);
  masked16.Compression = 3;
  masked16.Masks = {{0xF800, 0x07E0, 0x001F}};
  cases.push_back({"16 bit 565 bit fields", masked16, 64});
  TBmpLayout masked32 = layout(166, 150, 32);
  masked32.Compression = 3;
  masked32.HeaderSize = 124;
  masked32.Masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}};
  cases.push_back({"32 bit 10-10-10, version 5 header", masked32, 64});
  TBmpLayout core = layout(163, 150, 8);
  core.HeaderSize = 12;
  core.GapBeforePixels = 10;
  cases.push_back({"core header, gap before the pixels", core, 64});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectStreamIsWholeRead(c.Layout, c.Cut, c.Room);
  }
}

// Run-length codes are walked once to note where the rows start; each worker then decodes its
// rows, top row first although the codes store the bottom row first, from the nearest note.
TEST_F(BmpStream, RunLengthCodedFilesGiveTheWholeReadsPixelsAtAnyWorkers) {
  struct TCase {
    const char* Name;
    TBmpLayout Layout;
    std::size_t Room;     // per pixel: 64 makes bands of whole rows, 1000 pieces of rows
    std::size_t Cut = 0;  // bytes taken off the file's end: what is missing shows entry 0
  };
  const auto layout = [](int width, int height, bool fourBit, std::uint32_t seed,
                         bool endEarly = false) {
    TBmpLayout l;
    l.Width = width;
    l.Height = height;
    l.BitsPerPixel = fourBit ? 4 : 8;
    l.Compression = fourBit ? 2 : 1;
    l.Palette = Varied(fourBit ? 16 : 256, 0xFFFFFF);
    l.PixelData = test::VariedRle(width, height, fourBit, seed, endEarly);
    return l;
  };
  std::vector<TCase> cases = {
      {"rle8", layout(173, 150, false, 1), 64},
      {"rle4", layout(171, 150, true, 2), 64},
      // Some 50 KiB of codes: the walk's notes lie some 4 KiB apart.
      {"rle8, many notes", layout(400, 300, false, 3), 64},
      {"rle4, many notes", layout(401, 300, true, 4), 64},
      {"rle8, end of picture at three quarters", layout(170, 150, false, 5, true), 64},
      {"rle8, short table", layout(172, 150, false, 6), 64},
      {"rle8 cut inside the codes", layout(173, 150, false, 7), 64, 1001},
      {"rle4 cut inside the codes", layout(171, 150, true, 8), 64, 777},
      {"rle8 in pieces", layout(4203, 3, false, 9), 1000},
      {"rle4 in pieces, cut", layout(4201, 3, true, 10), 1000, 99},
  };
  cases[5].Layout.Palette.resize(40);
  TBmpLayout declared = layout(173, 150, false, 11);
  declared.ImageSize = static_cast<std::uint32_t>(declared.PixelData->size() / 2);
  cases.push_back({"rle8, fewer bytes declared than stored", declared, 64});
  // Runs and deltas far past the right edge and the top, a lone last byte.
  TBmpLayout hostile = layout(30, 200, false, 12);
  hostile.PixelData =
      std::vector<std::uint8_t>{255, 1, 0, 2,   255, 0, 0, 200, 1, 2, 3, 0,   2, 7, 1, 0,
                                0,   2, 0, 150, 9,   4, 0, 0,   0, 2, 0, 255, 5, 5, 0};
  cases.push_back({"hostile runs and deltas", hostile, 64});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectStreamIsWholeRead(c.Layout, c.Cut, c.Room);
  }
}

// The codes shrink after the stream opened: the top rows' codes, last in the file, are gone, so
// the pass fails with a read error before it puts a row.
TEST_F(BmpStream, ARunLengthFileThatShrinksFailsWithAReadError) {
  TBmpLayout l;
  l.Width = 300;
  l.Height = 100;
  l.Compression = 1;
  l.BitsPerPixel = 8;
  l.Palette = Varied(256, 0xFFFFFF);
  l.PixelData = test::VariedRle(300, 100, false, 13);
  const std::vector<std::uint8_t> bytes = BuildBmp(l);
  for (const std::size_t cut : {bytes.size() - 1, bytes.size() - l.PixelData->size() / 2}) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << cut << ", " << jobs << " workers");
      Write(bytes);
      const std::unique_ptr<TPictureRaster> stream = OpenBmpStream(TPositionedFile::Open(path_));
      ASSERT_NE(stream, nullptr);
      fs::resize_file(path_, cut);
      THexSink sink(64);
      try {
        MatrixPass(*stream, RunSize(*stream), sink, jobs);
        ADD_FAILURE() << "no failure";
      } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), kMsgStreamRead);
      }
      EXPECT_TRUE(sink.Rows.empty());
    }
  }
}

TEST_F(BmpStream, WhatCannotStreamTakesTheWholeFileWay) {
  Write({});
  EXPECT_EQ(OpenBmpStream(TPositionedFile::Open(path_)), nullptr);
  Write({'P', '6', '\n'});
  EXPECT_EQ(OpenBmpStream(TPositionedFile::Open(path_)), nullptr);
  EXPECT_EQ(OpenBmpStream(TPositionedFile::Open(path_.parent_path())), nullptr);
  // Headers that the whole-file way refuses are refused with its error.
  TBmpLayout bad;
  bad.Planes = 2;
  Write(BuildBmp(bad));
  EXPECT_THROW(OpenBmpStream(TPositionedFile::Open(path_)), EInvalidGraphic);
  // Run-length codes are bottom-up only.
  TBmpLayout topDown;
  topDown.Width = 4;
  topDown.Height = 2;
  topDown.TopDown = true;
  topDown.BitsPerPixel = 8;
  topDown.Compression = 1;
  topDown.Palette = {0, 0xFFFFFF};
  topDown.PixelData = std::vector<std::uint8_t>{4, 1, 0, 0, 4, 0, 0, 1};
  Write(BuildBmp(topDown));
  EXPECT_THROW(ReadBmp(BuildBmp(topDown)), EInvalidGraphic);
  EXPECT_THROW(OpenBmpStream(TPositionedFile::Open(path_)), EInvalidGraphic);
}

// No raster is made, so no raster limit applies: 2^28 pixels and more stream, and the rows the
// file does not supply read as 0, as in a short file.
TEST_F(BmpStream, APictureBeyondTheRasterLimitStreams) {
  TBmpLayout big;
  big.Width = 1 << 15;
  big.Height = (1 << 13) + 1;
  big.BitsPerPixel = 1;
  big.Palette = {0x123456, 0xFFFFFF};
  big.PixelData = std::vector<std::uint8_t>(4096, 0xFF);
  const std::vector<std::uint8_t> bytes = BuildBmp(big);
  EXPECT_THROW(ReadBmp(bytes), EOutOfMemory);
  Write(bytes);
  const std::unique_ptr<TPictureRaster> stream = OpenBmpStream(TPositionedFile::Open(path_));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Width(), 1 << 15);
  EXPECT_EQ(stream->Height(), (1 << 13) + 1);
  EXPECT_EQ(stream->GetPixel(0, big.Height - 1), 0xFFFFFF);  // the bottom row is the file's first
  EXPECT_EQ(stream->GetPixel(5, 0), 0x123456);
}

// The file is cut after the stream opened (another program truncates it): the rows before the
// cut are put, and the pass fails with a read error at the first row that is gone.
TEST_F(BmpStream, AFileThatShrinksFailsAtTheFirstRowItLost) {
  TBmpLayout l;
  l.Width = 1000;
  l.Height = 60;
  l.TopDown = true;
  l.Pixels = Varied(60000, 0xFFFFFF);
  const std::vector<std::uint8_t> bytes = BuildBmp(l);
  const std::size_t pixelStart = bytes.size() - 60 * 3000;
  const std::string whole = Expected(bytes, false, 64);
  for (const int cutRow : {0, 1, 17, 59}) {
    for (const unsigned jobs : {1u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << "row " << cutRow << ", " << jobs << " workers");
      Write(bytes);
      const std::unique_ptr<TPictureRaster> stream = OpenBmpStream(TPositionedFile::Open(path_));
      ASSERT_NE(stream, nullptr);
      fs::resize_file(path_, pixelStart + static_cast<std::size_t>(cutRow) * 3000 + 5);
      THexSink sink(64);
      try {
        MatrixPass(*stream, RunSize(*stream), sink, jobs);
        ADD_FAILURE() << "no failure";
      } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), kMsgStreamRead);
      }
      ASSERT_EQ(sink.Rows.size(), static_cast<std::size_t>(cutRow));
      EXPECT_TRUE(whole.compare(0, sink.Text.size(), sink.Text) == 0);
    }
  }
}

// A decoder that gives rows one after the other (as libpng does), failing at a given row.
class TCountingDecoder : public TRowDecoder {
 public:
  TCountingDecoder(int width, int height, int failingRow)
      : width_(width), height_(height), failingRow_(failingRow) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) override {
    const int rows = static_cast<int>(out.size() / stride);
    for (done = 0; done < rows; ++done, ++next_) {
      if (next_ == failingRow_) throw EReadError(kMsgStreamRead);
      for (int x = 0; x < width_; ++x) {
        std::uint8_t* p = out.data() + static_cast<std::size_t>(done) * stride + 3 * x;
        p[0] = static_cast<std::uint8_t>(next_), p[1] = static_cast<std::uint8_t>(x);
        p[2] = static_cast<std::uint8_t>(next_ * 7 + x);
      }
    }
  }

 private:
  int width_, height_, failingRow_;
  int next_ = 0;
};

// The rows of a decoder reach the workers in order, one band after the other, whatever their
// number; grey as they are read; a failure ends the pass at its row.
TEST(OrderedStream, RowsComeInOrderAndAFailureEndsThePassAtItsRow) {
  constexpr int kWidth = 100, kHeight = 500;
  const auto expected = [&](bool gray) {
    std::string text;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto color =
            static_cast<TColor>(((y * 7 + x) & 0xFF) | (x & 0xFF) << 8 | (y & 0xFF) << 16);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X",
                      static_cast<unsigned>(gray ? ColorToGray(color) : color));
        text += hex;
      }
      text += '\n';
    }
    return text;
  };
  for (const bool gray : {false, true}) {
    const std::string whole = expected(gray);
    for (const int failingRow : {-1, 0, 1, 77, 499}) {
      for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << "row " << failingRow << ", " << jobs << ", " << gray);
        const std::unique_ptr<TPictureRaster> stream =
            OrderedStream(std::make_unique<TCountingDecoder>(kWidth, kHeight, failingRow));
        if (gray) stream->GrayAsRead();
        EXPECT_TRUE(stream->RowsInOrder());
        THexSink sink(64);
        if (failingRow < 0) {
          MatrixPass(*stream, RunSize(*stream), sink, jobs);
        } else {
          EXPECT_THROW(MatrixPass(*stream, RunSize(*stream), sink, jobs), EReadError);
        }
        const int kept = failingRow < 0 ? kHeight : failingRow;
        ASSERT_EQ(sink.Rows.size(), static_cast<std::size_t>(kept));
        for (int y = 0; y < kept; ++y) EXPECT_EQ(sink.Rows[static_cast<std::size_t>(y)], y);
        EXPECT_TRUE(sink.Text == whole.substr(0, sink.Text.size()));
        EXPECT_EQ(sink.Text.size(), static_cast<std::size_t>(kept) * (8 * kWidth + 1));
      }
    }
  }
  // A put that fails stops the pass while workers wait for rows that nobody will decode.
  for (const unsigned jobs : {2u, 8u}) {
    for (const int failingPut : {0, 3, 250}) {
      SCOPED_TRACE(testing::Message() << "put " << failingPut << ", " << jobs);
      const std::unique_ptr<TPictureRaster> stream =
          OrderedStream(std::make_unique<TCountingDecoder>(kWidth, kHeight, -1));
      THexSink sink(64);
      sink.FailingPut = failingPut;
      EXPECT_THROW(MatrixPass(*stream, RunSize(*stream), sink, jobs), std::runtime_error);
      EXPECT_EQ(sink.Rows.size(), static_cast<std::size_t>(failingPut));
    }
  }
}

}  // namespace
}  // namespace karvelin
