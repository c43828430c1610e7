// The readers of samples against the limits: a picture read whole is refused by its declared
// size before its samples are allocated; one that streams opens whatever its height, holding a
// row, and fails at the first row its data lacks.

#include <gtest/gtest.h>

#include "bitmap_limits.h"
#include "errors.h"
#include "picture_formats.h"
#include "support/png_builder.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

TByteBuffer Buffer(const std::string& bytes) {
  TByteBuffer buffer(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

// The header of a 16-bit RGBA PNG of that size, and one row of image data.
std::string Declared(std::uint32_t width, std::uint32_t height, bool interlaced) {
  TPngLayout l;
  l.Width = 1, l.Height = 1, l.Depth = 16, l.ColorType = 6, l.Interlaced = interlaced;
  l.Samples = {1, 2, 3, 4};
  std::string png = BuildPng(l);
  std::string header;
  PutBe32(header, width);
  PutBe32(header, height);
  header += png.substr(24, 5);
  std::string out = png.substr(0, 8);
  PngChunk(out, "IHDR", header);
  return out + png.substr(33);
}

TEST(PictureSamples, WholeReadsAreBoundedAndStreamsFailAtTheirFirstMissingRow) {
  struct TCase {
    const char* Name;
    TPictureFormat Format;
    std::string Bytes;
    bool RefusedAtOpen;  // by the limits; otherwise at the row after the first
  };
  const TCase cases[] = {
      {"interlaced PNG", TPictureFormat::Png, Declared(16384, 16384, true), true},
      {"PNG", TPictureFormat::Png, Declared(1, 1u << 27, false), false},
      {"plain PGM", TPictureFormat::Netpbm, "P2 1 3 65535\n1 65535\n", false},
      {"raw PGM of a row beyond the limits", TPictureFormat::Netpbm, "P5 2147483647 1 65535\n",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.RefusedAtOpen) {
      EXPECT_THROW(OpenPictureSamples(c.Format, nullptr, Buffer(c.Bytes)), EOutOfMemory);
      continue;
    }
    const auto samples = OpenPictureSamples(c.Format, nullptr, Buffer(c.Bytes));
    ASSERT_EQ(samples->Width(), 1);
    std::vector<TSample16> rows(3);
    int done = -1;
    std::vector<TSample16> first(1);
    samples->NextRows(first, done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(first[0].Red, 1);
    EXPECT_THROW(samples->NextRows(rows, done), Exception);
    EXPECT_EQ(done, c.Format == TPictureFormat::Png ? 0 : 1);
    if (c.Format != TPictureFormat::Png) {
      EXPECT_EQ(rows[0].Red, 65535);
    }
  }
  // A number that ends the file while rows follow may be cut short ("6553" of "65535"): its row
  // fails too, rather than pass on a value the file does not hold.
  const auto cut = OpenPictureSamples(TPictureFormat::Netpbm, nullptr, Buffer("P2 1 3 65535\n1 6553"));
  std::vector<TSample16> rows(3);
  int done = -1;
  EXPECT_THROW(cut->NextRows(rows, done), EReadError);
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace karvelin
