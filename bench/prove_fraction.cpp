// Proves the integer path of the fractional form against the extended steps, colour by colour:
// for every range of the table and every plain colour 0 to 16777215, the value that
// NormalizedValueDirect gives must be NormalizedValue's, bit for bit, and the text that the row
// routine FormatPixels writes must be WriteGeneral's text of NormalizedValue. The colours are
// shared out among the available cores. Then, for every range from 1 to 32767, the colours at
// the ends of each decade and bit length (ProveDecadeEnds).
//
//   karvelin-prove-fraction [--sample STRIDE] [--jobs N]
//
// --sample checks every STRIDE-th colour (and the first and last 4096) instead of all of them,
// for slow machines and emulators. Prints one line per range, then the total; exit status 1 when
// anything differs. Last, the time of one text by the extended steps and by the integer path.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "number_text.h"
#include "pixel_form.h"

namespace {

using namespace karvelin;

// The ranges of the proof: the ends, small ones, the default, the powers of two and the limits
// of the usual scales, and primes whose products round in every way.
constexpr std::int16_t kRanges[] = {1,   2,    3,    7,    100,  181,   255,  256,
                                    257, 1000, 4093, 4095, 8191, 32749, 32767};

constexpr std::uint32_t kColours = 1u << 24;
constexpr std::uint32_t kEdge = 4096;

struct TCount {
  std::uint64_t Checked = 0;
  std::uint64_t ValueDifferences = 0;
  std::uint64_t TextDifferences = 0;
};

bool Chosen(std::uint32_t colour, std::uint32_t stride) {
  return stride <= 1 || colour % stride == 0 || colour < kEdge || colour >= kColours - kEdge;
}

// Colours from `first` on in steps of `jobs`, so that every worker gets the same mix. The texts
// come from the row routine that the conversion runs, a piece of a row of 1024 colours at a
// time, each value followed by a tab.
TCount Prove(std::int16_t range, std::uint32_t first, std::uint32_t jobs, std::uint32_t stride,
             std::uint32_t& firstBad) {
  TConvertOptions options;
  options.Form = pfNormalized;
  options.RoundValues = false;
  options.Range = range;
  options.Separator = "\t";
  const char separator = DecimalSeparator();
  constexpr std::size_t kPiece = 1024;
  std::vector<TColor> colours;
  std::vector<char> row(kPiece * MaxPixelTextLength(options));
  std::array<char, kGeneralRoom> reference{};
  TCount count;
  const auto check = [&] {
    const char* end = FormatPixels(colours, options, row.data());
    std::string_view rest(row.data(), static_cast<std::size_t>(end - row.data()));
    for (const TColor c : colours) {
      const TExtended value = NormalizedValue(c, range);
      const bool sameValue = NormalizedValueDirect(c, range) == value;
      const char* referenceEnd = WriteGeneral(reference, value, separator);
      const std::string_view expected(reference.data(),
                                      static_cast<std::size_t>(referenceEnd - reference.data()));
      const std::size_t tab = rest.find('\t');
      const std::string_view text = rest.substr(0, tab);
      rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
      ++count.Checked;
      count.ValueDifferences += !sameValue;
      count.TextDifferences += text != expected;
      const auto colour = static_cast<std::uint32_t>(c);
      if ((!sameValue || text != expected) && colour < firstBad) firstBad = colour;
    }
    colours.clear();
  };
  for (std::uint32_t colour = first; colour < kColours; colour += jobs) {
    if (!Chosen(colour, stride)) continue;
    colours.push_back(static_cast<TColor>(colour));
    if (colours.size() == kPiece) check();
  }
  check();
  return count;
}

// Every range from 1 to 32767, at the ends of each run of colours that the integer path works
// out with one scale: the colours of one bit length (2^(L-1) to 2^L - 1) whose values lie in one
// decade (10^(k-1) <= range·C/16777215 < 10^k). Within such a run the fixed-point product grows
// with the colour, so its 15 digits stay within the decade's bounds for the whole run when they
// do at both ends: the row routine relies on that and does not check it per colour.
TCount ProveDecadeEnds(std::uint32_t& firstBad, std::int16_t& badRange) {
  constexpr std::uint64_t kWhite = kColours - 1;
  TConvertOptions options;
  options.Form = pfNormalized;
  options.RoundValues = false;
  options.Separator = "\t";
  const char separator = DecimalSeparator();
  std::vector<TColor> colours;
  std::vector<char> row;
  std::array<char, kGeneralRoom> reference{};
  TCount count;
  for (int range = 1; range <= 32767; ++range) {
    const auto n = static_cast<std::uint64_t>(range);
    colours.clear();
    for (int bits = 1; bits <= 24; ++bits) {
      colours.push_back(static_cast<TColor>((std::uint64_t{1} << bits) - 1));
      colours.push_back(static_cast<TColor>(std::uint64_t{1} << (bits - 1)));
    }
    // The least colour of each decade: n·C >= 10^k·16777215, or n·C·10^-k >= 16777215.
    std::uint64_t ten = 1;
    for (int k = 0; k <= 5; ++k, ten *= 10) {
      const std::uint64_t first = (ten * kWhite + n - 1) / n;
      if (first <= kWhite) {
        colours.push_back(static_cast<TColor>(first));
        colours.push_back(static_cast<TColor>(first - 1));
      }
    }
    ten = 10;
    for (int k = 1; k <= 8; ++k, ten *= 10) {
      const std::uint64_t first = (kWhite + n * ten - 1) / (n * ten);
      colours.push_back(static_cast<TColor>(first));
      colours.push_back(static_cast<TColor>(first - 1));
    }
    options.Range = static_cast<std::int16_t>(range);
    row.resize(colours.size() * MaxPixelTextLength(options));
    const char* end = FormatPixels(colours, options, row.data());
    std::string_view rest(row.data(), static_cast<std::size_t>(end - row.data()));
    for (const TColor c : colours) {
      const char* referenceEnd =
          WriteGeneral(reference, NormalizedValue(c, options.Range), separator);
      const std::string_view expected(reference.data(),
                                      static_cast<std::size_t>(referenceEnd - reference.data()));
      const std::size_t tab = rest.find('\t');
      const std::string_view text = rest.substr(0, tab);
      rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
      ++count.Checked;
      if (text != expected) {
        ++count.TextDifferences;
        if (badRange == 0) {
          badRange = options.Range;
          firstBad = static_cast<std::uint32_t>(c);
        }
      }
    }
  }
  return count;
}

// The cost of one fractional text on one thread, range 255, the colours of a 2^20-step walk
// through all of them: the extended steps (NormalizedValue, then WriteGeneral, as the texts were
// made before the integer path) against the row routine.
void TimePerPixel() {
  constexpr std::size_t kCount = std::size_t{1} << 20;
  std::vector<TColor> colours(kCount);
  for (std::size_t i = 0; i < kCount; ++i)
    colours[i] = static_cast<TColor>((i * 2654435761u) & 0xFFFFFF);
  TConvertOptions options;
  options.RoundValues = false;
  options.Separator = "\t";
  std::vector<char> out(kCount * MaxPixelTextLength(options));
  const char separator = DecimalSeparator();
  using TClock = std::chrono::steady_clock;
  const auto seconds = [](TClock::time_point from) {
    return std::chrono::duration<double>(TClock::now() - from).count();
  };
  double extended = 1e9;
  double direct = 1e9;
  std::size_t bytes = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = TClock::now();
    char* at = out.data();
    for (const TColor c : colours) {
      at = WriteGeneral(RoomAt<kGeneralRoom>(at), NormalizedValue(c, 255), separator);
      *at++ = '\t';
    }
    extended = std::min(extended, seconds(start));
    bytes += static_cast<std::size_t>(at - out.data());
    start = TClock::now();
    at = FormatPixels(colours, options, out.data());
    direct = std::min(direct, seconds(start));
    bytes += static_cast<std::size_t>(at - out.data());
  }
  std::printf(
      "per pixel, range 255, one thread: extended steps %.1f ns, integer path %.1f ns (%zu)\n",
      extended / kCount * 1e9, direct / kCount * 1e9, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t stride = 1;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--sample" && i + 1 < argc) {
      stride = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1ul, std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: karvelin-prove-fraction [--sample STRIDE] [--jobs N]\n");
      return 2;
    }
  }
  SetDecimalSeparator(',');
  const auto start = std::chrono::steady_clock::now();
  TCount total;
  for (const std::int16_t range : kRanges) {
    std::vector<TCount> counts(jobs);
    std::vector<std::uint32_t> firstBad(jobs, kColours);
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j) {
      workers.emplace_back([&, j] { counts[j] = Prove(range, j, jobs, stride, firstBad[j]); });
    }
    for (std::thread& worker : workers) worker.join();
    TCount sum;
    for (const TCount& count : counts) {
      sum.Checked += count.Checked;
      sum.ValueDifferences += count.ValueDifferences;
      sum.TextDifferences += count.TextDifferences;
    }
    const std::uint32_t bad = *std::min_element(firstBad.begin(), firstBad.end());
    std::printf("range %5d: %9llu colours, %llu value differences, %llu text differences", range,
                static_cast<unsigned long long>(sum.Checked),
                static_cast<unsigned long long>(sum.ValueDifferences),
                static_cast<unsigned long long>(sum.TextDifferences));
    if (bad < kColours) std::printf(" (first at colour %u)", bad);
    std::printf("\n");
    std::fflush(stdout);
    total.Checked += sum.Checked;
    total.ValueDifferences += sum.ValueDifferences;
    total.TextDifferences += sum.TextDifferences;
  }
  {
    std::uint32_t bad = 0;
    std::int16_t badRange = 0;
    const TCount ends = ProveDecadeEnds(bad, badRange);
    std::printf("decade ends of every range: %llu colours, %llu text differences",
                static_cast<unsigned long long>(ends.Checked),
                static_cast<unsigned long long>(ends.TextDifferences));
    if (badRange != 0) std::printf(" (first at range %d, colour %u)", badRange, bad);
    std::printf("\n");
    total.Checked += ends.Checked;
    total.TextDifferences += ends.TextDifferences;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "all: %llu checks, %llu value differences, %llu text differences, %.1f s on %u "
      "threads\n",
      static_cast<unsigned long long>(total.Checked),
      static_cast<unsigned long long>(total.ValueDifferences),
      static_cast<unsigned long long>(total.TextDifferences), seconds, jobs);
  TimePerPixel();
  return total.ValueDifferences + total.TextDifferences == 0 ? 0 : 1;
}
