// karvelin-matrix and memory: when memory runs out, every allocation of a whole run fails once in
// turn, and each time the tool answers with a message and exit status 1 or 2 instead of an
// uncaught std::bad_alloc; and however long a row is, the tool never asks for more than a few
// MB at once. The global operator new of this test program fails and measures on request.

// The replaced operator new and delete pair up malloc and free; GCC cannot see that once they
// are inlined into the standard library's allocators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "matrix_tool.h"
#include "support/bmp_builder.h"
#include "tool_runner.h"

namespace {

// The allocation, counted from 1, that fails; 0: none.
long failAt = 0;
long allocations = 0;
std::size_t largest = 0;  // the largest single allocation since the last reset

}  // namespace

void* operator new(std::size_t size) {
  if (failAt != 0 && ++allocations == failAt) throw std::bad_alloc();
  if (size > largest) largest = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace karvelin {
namespace {

using namespace karvelin::test;

class MatrixToolMemoryTest : public TToolFolder {};

TEST_F(MatrixToolMemoryTest, EveryFailedAllocationEndsInAMessageAndStatusOneOrTwo) {
  TBmpLayout layout;
  layout.Width = 2;
  layout.Pixels = {0, 16777215};
  WriteFile(dir_ / "pic.bmp", AsString(BuildBmp(layout)));
  const std::vector<std::string> args{"--form",
                                      "hex",
                                      "--separator",
                                      ";",
                                      "--range",
                                      "7",
                                      "--output-dir",
                                      dir_.string(),
                                      (dir_ / "pic.bmp").string(),
                                      "-q"};
  const int devNull = ::open("/dev/null", O_RDWR);
  const int err = ::open((dir_ / "err").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(devNull, 0);
  ASSERT_GE(err, 0);
  bool completed = false;
  for (long k = 1; k < 100000 && !completed; ++k) {
    ASSERT_EQ(::ftruncate(err, 0), 0);
    ::lseek(err, 0, SEEK_SET);
    allocations = 0;
    failAt = k;
    int status = -1;
    try {
      status = RunMatrixTool(args, devNull, devNull, err);
    } catch (...) {
      failAt = 0;
      FAIL() << "allocation " << k << " escaped";
    }
    const bool failed = allocations >= k;
    failAt = 0;
    if (!failed) {
      completed = true;
      EXPECT_EQ(status, 0);
      continue;
    }
    SCOPED_TRACE(k);
    EXPECT_TRUE(status == 1 || status == 2) << status;
    EXPECT_GT(::lseek(err, 0, SEEK_END), 0) << "no message";
  }
  EXPECT_TRUE(completed);
  ::close(devNull);
  ::close(err);
}

// One row of 2^24 pixels, alternately black and white.
class TWideRaster : public TPictureRaster {
 public:
  int Width() const override { return 1 << 24; }
  int Height() const override { return 1; }
  TColor GetPixel(int x, int) const override { return (x & 1) != 0 ? 16777215 : 0; }
  void SetPixel(int, int, TColor) override {}
};

// Counts what reaches the file and keeps its first and last bytes.
TEST(WideRows, AVeryWideRowIsWrittenInBoundedPieces) {
  TWideRaster raster;
  TConvertOptions options;
  options.Separator = "0123456789";
  const int devNull = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(devNull, 0);
  TFdWriter writer(devNull, "/dev/null");
  TProgressDisplay progress(2, "x", false);
  largest = 0;
  WriteMatrix(raster, options, writer, progress);
  ::close(devNull);
  // 2^23 times "0" and 2^23 times "255", each followed by the 10 characters, then CR LF:
  // 201 MB in one row.
  EXPECT_EQ(writer.BytesWritten(), (std::size_t{1} << 23) * (11 + 13) + 2);
  EXPECT_LE(largest, TFdWriter::kBufferSize);
}

}  // namespace
}  // namespace karvelin
