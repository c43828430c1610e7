#include "picture_samples.h"

#include <algorithm>
#include <vector>

#include "conversion_run.h"
#include "picture.h"

namespace karvelin {
namespace {

// A raster's rows through one reader that takes the whole picture as its band: a streamed
// raster then reads its rows in its own chunks, never the picture at once.
class TRasterSamples : public TSampleRows {
 public:
  explicit TRasterSamples(const TPictureRaster& raster)
      : raster_(raster), width_(raster.Width()), height_(raster.Height()) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int SampleBits() const override { return 8; }

  void NextRows(std::span<TSample16> out, int& done) override {
    done = 0;
    if (width_ <= 0) return;
    if (!reader_) {
      reader_ = raster_.RowReader();
      reader_->Band(0, height_);
      row_.resize(static_cast<std::size_t>(width_));
    }
    const std::size_t width = static_cast<std::size_t>(width_);
    const int rows = static_cast<int>(
        std::min<std::size_t>(out.size() / width, static_cast<std::size_t>(height_ - next_)));
    for (; done < rows; ++done, ++next_) {
      reader_->Row(0, next_, row_);
      TSample16* samples = out.data() + static_cast<std::size_t>(done) * width;
      for (std::size_t x = 0; x < width; ++x) {
        const auto v = static_cast<std::uint32_t>(row_[x]);
        samples[x] = TSample16{static_cast<std::uint16_t>((v & 0xFF) * 257),
                               static_cast<std::uint16_t>(((v >> 8) & 0xFF) * 257),
                               static_cast<std::uint16_t>(((v >> 16) & 0xFF) * 257), 65535};
      }
    }
  }

 private:
  const TPictureRaster& raster_;
  int width_;
  int height_;
  int next_ = 0;
  std::unique_ptr<TRowReader> reader_;
  std::vector<TColor> row_;
};

// The samples of a raster that they hold, and of whatever the raster reads.
class THeldSamples : public TRasterSamples {
 public:
  THeldSamples(std::unique_ptr<TPicture> picture, std::unique_ptr<TPictureRaster> raster)
      : TRasterSamples(*raster), picture_(std::move(picture)), raster_(std::move(raster)) {}

 private:
  std::unique_ptr<TPicture> picture_;
  std::unique_ptr<TPictureRaster> raster_;  // reads picture_ when it is set
};

}  // namespace

std::unique_ptr<TSampleRows> SamplesOf(const TPictureRaster& raster) {
  return std::make_unique<TRasterSamples>(raster);
}

std::unique_ptr<TSampleRows> SamplesOf(std::unique_ptr<TPictureRaster> raster) {
  return std::make_unique<THeldSamples>(nullptr, std::move(raster));
}

std::unique_ptr<TSampleRows> SamplesOf(std::unique_ptr<TPicture> picture) {
  auto pixels = std::make_unique<TPicturePixels>(*picture);
  return std::make_unique<THeldSamples>(std::move(picture), std::move(pixels));
}

}  // namespace karvelin
