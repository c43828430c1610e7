// GIF files through giflib, the first image only: the records are read one by one up to the
// first image and its lines, never the frames behind it (DGifSlurp would decode them all).
//
// The pixels, as Pillow gives them for the first frame:
// - the raster has the logical screen's size; the image's palette is its local one, else the
//   global one; an index past the palette's end is the grey level (i, i, i);
// - the screen outside the image is index 0, or the transparent index when the image has one
//   (the background index is not used);
// - transparency is ignored in the colours: the transparent index keeps its palette colour. The
//   16-bit samples give it alpha 0, every other index 65535.
// Refused where Pillow makes something up: a file without any palette (Pillow reads the
// indices as grey levels), and an image that reaches outside the screen (Pillow widens the
// screen to hold it).

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "format_messages.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "positioned_file.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

// What may come before the first image, extensions and the global palette together: enough for
// any comment, profile or XMP packet that a GIF carries, and a bound on a file of endless
// extension blocks.
constexpr std::uint64_t kMaxBytesBeforeImage = std::uint64_t{16} << 20;

struct TGifSource {
  std::span<const std::uint8_t> Data;
  const TPositionedFile* File = nullptr;  // read from instead of Data when set
  std::uint64_t Position = 0;
  bool Truncated = false;
};

// giflib's input function: as many bytes as asked, or fewer at the end of the data, which
// giflib reports as a failed read. No exception may pass through giflib.
int OnRead(GifFileType* gif, GifByteType* out, int count) {
  TGifSource& source = *static_cast<TGifSource*>(gif->UserData);
  if (count <= 0) return 0;
  std::size_t n = 0;
  if (source.File != nullptr) {
    try {
      n = source.File->ReadAt(source.Position,
                              std::span<std::uint8_t>(out, static_cast<std::size_t>(count)));
    } catch (const EReadError&) {
      n = 0;
    }
  } else if (source.Position < source.Data.size()) {
    n = std::min<std::size_t>(static_cast<std::size_t>(count),
                              source.Data.size() - static_cast<std::size_t>(source.Position));
    std::memcpy(out, source.Data.data() + source.Position, n);
  }
  if (n < static_cast<std::size_t>(count)) source.Truncated = true;
  source.Position += n;
  return static_cast<int>(n);
}

struct TGifCloser {
  void operator()(GifFileType* gif) const noexcept { DGifCloseFile(gif, nullptr); }
};
using TGifHandle = std::unique_ptr<GifFileType, TGifCloser>;

[[noreturn]] void ThrowGifError(const TGifSource& source, int code) {
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) throw EOutOfMemory(kMsgOutOfMemory);
  if (source.Truncated) throw EReadError(kMsgStreamRead);
  const char* text = GifErrorString(code);
  throw EInvalidGraphic(kMsgGifInvalid, kMsgGifLibrary, text != nullptr ? text : "?");
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

// The first image as the sink needs it: its place on the screen, its colours.
struct TGifImage {
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Transparent = -1;  // the transparent index, or -1
  std::array<std::array<std::uint8_t, 3>, 256> Colors{};  // red, green, blue of every index
};

// Reads the first image: `start(image)` once its description is known (before any line), then
// `line(y, indices)` for each of its lines, y counted from its top, in the file's order (the
// interlace passes' order for an interlaced image).
template <class Start, class Line>
void DecodeFirstImage(TGifSource& source, Start&& start, Line&& line) {
  int code = 0;
  TGifHandle gif(DGifOpen(&source, OnRead, &code));
  if (!gif) ThrowGifError(source, code);
  const auto fail = [&] { ThrowGifError(source, gif->Error); };
  TGifImage image;
  image.ScreenWidth = gif->SWidth;
  image.ScreenHeight = gif->SHeight;
  if (image.ScreenWidth <= 0 || image.ScreenHeight <= 0) {
    throw EInvalidGraphic(kMsgGifInvalid, kMsgGifScreen,
                          SizeText(static_cast<std::uint64_t>(std::max(image.ScreenWidth, 0)),
                                   static_cast<std::uint64_t>(std::max(image.ScreenHeight, 0))));
  }
  // The screen is the raster: refused before anything of the image is read.
  CheckRasterSize(static_cast<std::uint64_t>(image.ScreenWidth),
                  static_cast<std::uint64_t>(image.ScreenHeight),
                  DibRowBytes(static_cast<std::uint64_t>(image.ScreenWidth), 24));
  for (bool found = false; !found;) {
    if (source.Position > kMaxBytesBeforeImage) {
      throw EInvalidGraphic(kMsgGifInvalid, kMsgGifExtensions);
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) fail();
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail();
        found = true;
        break;
      case EXTENSION_RECORD_TYPE: {
        int function = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) fail();
        // A graphic control extension with its transparency flag names the transparent index
        // (a later one without the flag leaves it, as in Pillow).
        if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 &&
            (block[1] & 1) != 0) {
          image.Transparent = block[4];
        }
        while (block != nullptr) {
          if (source.Position > kMaxBytesBeforeImage) {
            throw EInvalidGraphic(kMsgGifInvalid, kMsgGifExtensions);
          }
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) fail();
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        throw EInvalidGraphic(kMsgGifInvalid, kMsgGifNoImage);
      default:
        throw EInvalidGraphic(kMsgGifInvalid, kMsgGifLibrary, GifErrorString(D_GIF_ERR_WRONG_RECORD));
    }
  }
  const GifImageDesc& desc = gif->Image;
  image.Left = desc.Left;
  image.Top = desc.Top;
  image.Width = desc.Width;
  image.Height = desc.Height;
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
      desc.Left > image.ScreenWidth - desc.Width || desc.Top > image.ScreenHeight - desc.Height) {
    throw EInvalidGraphic(kMsgGifInvalid, kMsgGifFrameOutside,
                          std::to_string(desc.Left) + ", " + std::to_string(desc.Top) + ", " +
                              SizeText(static_cast<std::uint64_t>(std::max(desc.Width, 0)),
                                       static_cast<std::uint64_t>(std::max(desc.Height, 0))));
  }
  const ColorMapObject* palette = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (palette == nullptr) throw EInvalidGraphic(kMsgGifInvalid, kMsgGifNoPalette);
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    image.Colors[static_cast<std::size_t>(i)] =
        i < palette->ColorCount
            ? std::array<std::uint8_t, 3>{palette->Colors[i].Red, palette->Colors[i].Green,
                                          palette->Colors[i].Blue}
            : std::array<std::uint8_t, 3>{grey, grey, grey};
  }
  start(static_cast<const TGifImage&>(image));
  std::vector<GifPixelType> indices(static_cast<std::size_t>(image.Width));
  const auto readLine = [&](int y) {
    if (DGifGetLine(gif.get(), indices.data(), image.Width) == GIF_ERROR) fail();
    line(y, std::span<const GifPixelType>(indices));
  };
  if (desc.Interlace) {
    constexpr int kFirst[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kFirst[pass]; y < image.Height; y += kStep[pass]) readLine(y);
    }
  } else {
    for (int y = 0; y < image.Height; ++y) readLine(y);
  }
}

TBitmap ReadGifFrom(TGifSource& source) {
  std::unique_ptr<TRaster> raster;
  TGifImage image;
  DecodeFirstImage(
      source,
      [&](const TGifImage& first) {
        image = first;
        raster = MakeRgbRaster(static_cast<std::uint64_t>(image.ScreenWidth),
                               static_cast<std::uint64_t>(image.ScreenHeight));
        if (image.Width == image.ScreenWidth && image.Height == image.ScreenHeight) return;
        const auto& fill = image.Colors[image.Transparent >= 0
                                            ? static_cast<std::size_t>(image.Transparent)
                                            : 0];
        for (int y = 0; y < image.ScreenHeight; ++y) {
          std::uint8_t* row = raster->Row(y).data();
          for (int x = 0; x < image.ScreenWidth; ++x) {
            row[3 * x] = fill[2];
            row[3 * x + 1] = fill[1];
            row[3 * x + 2] = fill[0];
          }
        }
      },
      [&](int y, std::span<const GifPixelType> indices) {
        std::uint8_t* row = raster->Row(image.Top + y).data() + 3 * std::size_t(image.Left);
        for (const GifPixelType index : indices) {
          const auto& color = image.Colors[index];
          *row++ = color[2];
          *row++ = color[1];
          *row++ = color[0];
        }
      });
  return TBitmap(std::move(raster));
}

// The samples: the screen's indices held (one byte a pixel), widened row by row.
class TGifSamples : public TSampleRows {
 public:
  int SampleBits() const override { return 8; }
  explicit TGifSamples(TGifSource& source) {
    DecodeFirstImage(
        source,
        [&](const TGifImage& image) {
          width_ = image.ScreenWidth;
          height_ = image.ScreenHeight;
          top_ = image.Top;
          left_ = image.Left;
          CheckRasterSize(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_),
                          static_cast<std::uint64_t>(width_));
          const std::uint8_t fill =
              static_cast<std::uint8_t>(image.Transparent >= 0 ? image.Transparent : 0);
          indices_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                          fill);
          for (std::size_t i = 0; i < 256; ++i) {
            TSample16& sample = samples_[i];
            sample.Red = static_cast<std::uint16_t>(image.Colors[i][0] * 257);
            sample.Green = static_cast<std::uint16_t>(image.Colors[i][1] * 257);
            sample.Blue = static_cast<std::uint16_t>(image.Colors[i][2] * 257);
            sample.Alpha = static_cast<int>(i) == image.Transparent ? 0 : 65535;
          }
        },
        [&](int y, std::span<const GifPixelType> line) {
          std::memcpy(indices_.data() + static_cast<std::size_t>(top_ + y) * std::size_t(width_) +
                          std::size_t(left_),
                      line.data(), line.size());
        });
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void NextRows(std::span<TSample16> out, int& done) override {
    done = 0;
    const std::size_t rows = out.size() / static_cast<std::size_t>(width_);
    for (; done < static_cast<int>(rows) && next_ < height_; ++done, ++next_) {
      const std::uint8_t* from = indices_.data() + std::size_t(next_) * std::size_t(width_);
      TSample16* to = out.data() + std::size_t(done) * std::size_t(width_);
      for (int x = 0; x < width_; ++x) to[x] = samples_[from[x]];
    }
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int top_ = 0;
  int left_ = 0;
  int next_ = 0;
  std::vector<std::uint8_t> indices_;
  std::array<TSample16, 256> samples_{};
};

}  // namespace

TBitmap ReadGif(std::span<const std::uint8_t> data) {
  TGifSource source;
  source.Data = data;
  return ReadGifFrom(source);
}

TBitmap ReadGifFile(const TPositionedFile& file) {
  TGifSource source;
  source.File = &file;
  return ReadGifFrom(source);
}

std::unique_ptr<TSampleRows> OpenGifSamples(std::span<const std::uint8_t> data) {
  TGifSource source;
  source.Data = data;
  return std::make_unique<TGifSamples>(source);
}

std::unique_ptr<TSampleRows> OpenGifSamples(const TPositionedFile& file) {
  TGifSource source;
  source.File = &file;
  return std::make_unique<TGifSamples>(source);
}

}  // namespace karvelin
