// What a terminating signal does to the files being written, at the points where it used to do
// harm: in the middle of a write in place, and while several workers create and rename their
// hidden temporaries. Each case runs in a child process (the signal ends it), reached through the
// file layer's test seams, so that the signal comes at a known point.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "file_seams.h"
#include "locale_text.h"
#include "matrix_tool.h"
#include "output.h"
#include "support/bmp_builder.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

struct TChild {
  bool Signalled = false;
  int Signal = 0;
  int Status = -1;
  std::string Err;
};

// Runs `body` in a child whose standard error goes to `err`, after the tools' own set-up.
template <typename TBody>
TChild RunChild(const fs::path& err, TBody body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(fd, 2);
    // Names in messages are the folder's.
    if (::chdir(err.parent_path().c_str()) != 0) ::_exit(3);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    ::setenv("LC_ALL", "C", 1);  // English messages and system reasons
    InitLocale();
    InstallTemporaryFileCleanup();
    try {
      body();
    } catch (const std::exception& e) {
      const std::string line = std::string(e.what()) + "\n";
      (void)!::write(2, line.data(), line.size());
      ::_exit(1);
    }
    ::_exit(0);
  }
  TChild child;
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  child.Signalled = WIFSIGNALED(status);
  child.Signal = child.Signalled ? WTERMSIG(status) : 0;
  child.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.Err = ReadFile(err);
  return child;
}

class FileLayerSignalsTest : public TToolFolder {};

// --- A write in place ---------------------------------------------------------------------------

// Where the signals come: before the write in place begins, once after its first piece, or twice
// there (the user insists).
enum class TWhen { Before, Once, Twice };
int pendingSignal = 0;
TWhen when = TWhen::Once;

void SignalDuringTheWrite(std::int64_t) {
  if (pendingSignal == 0) return;
  const int signal = pendingSignal;
  pendingSignal = 0;
  std::raise(signal);
  if (when == TWhen::Twice) std::raise(signal);
}

// A target with a second hard link is written in place, in pieces of 1 MiB.
TEST_F(FileLayerSignalsTest, ASignalDuringAWriteInPlaceLeavesTheOldOrTheNewFile) {
  const std::string old(3u << 20, 'o');
  const std::string fresh((5u << 20) + 17, 'n');
  struct TCase {
    int Signal;
    TWhen When;
    const char* Result;  // "old", "new" or "damaged"
    const char* Said;    // on standard error, "" for nothing
  };
  const TCase cases[] = {
      {SIGINT, TWhen::Before, "old", ""},
      {SIGTERM, TWhen::Before, "old", ""},
      {SIGINT, TWhen::Once, "new", "was written completely before stopping"},
      {SIGTERM, TWhen::Once, "new", "was written completely before stopping"},
      {SIGHUP, TWhen::Once, "new", "was written completely before stopping"},
      {SIGINT, TWhen::Twice, "damaged", "writing stopped, the old file has been overwritten"},
      {SIGHUP, TWhen::Twice, "damaged", "writing stopped, the old file has been overwritten"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.Signal << ", case " << int(c.When));
    const fs::path target = dir_ / "out.txt";
    fs::remove(target);
    fs::remove(dir_ / "link.txt");
    WriteFile(target, old);
    fs::create_hard_link(target, dir_ / "link.txt");
    const TChild child = RunChild(dir_ / "err.txt", [&] {
      TOutputTarget output("out.txt", 1);
      ASSERT_EQ(output.Mode(), TOutputTarget::TMode::InPlace);
      TFdWriter writer(output.Fd(), output.DisplayName());
      writer.Write(fresh);
      writer.Flush();
      when = c.When;
      if (c.When == TWhen::Before) std::raise(c.Signal);
      pendingSignal = c.Signal;
      FileSeams().InPlaceProgress = SignalDuringTheWrite;
      output.Commit();
    });
    EXPECT_TRUE(child.Signalled);
    EXPECT_EQ(child.Signal, c.Signal) << child.Err;
    const std::string now = ReadFile(target);
    const std::string result = now == old ? "old" : now == fresh ? "new" : "damaged";
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(ReadFile(dir_ / "link.txt"), now) << "the link is kept";
    if (*c.Said == '\0') {
      EXPECT_EQ(child.Err, "");
    } else {
      EXPECT_NE(child.Err.find(c.Said), std::string::npos) << child.Err;
      EXPECT_NE(child.Err.find("file out.txt is being finished first"), std::string::npos)
          << child.Err;
    }
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"err.txt", "link.txt", "out.txt"}));
  }
}

// --- A file system without fallocate -----------------------------------------------------------

int CannotReserve(int, std::int64_t) {
  return EOPNOTSUPP;  // what NFSv3 and FUSE answer fallocate
}
int DiskFull(int, std::int64_t) {
  return ENOSPC;
}

TEST_F(FileLayerSignalsTest, AWriteInPlaceWithoutFallocateGoesThrough) {
  const std::string old(1u << 20, 'o');
  const std::string fresh(3u << 20, 'n');
  struct TCase {
    int (*Reserve)(int, std::int64_t);
    rlim_t SizeLimit;  // set before the write in place; 0 for none
    const char* Result;
    const char* Said;
  };
  const TCase cases[] = {
      {CannotReserve, 0, "new", ""},
      {DiskFull, 0, "old", "error writing to out.txt: No space left on device\n"},
      // A failure part way, where nothing could be reserved, damages the old file, and says so.
      {CannotReserve, 2u << 20, "damaged",
       "error writing to out.txt: File too large (the old file has been overwritten in part and "
       "is damaged)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Result);
    const fs::path target = dir_ / "out.txt";
    fs::remove(target);
    fs::remove(dir_ / "link.txt");
    WriteFile(target, old);
    fs::create_hard_link(target, dir_ / "link.txt");
    const TChild child = RunChild(dir_ / "err.txt", [&] {
      FileSeams().Reserve = c.Reserve;
      TOutputTarget output("out.txt", 1);
      TFdWriter writer(output.Fd(), output.DisplayName());
      writer.Write(fresh);
      writer.Flush();
      if (c.SizeLimit != 0) {
        const rlimit limit = {c.SizeLimit, c.SizeLimit};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      }
      output.Commit();
    });
    EXPECT_FALSE(child.Signalled);
    EXPECT_EQ(child.Status, *c.Said == '\0' ? 0 : 1);
    EXPECT_EQ(child.Err, c.Said);
    const std::string now = ReadFile(target);
    EXPECT_EQ(now == old ? "old" : now == fresh ? "new" : "damaged", std::string(c.Result));
  }
}

// --- Many pictures side by side -----------------------------------------------------------------

// Holds the worker that creates the chosen temporary inside it, and tells the parent.
int holdAt = 0;
int tellFd = -1;
std::atomic<int> created{0};

void HoldInsideTheTemporary(const char*) {
  if (created.fetch_add(1) + 1 != holdAt) return;
  (void)!::write(tellFd, "x", 1);
  for (;;) ::pause();
}

TEST_F(FileLayerSignalsTest, ASignalDuringManyPicturesLeavesEveryOutputOldOrNewAndNoTemporary) {
  constexpr int kPictures = 60;
  std::vector<std::string> pictures;
  for (int i = 0; i < kPictures; ++i) {
    TBmpLayout layout;
    layout.Width = 40 + i;
    layout.Height = 30;
    layout.Pixels.assign(static_cast<std::size_t>(layout.Width * layout.Height),
                         static_cast<std::uint32_t>(i * 40503));
    const std::string name = "p" + std::to_string(i) + ".bmp";
    WriteFile(dir_ / name, AsString(BuildBmp(layout)));
    pictures.push_back(name);
  }
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "ref");
  auto args = [&](const std::string& jobs, const std::string& folder) {
    std::vector<std::string> all = {"-j", jobs, "--output-dir=" + (dir_ / folder).string()};
    for (const std::string& picture : pictures) all.push_back((dir_ / picture).string());
    return all;
  };
  ASSERT_EQ(
      RunChild(dir_ / "err.txt", [&] { ::_exit(RunMatrixTool(args("4", "ref"), 0, 1, 2)); }).Status,
      0);
  for (const char* jobs : {"3", "8"}) {
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(testing::Message() << "-j " << jobs << ", signal " << signal);
      for (const auto& entry : fs::directory_iterator(dir_ / "ref")) {
        WriteFile(dir_ / "out" / entry.path().filename(), "old");
      }
      int pipe[2];
      ASSERT_EQ(::pipe(pipe), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(pipe[0]);
        const int fd = ::open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 2);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        InstallTemporaryFileCleanup();
        FileSeams().NamedTemporaries = true;
        FileSeams().TemporaryCreated = HoldInsideTheTemporary;
        holdAt = 20;
        tellFd = pipe[1];
        ::_exit(RunMatrixTool(args(jobs, "out"), 0, 1, 2));
      }
      ::close(pipe[1]);
      char byte = 0;
      ASSERT_EQ(::read(pipe[0], &byte, 1), 1) << "the worker was never held";
      ::close(pipe[0]);
      ::kill(pid, signal);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
      EXPECT_EQ(ReadFile(dir_ / "err.txt"), "");
      int fresh = 0;
      for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
        const std::string name = entry.path().filename().string();
        ASSERT_FALSE(name.starts_with(".karvelin-")) << "a temporary is left: " << name;
        const std::string now = ReadFile(entry.path());
        if (now != "old") {
          EXPECT_EQ(now, ReadFile(dir_ / "ref" / name)) << name;
          ++fresh;
        }
      }
      EXPECT_LT(fresh, kPictures) << "the signal came after the run";
    }
  }
}

}  // namespace
}  // namespace karvelin
