// Broken and hostile files: every truncation and thousands of bit-flipped copies of a set of
// valid files go through every reader. Each must load or fail with the program's own error;
// under the sanitizers this also shows any read or write outside the data and the raster.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bitmap_limits.h"
#include "support/picture_seeds.h"

namespace karvelin {
namespace {

// Flipped size fields would otherwise make rasters of hundreds of megabytes; the limit's edge
// is the same code at any height.
class Robustness : public ::testing::Test {
 protected:
  void SetUp() override { SetBitmapPixelLimit(1 << 16); }
  void TearDown() override { SetBitmapPixelLimit(0); }
};

TEST_F(Robustness, EveryTruncationLoadsOrFailsCleanly) {
  for (const test::TSeedFile& seed : test::PictureSeeds()) {
    SCOPED_TRACE(seed.Name);
    for (std::size_t size = 0; size <= seed.Bytes.size(); ++size)
      test::LoadEveryWay(std::span(seed.Bytes).first(size));
  }
}

TEST_F(Robustness, BitFlippedCopiesLoadOrFailCleanly) {
  std::mt19937 random(20240611);
  for (const test::TSeedFile& seed : test::PictureSeeds()) {
    SCOPED_TRACE(seed.Name);
    std::uniform_int_distribution<std::size_t> byte(0, seed.Bytes.size() - 1);
    // Headers sit at the front: half the flips land in the first 64 bytes.
    std::uniform_int_distribution<std::size_t> front(
        0, std::min<std::size_t>(63, seed.Bytes.size() - 1));
    for (int copy = 0; copy < 600; ++copy) {
      std::vector<std::uint8_t> bytes = seed.Bytes;
      const int flips = 1 + copy % 3;
      for (int f = 0; f < flips; ++f) {
        const std::size_t at = copy % 2 ? front(random) : byte(random);
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      test::LoadEveryWay(bytes);
    }
  }
}

// Inputs the fuzzer once found slow, kept as files. Each must load or fail cleanly at the limit
// a real load has. (They declare 0 x 50331648 pixels: a raster without columns, whose rows were
// once walked one by one.)
TEST(Regression, FuzzerFindingsLoadOrFailCleanly) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KARVELIN_REGRESSION_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    test::LoadEveryWay(bytes);
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST_F(Robustness, DeclaredSizeBeyondTheLimitFailsBeforeAllocating) {
  test::TBmpLayout s;
  s.Width = 257, s.Height = 256, s.PixelData = std::vector<std::uint8_t>(4);
  EXPECT_THROW(ReadBmp(test::BuildBmp(s)), EOutOfMemory);
  s.Width = 256;
  EXPECT_EQ(ReadBmp(test::BuildBmp(s)).Width(), 256);
}

}  // namespace
}  // namespace karvelin
