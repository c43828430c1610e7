// karvelin-matrix converting several pictures at once: whatever --jobs says, the files, the
// messages and the exit status are those of one thread, and nothing is left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_builder.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

// A picture of `width` x `height` whose colours depend on `seed`.
std::string Picture(int width, int height, std::uint32_t seed) {
  TBmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  for (int i = 0; i < width * height; ++i) {
    layout.Pixels.push_back((seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u) &
                            0xFFFFFF);
  }
  return AsString(BuildBmp(layout));
}

// Every file of a folder with its contents.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : Listing(folder)) contents[name] = ReadFile(folder / name);
  return contents;
}

class MatrixToolJobsTest : public TToolFolder {
 protected:
  void SetUp() override {
    TToolFolder::SetUp();
    // Small pictures around the ones that fail: one that is no picture, one that is missing,
    // and one whose matrix is larger than a file size limit of 8 KiB (about 36 KiB in Win RGB).
    for (int i = 0; i < 6; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bmp";
      WriteFile(dir_ / name, Picture(3 + i, 2 + i % 3, static_cast<std::uint32_t>(i)));
      pictures_.push_back(name);
    }
    WriteFile(dir_ / "broken.bmp", "BM this is no picture");
    WriteFile(dir_ / "large.bmp", Picture(64, 64, 99));
    pictures_.insert(pictures_.begin() + 2, "broken.bmp");
    pictures_.insert(pictures_.begin() + 4, "missing.bmp");
    pictures_.insert(pictures_.begin() + 6, "large.bmp");
  }

  struct TOutcome {
    TRun Run;
    std::map<std::string, std::string> Files;
  };

  // Converts every picture into out/, which holds an old matrix of the large picture.
  TOutcome Convert(unsigned jobs, const std::vector<std::string>& extra,
                   const TRunOptions& options) {
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    WriteFile(out / "large.txt", "old\n");
    WriteFile(out / "large.red.txt", "old red\n");
    std::vector<std::string> args{"-j", std::to_string(jobs), "--output-dir", "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), pictures_.begin(), pictures_.end());
    TOutcome outcome;
    outcome.Run = RunTool(dir_, args, options);
    outcome.Files = Contents(out);
    return outcome;
  }

  std::vector<std::string> pictures_;
};

TEST_F(MatrixToolJobsTest, SeveralJobsWriteWhatOneWrites) {
  const struct {
    std::vector<std::string> Args;
    bool German = false;
    bool SizeLimit = false;  // the large picture fails part way through its matrix
  } cases[] = {
      {{}},
      {{"--fraction"}, true},
      {{"--form", "winrgb"}, false, true},
      {{"--form", "winrgb"}, true, true},
      {{"--channels", "--fraction"}, false, true},
      {{"-q", "--gray", "--form", "hex"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args) + (c.German ? " German" : "") +
                 (c.SizeLimit ? " size limit" : ""));
    if (c.German && LocaleDir().empty()) continue;
    TRunOptions options;
    if (c.German) options.Locale = "de_DE.UTF-8";
    if (c.SizeLimit) {
      options.BeforeExec = [] {
        const rlimit limit{8192, 8192};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      };
    }
    const TOutcome one = Convert(1, c.Args, options);
    EXPECT_EQ(one.Run.Status, 1);
    EXPECT_NE(one.Run.Err.find("broken.bmp: "), std::string::npos) << one.Run.Err;
    // The old matrix of the large picture is kept when its new one fails.
    if (c.SizeLimit) {
      EXPECT_EQ(one.Files.at(c.Args[0] == "--channels" ? "large.red.txt" : "large.txt"),
                c.Args[0] == "--channels" ? "old red\n" : "old\n");
    }
    for (const unsigned jobs : {3u, 16u}) {
      SCOPED_TRACE(jobs);
      const TOutcome many = Convert(jobs, c.Args, options);
      EXPECT_EQ(many.Run.Status, one.Run.Status);
      EXPECT_EQ(many.Run.Err, one.Run.Err);
      EXPECT_EQ(many.Run.Out, "");
      // The same files with the same bytes: no temporary file is left either.
      EXPECT_EQ(many.Files, one.Files);
    }
  }
}

TEST_F(MatrixToolJobsTest, AllPicturesConvertedIsSuccess) {
  pictures_ = {"p0.bmp", "p1.bmp", "p2.bmp", "large.bmp", "p3.bmp"};
  const TOutcome one = Convert(1, {"--fraction"}, {});
  const TOutcome many = Convert(4, {"--fraction"}, {});
  EXPECT_EQ(one.Run.Status, 0);
  EXPECT_EQ(one.Run.Err, "");
  EXPECT_EQ(many.Run.Status, 0);
  EXPECT_EQ(many.Run.Err, "");
  EXPECT_EQ(many.Files, one.Files);
  EXPECT_EQ(many.Files.size(), 6u);  // and the old red matrix
}

TEST_F(MatrixToolJobsTest, ASignalLeavesTheOldFilesAndNoTemporary) {
  // Fractions of four pictures of two million pixels: long enough to be stopped part way.
  TBmpLayout layout;
  layout.Width = 2048;
  layout.Height = 1024;
  layout.BitsPerPixel = 1;
  layout.Palette = {0x000000, 0x123456};
  const std::string big = AsString(BuildBmp(layout));
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  std::vector<std::string> args{"-j", "3", "--fraction", "--output-dir", "out"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "big" + std::to_string(i);
    WriteFile(dir_ / (name + ".bmp"), big);
    WriteFile(out / (name + ".txt"), "old\n");
    args.push_back(name + ".bmp");
  }
  TToolProcess tool(dir_, args);
  // Under way: a worker has a matrix open in out/.
  const std::string prefix = fs::canonical(out).string() + "/";
  bool writing = false;
  for (int i = 0; i < 2000 && !writing; ++i) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(tool.Pid()) + "/fd", error)) {
      if (fs::read_symlink(entry.path(), error).string().starts_with(prefix)) writing = true;
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(tool.Pid(), SIGINT);
  const TRun run = tool.Wait();
  ASSERT_TRUE(writing);
  EXPECT_EQ(run.Signal, SIGINT) << "the conversion ended before the signal";
  // Each file is old or complete, and nothing else is in the folder.
  const std::map<std::string, std::string> files = Contents(out);
  ASSERT_EQ(files.size(), 4u);
  for (const auto& [name, text] : files) {
    EXPECT_TRUE(text == "old\n" || (text.size() > 1'000'000 && text.ends_with("\r\n"))) << name;
  }
}

}  // namespace
}  // namespace karvelin
