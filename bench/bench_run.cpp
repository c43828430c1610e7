// The whole conversion run over a 2048 x 2048 picture held in memory, for each number form.
// Lines go to a sink that only counts them, so the figure is the run's own cost per pixel:
// the raster's virtual pixel reads, the progress calls, FormatPixel and the row appends.
// The BM_Bmp* rows run over a picture read from a BMP file (24-bit, and 8-bit with a full
// table, where the grey pass looks up the nearest table entry of every pixel it writes).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "conversion_run.h"
#include "picture.h"
#include "support/bmp_builder.h"

namespace {

using namespace karvelin;

constexpr int kSide = 2048;

class TMemoryRaster : public TPictureRaster {
 public:
  TMemoryRaster() : pixels_(std::size_t{kSide} * kSide) {
    // Varied colours: a cheap generator, so digits and lengths differ from pixel to pixel.
    std::uint32_t state = 12345;
    for (auto& pixel : pixels_) {
      state = state * 1664525u + 1013904223u;
      pixel = static_cast<TColor>(state >> 8);
    }
  }
  int Width() const override { return kSide; }
  int Height() const override { return kSide; }
  TColor GetPixel(int x, int y) const override { return pixels_[std::size_t(y) * kSide + x]; }
  void SetPixel(int x, int y, TColor color) override {
    pixels_[std::size_t(y) * kSide + x] = color;
  }

 private:
  std::vector<TColor> pixels_;
};

class TDiscardingLines : public TOutputLines {
 public:
  void Clear() override { length_ = 0; }
  void Add(std::string_view text) override { length_ += text.size() + 2; }
  std::string Text() const override { return std::string(length_, ' '); }
  std::size_t TextLength() const override { return length_; }

 private:
  std::size_t length_ = 0;
};

class TSilentView : public TConversionView {
 public:
  void SetStatus(std::string_view) override {}
  void SetProgressMax(int) override {}
  void SetProgressPosition(int position) override { position_ = position; }
  void RepaintProgress() override {}
  void SetBusyCursor(bool) override {}
  void SetSaveEnabled(bool) override {}
  TOutputLines& Lines() override { return lines_; }
  std::size_t Length() const { return lines_.TextLength(); }

 private:
  int position_ = 0;
  TDiscardingLines lines_;
};

void RunForm(benchmark::State& state, TPixelForm form, bool round) {
  static TMemoryRaster raster;
  TConvertOptions options;
  options.Form = form;
  options.RoundValues = round;
  SetDecimalSeparator(',');
  TSilentView view;
  for (auto _ : state) {
    RunConversion(raster, options, view);
    benchmark::DoNotOptimize(view.Length());
  }
  const double pixels = double(kSide) * kSide;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
  // Seconds per pixel; printed with an SI prefix ("5.1n" is 5.1 ns).
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RunWinRgb(benchmark::State& state) {
  RunForm(state, pfWinRGB, true);
}
void BM_RunHtmlHex(benchmark::State& state) {
  RunForm(state, pfHtmlHex, true);
}
void BM_RunNormalizedRounded(benchmark::State& state) {
  RunForm(state, pfNormalized, true);
}
void BM_RunNormalizedFraction(benchmark::State& state) {
  RunForm(state, pfNormalized, false);
}

// A BMP file of kSide x kSide pixels: varied colours at 24 bits, a full table of varied
// colours at 8 bits with every index in use, or 10-bit channels in 32-bit bit fields.
std::vector<std::uint8_t> BmpFile(std::uint16_t bits) {
  test::TBmpLayout layout;
  layout.Width = kSide, layout.Height = kSide, layout.BitsPerPixel = bits;
  std::uint32_t random = 12345;
  auto next = [&] { return (random = random * 1664525u + 1013904223u) >> 2; };
  if (bits == 8)
    for (int i = 0; i < 256; ++i) layout.Palette.push_back(next() & 0xFFFFFF);
  if (bits == 32) {
    layout.Compression = 3;  // bit fields
    layout.Masks = {{0x3FF00000, 0x000FFC00, 0x000003FF}};
  }
  const std::uint32_t mask = bits == 8 ? 0xFF : bits == 32 ? 0x3FFFFFFF : 0xFFFFFF;
  layout.Pixels.resize(std::size_t{kSide} * kSide);
  for (auto& pixel : layout.Pixels) pixel = next() & mask;
  return test::BuildBmp(layout);
}

// The run through the picture's own view, as the window and the tool make it. With the grey
// pass, every iteration starts from the file's colours again (the reload is not timed).
void RunBmp(benchmark::State& state, std::uint16_t bits, bool gray) {
  static const std::vector<std::uint8_t> file24 = BmpFile(24), file8 = BmpFile(8),
                                         file32 = BmpFile(32);
  const std::vector<std::uint8_t>& file = bits == 8 ? file8 : bits == 32 ? file32 : file24;
  TPicture picture;
  picture.Assign(std::make_unique<TBitmap>(ReadBmp(file)));
  TPicturePixels raster(picture);
  TConvertOptions options;
  options.Form = pfWinRGB;
  options.GrayFirst = gray;
  TSilentView view;
  for (auto _ : state) {
    if (gray) {
      state.PauseTiming();
      picture.Assign(std::make_unique<TBitmap>(ReadBmp(file)));
      state.ResumeTiming();
    }
    RunConversion(raster, options, view);
    benchmark::DoNotOptimize(view.Length());
  }
  const double pixels = double(kSide) * kSide;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Bmp24(benchmark::State& state) {
  RunBmp(state, 24, false);
}
void BM_Bmp24Gray(benchmark::State& state) {
  RunBmp(state, 24, true);
}
void BM_Bmp8(benchmark::State& state) {
  RunBmp(state, 8, false);
}
void BM_Bmp8Gray(benchmark::State& state) {
  RunBmp(state, 8, true);
}
void BM_BmpBitFields1010(benchmark::State& state) {
  RunBmp(state, 32, false);
}

BENCHMARK(BM_RunWinRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunHtmlHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunNormalizedRounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunNormalizedFraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24Gray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp8Gray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpBitFields1010)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
