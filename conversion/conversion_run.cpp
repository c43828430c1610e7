#include "conversion_run.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "errors.h"

namespace karvelin {

void TPictureRaster::GetRow(int x, int y, std::span<TColor> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = GetPixel(x + static_cast<int>(i), y);
}

namespace {

void GrayPass(TPictureRaster& raster, int width, int height, TConversionView& view) {
  view.SetStatus(kStatusGray);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      view.SetProgressPosition(y);
      raster.SetPixel(x, y, ColorToGray(raster.GetPixel(x, y)));
    }
  }
}

// The row being built: a plain character buffer, so that each entry is written in place.
class TRowBuffer {
 public:
  explicit TRowBuffer(std::size_t entryRoom) : entryRoom_(entryRoom) {}

  void Clear() noexcept { size_ = 0; }
  // Room for one more entry; grows by doubling, so a row costs amortised O(1) per pixel.
  char* EntryStart() {
    if (capacity_ - size_ < entryRoom_) Grow();
    return data_.get() + size_;
  }
  void EntryEnd(const char* end) noexcept { size_ = static_cast<std::size_t>(end - data_.get()); }
  std::string_view View() const noexcept { return {data_.get(), size_}; }

 private:
  void Grow() {
    const std::size_t capacity = std::max(2 * capacity_, size_ + entryRoom_ + 4096);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::size_t entryRoom_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> data_;
};

void MatrixPass(TPictureRaster& raster, int width, int height, const TConvertOptions& options,
                TConversionView& view) {
  TOutputLines& lines = view.Lines();
  TRowBuffer row(MaxPixelTextLength(options));  // reused for every row
  for (int y = 0; y < height; ++y) {
    row.Clear();
    for (int x = 0; x < width; ++x) {
      view.SetProgressPosition(y);
      const TColor color = raster.GetPixel(x, y);
      row.EntryEnd(FormatPixel(color, options, row.EntryStart()));
    }
    lines.Add(row.View());
  }
}

}  // namespace

void RunConversion(TPictureRaster& raster, const TConvertOptions& options, TConversionView& view) {
  view.SetBusyCursor(true);
  try {
    // A picture without rows or without columns has no pixels to walk: it yields no lines at all,
    // rather than lines of nothing.
    int width = raster.Width();
    int height = raster.Height();
    if (width <= 0 || height <= 0) width = height = 0;

    view.SetProgressMax(std::max(height - 1, 0));
    if (options.GrayFirst) GrayPass(raster, width, height, view);

    view.SetStatus(kStatusMatrix);
    view.SetProgressPosition(0);
    view.RepaintProgress();
    view.Lines().Clear();
    MatrixPass(raster, width, height, options, view);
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
