// The per-pixel cost of FormatPixel in each number form. One iteration formats one pixel; the
// colours vary so that digit counts and branches are not the same every time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "number_text.h"
#include "pixel_form.h"

namespace {

using namespace karvelin;

// The mask kColourCount - 1 (4095) wraps the index: after 4095 comes (4095 + 1) & 4095 = 0, so
// every loop below walks all 4096 colours in order and then starts over.
constexpr std::size_t kColourCount = 4096;  // a power of two, for the cheap wrap-around

const std::array<TColor, kColourCount>& Colours() {
  // The table is built once, on the first call, and every benchmark gets the same reference; the
  // fixed seed 42 gives the same colours on every run, spread evenly over 0 to 0xFFFFFF.
  static const std::array<TColor, kColourCount> colours = [] {
    std::array<TColor, kColourCount> c{};
    std::mt19937 random(42);
    std::uniform_int_distribution<TColor> plain(0, 0xFFFFFF);
    for (TColor& colour : c) colour = plain(random);
    return c;
  }();
  return colours;
}

void FormatPixels(benchmark::State& state, TPixelForm form, bool round) {
  TConvertOptions options;
  options.Form = form;
  options.RoundValues = round;
  options.Range = 255;
  options.Separator = "\t";
  // The decimal separator is set through a free function rather than the options, so each
  // benchmark sets it before its timed loop.
  SetDecimalSeparator(',');
  const auto& colours = Colours();
  std::string row;
  // Reserved before timing so that appending the first row does not grow the string inside the
  // loop; clear() below keeps this capacity for later rows.
  row.reserve(64 * 1024);
  std::size_t at = 0;
  for (auto _ : state) {
    FormatPixel(colours[at], options, row);
    at = (at + 1) & (kColourCount - 1);
    // at is 0 again after every 4096th pixel. The row is then passed to DoNotOptimize so its
    // formatting cannot be dropped, and emptied so the string never holds more than one row.
    if (at == 0) {
      benchmark::DoNotOptimize(row.data());
      row.clear();  // a row of 4096 pixels, then the next one reuses the capacity
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WinRgb(benchmark::State& state) {
  FormatPixels(state, pfWinRGB, true);
}
void BM_HtmlHex(benchmark::State& state) {
  FormatPixels(state, pfHtmlHex, true);
}
void BM_NormalizedRounded(benchmark::State& state) {
  FormatPixels(state, pfNormalized, true);
}
void BM_NormalizedFraction(benchmark::State& state) {
  FormatPixels(state, pfNormalized, false);
}

// The buffer form, which the conversion run uses: entries written in place, no string.
void FormatPixelsInPlace(benchmark::State& state, TPixelForm form, bool round) {
  TConvertOptions options;
  options.Form = form;
  options.RoundValues = round;
  options.Separator = "\t";
  SetDecimalSeparator(',');
  const auto& colours = Colours();
  // MaxPixelTextLength of these options is reserved for each of the 4096 entries, so the writes
  // between two resets stay inside the buffer.
  std::vector<char> row(kColourCount * MaxPixelTextLength(options));
  char* end = row.data();
  std::size_t at = 0;
  for (auto _ : state) {
    // The pointer overload returns the end of the entry it wrote, and that end is where the next
    // entry starts.
    end = FormatPixel(colours[at], options, end);
    at = (at + 1) & (kColourCount - 1);
    if (at == 0) {
      benchmark::DoNotOptimize(row.data());
      end = row.data();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WinRgbInPlace(benchmark::State& state) {
  FormatPixelsInPlace(state, pfWinRGB, true);
}
void BM_HtmlHexInPlace(benchmark::State& state) {
  FormatPixelsInPlace(state, pfHtmlHex, true);
}
void BM_NormalizedRoundedInPlace(benchmark::State& state) {
  FormatPixelsInPlace(state, pfNormalized, true);
}
void BM_NormalizedFractionInPlace(benchmark::State& state) {
  FormatPixelsInPlace(state, pfNormalized, false);
}

// The row routine that the conversion runs, a row of 4096 pixels per call, on colours of the
// shape photographs have: smooth gradients in each channel with noise on top.
void FormatRows(benchmark::State& state, TPixelForm form, bool round) {
  TConvertOptions options;
  options.Form = form;
  options.RoundValues = round;
  options.Separator = "\t";
  SetDecimalSeparator(',');
  std::vector<TColor> row(kColourCount);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-40, 40);
  // channel adds noise from -40 to 40 to a level and clamps the sum to 0..255.
  const auto channel = [&](std::size_t level) {
    return static_cast<TColor>(std::clamp(static_cast<int>(level) + noise(random), 0, 255));
  };
  // The low byte ramps from 0 to 255 along the row (x = 4095 gives 4095 * 255 / 4095 = 255). The
  // middle byte stays near 128. The high byte ramps from 64 to 191 (4095 * 127 / 4095 + 64).
  for (std::size_t x = 0; x < row.size(); ++x) {
    row[x] = channel(x * 255 / (kColourCount - 1)) | channel(128) << 8 |
             channel(x * 127 / (kColourCount - 1) + 64) << 16;
  }
  std::vector<char> out(kColourCount * MaxPixelTextLength(options));
  for (auto _ : state) {
    // One iteration formats all 4096 pixels. The returned end is kept, and ClobberMemory makes the
    // written text count as read.
    benchmark::DoNotOptimize(FormatPixels(row, options, out.data()));
    benchmark::ClobberMemory();
  }
  // Items are counted per pixel, not per row, so the rate compares directly with the single-pixel
  // benchmarks above.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(row.size()));
}

void BM_WinRgbRow(benchmark::State& state) {
  FormatRows(state, pfWinRGB, true);
}
void BM_NormalizedFractionRow(benchmark::State& state) {
  FormatRows(state, pfNormalized, false);
}

// The decimal integer writer beside std::to_chars, on the same values: plain colour values
// (mostly 8 digits) and rounded normalized values of range 255 (1 to 3 digits).
template <typename TWriter>
void WriteIntegers(benchmark::State& state, bool small, TWriter write) {
  const auto& colours = Colours();
  std::array<std::int32_t, kColourCount> values;
  // With small set, each value is the colour's low byte (0 to 255), which has the digit counts of
  // rounded values at range 255. Otherwise the full 24-bit colour is used.
  for (std::size_t i = 0; i < kColourCount; ++i) values[i] = small ? colours[i] % 256 : colours[i];
  std::vector<char> out(kColourCount * kDecimalRoom);
  char* end = out.data();
  std::size_t at = 0;
  for (auto _ : state) {
    end = write(end, values[at]);
    *end++ = '\t';
    at = (at + 1) & (kColourCount - 1);
    if (at == 0) {
      benchmark::DoNotOptimize(out.data());
      end = out.data();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

char* OurDecimal(char* at, std::int32_t value) {
  // Both writers get the same kDecimalRoom bytes at the current position, so they are compared on
  // equal footing.
  return WriteDecimal(RoomAt<kDecimalRoom>(at), value);
}
char* ToCharsDecimal(char* at, std::int32_t value) {
  // kDecimalRoom bounds std::to_chars, and the ptr of its result is the end of the digits written.
  return std::to_chars(at, at + kDecimalRoom, value).ptr;
}

void BM_DecimalColour(benchmark::State& state) {
  WriteIntegers(state, false, OurDecimal);
}
void BM_DecimalColourToChars(benchmark::State& state) {
  WriteIntegers(state, false, ToCharsDecimal);
}
void BM_DecimalSmall(benchmark::State& state) {
  WriteIntegers(state, true, OurDecimal);
}
void BM_DecimalSmallToChars(benchmark::State& state) {
  WriteIntegers(state, true, ToCharsDecimal);
}

void BM_ColorToGray(benchmark::State& state) {
  const auto& colours = Colours();
  std::size_t at = 0;
  for (auto _ : state) {
    // Only the conversion is timed. DoNotOptimize keeps its result, so the call cannot be removed.
    benchmark::DoNotOptimize(ColorToGray(colours[at]));
    at = (at + 1) & (kColourCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_WinRgb);
BENCHMARK(BM_HtmlHex);
BENCHMARK(BM_NormalizedRounded);
BENCHMARK(BM_NormalizedFraction);
BENCHMARK(BM_WinRgbInPlace);
BENCHMARK(BM_HtmlHexInPlace);
BENCHMARK(BM_NormalizedRoundedInPlace);
BENCHMARK(BM_NormalizedFractionInPlace);
BENCHMARK(BM_WinRgbRow);
BENCHMARK(BM_NormalizedFractionRow);
BENCHMARK(BM_DecimalColour);
BENCHMARK(BM_DecimalColourToChars);
BENCHMARK(BM_DecimalSmall);
BENCHMARK(BM_DecimalSmallToChars);
BENCHMARK(BM_ColorToGray);

// BENCHMARK_MAIN supplies main, which runs each benchmark registered above.
BENCHMARK_MAIN();
