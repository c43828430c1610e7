// PNG files through libpng. libpng reports errors by longjmp; the decoding runs in one function
// that holds the setjmp and no object with a destructor, so that nothing is skipped when it
// jumps, and the error becomes an exception only once that function has returned.

#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "byte_buffer.h"
#include "errors.h"
#include "format_messages.h"
#include "ordered_stream.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "positioned_file.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

// libpng's own guards, behind the raster limits: no side beyond the pixel limit, no ancillary
// chunk above 8 MiB after decompression, at most 1000 of them. The ancillary chunks that the
// pixels do not depend on are skipped unread (kSkippedChunks), so these limits are a second line.
constexpr png_uint_32 kMaxSide = png_uint_32{1} << 28;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;

// Ancillary chunks that change nothing of the pixels as they are read here (no gamma, no
// background, alpha dropped): skipped over without being inflated or stored, so that a file's cost
// is bounded by its pixels. Compressed text (zTXt, iTXt) and profiles (iCCP) would otherwise be
// inflated, up to the chunk limit each. tRNS stays: libpng reads it for the palette's expansion.
constexpr png_byte kSkippedChunks[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0',
    'g', 'A', 'M', 'A', '\0', 'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0',
    'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0', 'p', 'C', 'A', 'L', '\0',
    'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0',
    's', 'P', 'L', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0',
    't', 'I', 'M', 'E', '\0', 'z', 'T', 'X', 't', '\0'};

struct TPngSession {
  std::span<const std::uint8_t> Data;
  const TPositionedFile* File = nullptr;  // read from instead of Data when set
  std::size_t Position = 0;
  bool Truncated = false;
  png_uint_32 Height = 0;  // 0 until the rows are read
  bool Interlaced = false;
  bool Decoded = false;  // every row is in the raster
  char Message[256] = {};
  png_structp Png = nullptr;
  png_infop Info = nullptr;

  ~TPngSession() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  TPngSession& session = *static_cast<TPngSession*>(png_get_error_ptr(png));
  if (session.Message[0] == '\0') {
    std::strncpy(session.Message, message ? message : "?", sizeof session.Message - 1);
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, png_size_t count) {
  TPngSession& session = *static_cast<TPngSession*>(png_get_io_ptr(png));
  // Once the last row is in the raster, libpng would go on inflating the rest of the image
  // data only to check that nothing follows it: a few bytes of a deflate stream can stand for
  // gigabytes of such a tail. The picture is whole, so the reading ends here.
  if (session.Height != 0 &&
      (session.Interlaced ? png_get_current_pass_number(png) >= 7
                          : png_get_current_row_number(png) >= session.Height)) {
    session.Decoded = true;
    png_longjmp(png, 1);
  }
  if (session.File != nullptr) {
    // No exception may pass through libpng: a failing read is its error.
    std::size_t n = 0;
    bool failed = false;
    try {
      n = session.File->ReadAt(session.Position, std::span<std::uint8_t>(out, count));
    } catch (const EReadError&) {
      failed = true;
    }
    if (failed || n < count) {
      session.Truncated = true;
      png_error(png, "file ends early");
    }
    session.Position += count;
    return;
  }
  if (count > session.Data.size() - session.Position) {
    session.Truncated = true;
    png_error(png, "file ends early");
  }
  std::memcpy(out, session.Data.data() + session.Position, count);
  session.Position += count;
}

// The declared size, from the header chunk that must come first, checked against the raster
// limits before libpng allocates anything for its rows.
void CheckDeclaredSize(std::span<const std::uint8_t> data) {
  if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return;
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | std::uint32_t{data[at + 3]};
  };
  const std::uint64_t width = be32(16), height = be32(20);
  CheckRasterSize(width, height, DibRowBytes(width, 24));
  // libpng keeps two rows of the file's own format, up to 8 bytes a pixel.
  CheckRasterSize(width, 1, width * 16);
}

// libpng's limits and the chunks it skips, then the chunks up to the image data read. Called
// inside the caller's setjmp: it holds no object with a destructor either.
void ReadPngInfo(TPngSession& session) {
  png_set_user_limits(session.Png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(session.Png, kMaxChunkBytes);
  png_set_chunk_cache_max(session.Png, kMaxCachedChunks);
  // Unknown chunks are skipped too (the default would be the same, stated here once).
  png_set_keep_unknown_chunks(session.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(session.Png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof kSkippedChunks / 5));
  png_set_read_fn(session.Png, &session, OnRead);
  png_read_info(session.Png, session.Info);
}

// Sets libpng's transformations so that it hands out rows of 8-bit blue, green, red.
void RequestBgr24(png_structp png, png_infop info) {
  const png_byte colorType = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // v x 255 / 65535 rounded; png_set_strip_16 would keep the high byte only.
  if (depth == 16) png_set_scale_16(png);
  // Alpha (and the alpha that a palette's tRNS expands to) is dropped, the colour kept.
  png_set_strip_alpha(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Decodes into `raster`; false after libpng reported an error. Only plain values live here
// beside the jump buffer. The raster is allocated here, after the header has been read, and a
// size refusal is thrown from this frame, never through libpng's.
bool DecodePng(TPngSession& session, std::unique_ptr<TRaster>& raster) {
  if (setjmp(png_jmpbuf(session.Png))) return session.Decoded;
  ReadPngInfo(session);
  const png_uint_32 width = png_get_image_width(session.Png, session.Info);
  const png_uint_32 height = png_get_image_height(session.Png, session.Info);
  RequestBgr24(session.Png, session.Info);
  if (png_get_rowbytes(session.Png, session.Info) != std::size_t{width} * 3) {
    png_error(session.Png, "unexpected row format");
  }
  raster = MakeRgbRaster(width, height);
  const int passes = png_set_interlace_handling(session.Png);
  session.Interlaced = passes > 1;
  session.Height = height;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(session.Png, raster->Row(static_cast<int>(y)).data(), nullptr);
    }
  }
  return true;
}

// Reads from the file when it is given, otherwise from `data`; `data` holds at least the first
// 24 bytes either way, for the declared size.
TBitmap ReadPngFrom(std::span<const std::uint8_t> data, const TPositionedFile* file) {
  CheckDeclaredSize(data);
  TPngSession session;
  session.Data = data;
  session.File = file;
  session.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
  if (session.Png == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  session.Info = png_create_info_struct(session.Png);
  if (session.Info == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  std::unique_ptr<TRaster> raster;
  if (!DecodePng(session, raster)) {
    if (session.Truncated) throw EReadError(kMsgStreamRead);
    throw EInvalidGraphic(kMsgPngInvalid, session.Message);
  }
  return TBitmap(std::move(raster));
}

}  // namespace

namespace {

// Reads the header and sets the transformations; false after libpng reported an error.
// `interlaced` says that the rows cannot stream: nothing more is set up then.
bool StartPng(TPngSession& session, png_uint_32& width, png_uint_32& height, bool& interlaced) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  ReadPngInfo(session);
  width = png_get_image_width(session.Png, session.Info);
  height = png_get_image_height(session.Png, session.Info);
  interlaced = png_get_interlace_type(session.Png, session.Info) != PNG_INTERLACE_NONE;
  if (interlaced) return true;
  RequestBgr24(session.Png, session.Info);
  if (png_get_rowbytes(session.Png, session.Info) != std::size_t{width} * 3) {
    png_error(session.Png, "unexpected row format");
  }
  session.Height = height;
  return true;
}

// The next `rows` rows, `stride` bytes apart; `done` counts those stored. False after an error.
bool NextPngRows(TPngSession& session, std::uint8_t* out, std::size_t stride, int rows, int& done) {
  if (setjmp(png_jmpbuf(session.Png))) {
    // The last row is stored when the reading ends behind it (OnRead).
    if (!session.Decoded) return false;
    ++done;
    return true;
  }
  for (; done < rows; ++done) {
    png_read_row(session.Png, out + static_cast<std::size_t>(done) * stride, nullptr);
  }
  return true;
}

[[noreturn]] void ThrowPngFailure(const TPngSession& session) {
  if (session.Truncated) throw EReadError(kMsgStreamRead);
  throw EInvalidGraphic(kMsgPngInvalid, session.Message);
}

class TPngDecoder : public TRowDecoder {
 public:
  TPngDecoder(std::unique_ptr<TPositionedFile> file, std::unique_ptr<TPngSession> session,
              int width, int height)
      : file_(std::move(file)), session_(std::move(session)), width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) override {
    done = 0;
    if (!NextPngRows(*session_, out.data(), stride, static_cast<int>(out.size() / stride), done)) {
      ThrowPngFailure(*session_);
    }
  }

 private:
  std::unique_ptr<TPositionedFile> file_;
  std::unique_ptr<TPngSession> session_;  // reads file_
  int width_;
  int height_;
};

}  // namespace

namespace {

// --- Samples at the file's own depth ----------------------------------------------------------

// Sets libpng's transformations so that it hands out rows of red, green, blue and alpha at the
// file's depth, 8 or 16 bits (big-endian): a palette becomes its colours, grey of 1, 2 or 4
// bits v x 255 / M, grey (g, g, g), tRNS an alpha of 0 or the maximum, and a picture without
// alpha gets the maximum.
void RequestRgba(png_structp png, png_infop info) {
  const png_byte colorType = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
    png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Reads the header and sets the transformations; false after libpng reported an error.
bool StartPngSamples(TPngSession& session, png_uint_32& width, png_uint_32& height,
                     bool& interlaced, bool& wide, std::size_t& rowBytes) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  ReadPngInfo(session);
  width = png_get_image_width(session.Png, session.Info);
  height = png_get_image_height(session.Png, session.Info);
  interlaced = png_get_interlace_type(session.Png, session.Info) != PNG_INTERLACE_NONE;
  wide = png_get_bit_depth(session.Png, session.Info) == 16;
  RequestRgba(session.Png, session.Info);
  rowBytes = png_get_rowbytes(session.Png, session.Info);
  if (rowBytes != std::size_t{width} * (wide ? 8 : 4)) {
    png_error(session.Png, "unexpected row format");
  }
  return true;
}

// Every pass of an interlaced picture into `rows`, `rowBytes` apart; false after an error.
bool DecodePngWhole(TPngSession& session, std::uint8_t* rows, std::size_t rowBytes) {
  if (setjmp(png_jmpbuf(session.Png))) return session.Decoded;
  const int passes = png_set_interlace_handling(session.Png);
  session.Interlaced = passes > 1;
  session.Height = png_get_image_height(session.Png, session.Info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < session.Height; ++y) {
      png_read_row(session.Png, rows + static_cast<std::size_t>(y) * rowBytes, nullptr);
    }
  }
  return true;
}

// A PNG's samples: row by row as libpng decodes them, or, interlaced, from the whole picture
// decoded at once in libpng's row format (4 or 8 bytes a pixel, checked against the limits).
class TPngSamples : public TSampleRows {
 public:
  TPngSamples(std::unique_ptr<TPositionedFile> file, TByteBuffer data)
      : file_(std::move(file)), data_(std::move(data)), session_(std::make_unique<TPngSession>()) {}

  void Start() {
    std::uint8_t head[24] = {};
    std::span<const std::uint8_t> first(head, 0);
    if (file_) {
      first = std::span<const std::uint8_t>(head, file_->ReadAt(0, head));
    } else {
      first = std::span<const std::uint8_t>(data_.data(), std::min<std::size_t>(data_.size(), 24));
    }
    if (first.size() >= 24 && std::memcmp(first.data() + 12, "IHDR", 4) == 0) {
      // libpng keeps two rows of the file's own format, up to 8 bytes a pixel.
      const std::uint64_t width = std::uint64_t{first[16]} << 24 | std::uint64_t{first[17]} << 16 |
                                  std::uint64_t{first[18]} << 8 | first[19];
      CheckRasterSize(width, 1, width * 16);
    }
    session_->File = file_.get();
    session_->Data = std::span<const std::uint8_t>(data_.data(), data_.size());
    session_->Png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, session_.get(), OnError, OnWarning);
    if (session_->Png == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
    session_->Info = png_create_info_struct(session_->Png);
    if (session_->Info == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
    png_uint_32 width = 0, height = 0;
    bool interlaced = false;
    if (!StartPngSamples(*session_, width, height, interlaced, wide_, rowBytes_)) {
      ThrowPngFailure(*session_);
    }
    // Both sides are within libpng's limit (kMaxSide), below INT_MAX.
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    if (interlaced) {
      CheckRasterSize(width, height, rowBytes_);
      try {
        raw_.resize(rowBytes_ * height);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory(kMsgOutOfMemory);
      }
      if (!DecodePngWhole(*session_, raw_.data(), rowBytes_)) ThrowPngFailure(*session_);
      whole_ = true;
    } else {
      session_->Height = height;
      raw_.resize(rowBytes_);
    }
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int SampleBits() const override { return wide_ ? 16 : 8; }

  void NextRows(std::span<TSample16> out, int& done) override {
    done = 0;
    const std::size_t width = static_cast<std::size_t>(width_);
    if (width == 0) return;
    const int rows = std::min(static_cast<int>(std::min<std::size_t>(out.size() / width, INT_MAX)),
                              height_ - next_);
    for (; done < rows; ++done, ++next_) {
      const std::uint8_t* row = raw_.data();
      if (whole_) {
        row += static_cast<std::size_t>(next_) * rowBytes_;
      } else {
        int decoded = 0;
        if (!NextPngRows(*session_, raw_.data(), rowBytes_, 1, decoded) || decoded != 1) {
          ThrowPngFailure(*session_);
        }
      }
      TSample16* samples = out.data() + static_cast<std::size_t>(done) * width;
      for (std::size_t x = 0; x < width; ++x) {
        std::uint16_t v[4];
        for (std::size_t c = 0; c < 4; ++c) {
          v[c] = wide_
                     ? static_cast<std::uint16_t>(row[8 * x + 2 * c] << 8 | row[8 * x + 2 * c + 1])
                     : static_cast<std::uint16_t>(row[4 * x + c] * 257);
        }
        samples[x] = TSample16{v[0], v[1], v[2], v[3]};
      }
    }
  }

 private:
  std::unique_ptr<TPositionedFile> file_;
  TByteBuffer data_;
  std::unique_ptr<TPngSession> session_;  // reads file_ or data_
  int width_ = 0;
  int height_ = 0;
  bool wide_ = false;
  std::size_t rowBytes_ = 0;
  bool whole_ = false;
  TByteBuffer raw_;  // one row, or every row of an interlaced picture
  int next_ = 0;
};

}  // namespace

std::unique_ptr<TSampleRows> OpenPngSamples(std::unique_ptr<TPositionedFile> file,
                                            TByteBuffer data) {
  auto samples = std::make_unique<TPngSamples>(std::move(file), std::move(data));
  samples->Start();
  return samples;
}

std::unique_ptr<TPictureRaster> OpenPngStream(std::unique_ptr<TPositionedFile> file) {
  if (!file) return nullptr;
  std::uint8_t head[24] = {};
  const std::size_t n = file->ReadAt(0, head);
  if (n == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
    // libpng keeps two rows of the file's own format, up to 8 bytes a pixel; no raster is made.
    const std::uint64_t width = std::uint64_t{head[16]} << 24 | std::uint64_t{head[17]} << 16 |
                                std::uint64_t{head[18]} << 8 | head[19];
    CheckRasterSize(width, 1, width * 16);
  }
  auto session = std::make_unique<TPngSession>();
  session->File = file.get();
  session->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, session.get(), OnError, OnWarning);
  if (session->Png == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  session->Info = png_create_info_struct(session->Png);
  if (session->Info == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  png_uint_32 width = 0, height = 0;
  bool interlaced = false;
  if (!StartPng(*session, width, height, interlaced)) ThrowPngFailure(*session);
  if (interlaced || width > INT_MAX || height > INT_MAX) return nullptr;
  return OrderedStream(std::make_unique<TPngDecoder>(
      std::move(file), std::move(session), static_cast<int>(width), static_cast<int>(height)));
}

TBitmap ReadPng(std::span<const std::uint8_t> data) {
  return ReadPngFrom(data, nullptr);
}

TBitmap ReadPngFile(const TPositionedFile& file) {
  std::uint8_t head[24] = {};
  const std::size_t n = file.ReadAt(0, head);
  return ReadPngFrom(std::span<const std::uint8_t>(head, n), &file);
}

}  // namespace karvelin
