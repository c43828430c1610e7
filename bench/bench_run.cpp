// The whole conversion run over a 2048 x 2048 picture held in memory, for each number form.
// Lines go to a sink that only counts them, so the figure is the run's own cost per pixel:
// the raster's virtual pixel reads, the progress calls, FormatPixel and the row appends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "conversion_run.h"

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
  TColor GetPixel(int x, int y) override { return pixels_[std::size_t(y) * kSide + x]; }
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

BENCHMARK(BM_RunWinRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunHtmlHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunNormalizedRounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunNormalizedFraction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
