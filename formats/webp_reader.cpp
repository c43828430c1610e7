// WebP files through libwebp, decoded whole: lossless and lossy, with and without alpha, and the
// first frame of an animation (through libwebpdemux's animation decoder, on its canvas: what the
// first frame leaves uncovered is transparent black). The colours are libwebp's own conversion
// of the picture (fancy upsampling for lossy files), alpha dropped, the colour kept as stored:
// the pixels of Pillow's convert("RGB"), which decodes every WebP file, still or animated,
// through the same animation decoder. The 16-bit samples are v x 257 and the alpha x 257.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "format_messages.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

[[noreturn]] void ThrowWebpStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      throw EReadError(kMsgStreamRead);
    case VP8_STATUS_OUT_OF_MEMORY:
      throw EOutOfMemory(kMsgOutOfMemory);
    case VP8_STATUS_INVALID_PARAM:
      throw EInvalidGraphic(kMsgWebpInvalid, kMsgWebpLibrary, "invalid parameter");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      throw EInvalidGraphic(kMsgWebpInvalid, kMsgWebpLibrary, "unsupported feature");
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
    case VP8_STATUS_OK:
    case VP8_STATUS_BITSTREAM_ERROR:
      break;
  }
  throw EInvalidGraphic(kMsgWebpInvalid, kMsgWebpLibrary, "bitstream error");
}

// The header's features, the declared size checked against the raster limits for rows of
// `bytesPerPixel` (and a 24-bit raster) before anything is decoded.
WebPBitstreamFeatures Features(std::span<const std::uint8_t> data, std::uint64_t bytesPerPixel) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) ThrowWebpStatus(status);
  const auto width = static_cast<std::uint64_t>(features.width);
  const auto height = static_cast<std::uint64_t>(features.height);
  CheckRasterSize(width, height, DibRowBytes(width, 24));
  CheckRasterSize(width, height, width * bytesPerPixel);
  return features;
}

struct TAnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation on its canvas, red, green, blue, alpha, handed to `use`
// while the decoder holds it.
template <class Use>
void DecodeFirstFrame(std::span<const std::uint8_t> data, Use&& use) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw EOutOfMemory(kMsgOutOfMemory);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData whole{data.data(), data.size()};
  const std::unique_ptr<WebPAnimDecoder, TAnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&whole, &options));
  // The demuxer refuses a file shorter than its RIFF header says as it refuses a broken one.
  const auto riffEnd = [&] {
    return data.size() >= 8 ? std::uint64_t{data[4]} | std::uint64_t{data[5]} << 8 |
                                  std::uint64_t{data[6]} << 16 | std::uint64_t{data[7]} << 24
                            : 0;
  };
  const auto refuse = [&]() {
    if (riffEnd() + 8 > data.size()) throw EReadError(kMsgStreamRead);
    throw EInvalidGraphic(kMsgWebpInvalid, kMsgWebpLibrary, "animation cannot be decoded");
  };
  if (!decoder) refuse();
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) refuse();
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr) refuse();
  use(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height),
      static_cast<const std::uint8_t*>(canvas));
}

// The picture's red, green, blue and alpha, 4 bytes a pixel.
struct TRgba {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

TRgba DecodeRgba(std::span<const std::uint8_t> data) {
  const WebPBitstreamFeatures features = Features(data, 4);
  if (features.has_animation) {
    // The animation decoder keeps two canvases of 4 bytes a pixel beside the copy.
    CheckRasterSize(std::uint64_t(features.width), std::uint64_t(features.height),
                    std::uint64_t(features.width) * 12);
  }
  TRgba rgba;
  const auto take = [&](int width, int height, const std::uint8_t* pixels) {
    rgba.Width = width;
    rgba.Height = height;
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    rgba.Pixels.assign(pixels, pixels + size);
  };
  if (features.has_animation) {
    DecodeFirstFrame(data, take);
    return rgba;
  }
  rgba.Width = features.width;
  rgba.Height = features.height;
  rgba.Pixels.resize(std::size_t(rgba.Width) * std::size_t(rgba.Height) * 4);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw EOutOfMemory(kMsgOutOfMemory);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba.Pixels.data();
  config.output.u.RGBA.stride = rgba.Width * 4;
  config.output.u.RGBA.size = rgba.Pixels.size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) ThrowWebpStatus(status);
  return rgba;
}

class TWebpSamples : public TSampleRows {
 public:
  int SampleBits() const override { return 8; }
  explicit TWebpSamples(TRgba rgba) : rgba_(std::move(rgba)) {}
  int Width() const override { return rgba_.Width; }
  int Height() const override { return rgba_.Height; }
  void NextRows(std::span<TSample16> out, int& done) override {
    done = 0;
    const std::size_t width = std::size_t(rgba_.Width);
    const std::size_t rows = out.size() / width;
    for (; done < static_cast<int>(rows) && next_ < rgba_.Height; ++done, ++next_) {
      const std::uint8_t* from = rgba_.Pixels.data() + std::size_t(next_) * width * 4;
      TSample16* to = out.data() + std::size_t(done) * width;
      for (std::size_t x = 0; x < width; ++x, from += 4) {
        to[x] = TSample16{static_cast<std::uint16_t>(from[0] * 257),
                          static_cast<std::uint16_t>(from[1] * 257),
                          static_cast<std::uint16_t>(from[2] * 257),
                          static_cast<std::uint16_t>(from[3] * 257)};
      }
    }
  }

 private:
  TRgba rgba_;
  int next_ = 0;
};

}  // namespace

TBitmap ReadWebp(std::span<const std::uint8_t> data) {
  const WebPBitstreamFeatures features = Features(data, 3);
  std::unique_ptr<TRaster> raster;
  if (features.has_animation) {
    // The animation decoder keeps two canvases of 4 bytes a pixel beside the raster.
    CheckRasterSize(std::uint64_t(features.width), std::uint64_t(features.height),
                    std::uint64_t(features.width) * 8);
    DecodeFirstFrame(data, [&](int width, int height, const std::uint8_t* pixels) {
      raster = MakeRgbRaster(std::uint64_t(width), std::uint64_t(height));
      for (int y = 0; y < height; ++y) {
        std::uint8_t* row = raster->Row(y).data();
        for (int x = 0; x < width; ++x, pixels += 4) {
          *row++ = pixels[2];
          *row++ = pixels[1];
          *row++ = pixels[0];
        }
      }
    });
    return TBitmap(std::move(raster));
  }
  raster = MakeRgbRaster(std::uint64_t(features.width), std::uint64_t(features.height));
  // The rows of a raster just allocated follow each other, top row first.
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw EOutOfMemory(kMsgOutOfMemory);
  config.output.colorspace = MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = raster->Row(0).data();
  config.output.u.RGBA.stride = static_cast<int>(raster->Stride());
  config.output.u.RGBA.size = raster->Stride() * std::size_t(features.height);
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) ThrowWebpStatus(status);
  return TBitmap(std::move(raster));
}

std::unique_ptr<TSampleRows> OpenWebpSamples(std::span<const std::uint8_t> data) {
  return std::make_unique<TWebpSamples>(DecodeRgba(data));
}

}  // namespace karvelin
