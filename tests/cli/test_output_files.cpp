// How karvelin-matrix writes its output: it never loses or damages a file, whatever the target
// is (a read-only file, a descriptor, the input itself, a link, a long name, a mounted file),
// and whatever ends the run (a failure, a signal, a closed pipe).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "matrix_tool.h"
#include "support/bmp_builder.h"
#include "tool_runner.h"

namespace karvelin {
namespace {

using namespace karvelin::test;

// The matrix the tool is expected to write for the fixture's pic.bmp. It holds the six pixel
// values of SetUp in the same order, three per row, each value followed by a tab and each row
// ended by CR LF: 15 + 27 = 42 bytes in all.
constexpr const char* kMatrix = "0\t1\t16711680\t\r\n1193046\t8421504\t16777215\t\r\n";

// Each test gets a fresh folder from TToolFolder holding pic.bmp, a 3×2 bitmap. The helpers below
// run the tool in that folder.
class OutputFilesTest : public TToolFolder {
 protected:
  void SetUp() override {
    TToolFolder::SetUp();
    TBmpLayout layout;
    layout.Width = 3;
    layout.Height = 2;
    layout.Pixels = {0, 1, 16711680, 1193046, 8421504, 16777215};
    WriteFile(dir_ / "pic.bmp", AsString(BuildBmp(layout)));
  }

  // A file of the user the tool runs as: nobody when the tests run as root.
  void MakeUsersFile(const fs::path& path, std::string_view bytes, mode_t mode) {
    // The mode is set after writing. As root the file then goes to nobody, so a run with AsUser()
    // meets it as its owner. ASSERT_EQ returns from this helper only, not from the test.
    WriteFile(path, bytes);
    ::chmod(path.c_str(), mode);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
  }
  TRunOptions AsUser() const {
    TRunOptions options;
    // Only root can drop to nobody. Other users run the tool as themselves, so then this asks for
    // nothing.
    options.AsNobody = ::geteuid() == 0;
    return options;
  }

  TRun Convert(const std::vector<std::string>& args, TRunOptions options = {}) {
    // The form comes first, so each test's own options and inputs follow it.
    std::vector<std::string> all{"--form", "winrgb"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(dir_, all, options);
  }
};

// A raster whose row `failRow` cannot be read, so the failure comes after earlier rows have
// already reached the temporary file (each row is larger than the write buffer).
class TFailingRaster : public TPictureRaster {
 public:
  // A failRow_ outside 0..2, such as -1, never throws, so the raster reads as sound.
  explicit TFailingRaster(int failRow) : failRow_(failRow) {}
  int Width() const override { return 300000; }
  int Height() const override { return 3; }
  TColor GetPixel(int, int y) const override {
    // With failRow_ 1, row 0 (300000 pixels) has been converted and sent on before this throw ends
    // the write.
    if (y == failRow_) throw EInvalidOperation(kMsgNotABitmap);
    return 16777215;
  }
  void SetPixel(int, int, TColor) override {}

 private:
  int failRow_;
};

TEST_F(OutputFilesTest, FailureMidWayKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string old = "old contents\r\n";
  WriteFile(dir_ / "out.txt", old);
  TFailingRaster raster(1);
  TConvertOptions options;
  options.Form = pfHtmlHex;
  TProgressDisplay progress(2, "x", false);
  // WriteMatrixFile runs in this process, so the exception itself reaches the test instead of an
  // exit status.
  EXPECT_THROW(WriteMatrixFile(raster, options, (dir_ / "out.txt").string(), progress),
               EInvalidOperation);
  // The old file stays byte for byte, and the listing shows no temporary beside it.
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), old);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.txt", "pic.bmp"}));

  // The same raster without the fault writes all three rows of 2.4 MB each.
  TFailingRaster sound(-1);
  WriteMatrixFile(sound, options, (dir_ / "new.txt").string(), progress);
  // 3 rows × (300000 × 8 + 2) = 3 × 2400002 = 7200006 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "new.txt"), 3u * (300000u * 8u + 2u));
}

TEST_F(OutputFilesTest, FileOutputReplacesALongerFileCompletely) {
  // 5000 bytes, far more than the 42 of kMatrix, so any tail left over from the old file would
  // show.
  WriteFile(dir_ / "out.txt", std::string(5000, 'x'));
  const TRun run = Convert({"-o", "out.txt", "pic.bmp"});
  EXPECT_EQ(run.Status, 0);
  // With -o, nothing reaches standard output.
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), kMatrix);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.txt", "pic.bmp"}));
}

TEST_F(OutputFilesTest, AFileTheUserMayNotWriteIsRefused) {
  // Skips only when root cannot hand the run to nobody. Non-root runs go ahead as themselves.
  KARVELIN_REQUIRE_NOBODYS_TOOL();
  // Mode 0444 lets even the owner only read, so the tool must refuse, although the folder itself
  // is writable.
  MakeUsersFile(dir_ / "out.txt", "read-only\n", 0444);
  const TRun run = Convert({"-o", "out.txt", "pic.bmp"}, AsUser());
  // Status 1 is a failed conversion, and the file and listing stay unchanged.
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "pic.bmp: cannot replace file out.txt: Permission denied\n");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "read-only\n");
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"out.txt", "pic.bmp"}));
}

TEST_F(OutputFilesTest, DescriptorNamesAreWrittenThroughTheDescriptor) {
  // Resolved inside the tool's process, where /dev/stdout is its own standard output.
  fs::create_symlink("/dev/stdout", dir_ / "to-stdout");
  for (const char* target : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "-", "to-stdout"}) {
    SCOPED_TRACE(target);
    // Rewritten each round, so every target starts from the same log. WriteFile truncates, which
    // keeps the inode.
    WriteFile(dir_ / "log.txt", "earlier lines\n");
    struct stat before {};
    ::stat((dir_ / "log.txt").c_str(), &before);
    TRunOptions options;
    options.StdoutPath = (dir_ / "log.txt").string();
    options.AppendStdout = true;  // >> log.txt
    const TRun run = Convert({"-o", target, "pic.bmp"}, options);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFile(dir_ / "log.txt"), std::string("earlier lines\n") + kMatrix);
    struct stat after {};
    ::stat((dir_ / "log.txt").c_str(), &after);
    // An unchanged inode shows that the matrix went through the open descriptor, appended after
    // the earlier lines, rather than into a new file put in place of log.txt.
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"log.txt", "pic.bmp", "to-stdout"}));
}

TEST_F(OutputFilesTest, AnOutputThatIsAnInputIsAUsageError) {
  const std::string picture = ReadFile(dir_ / "pic.bmp");
  // The input is reached by four other names: a hard link, a symbolic link, a ./ path and
  // out/pic.txt, which points back to ../pic.bmp.
  fs::create_hard_link(dir_ / "pic.bmp", dir_ / "hard.txt");
  fs::create_symlink("pic.bmp", dir_ / "soft.txt");
  fs::create_directory(dir_ / "out");
  // For pic.bmp, --output-dir out names the output out/pic.txt, as the expected message shows.
  // This link makes that name the input.
  fs::create_symlink("../pic.bmp", dir_ / "out" / "pic.txt");
  const struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"-o", "pic.bmp", "pic.bmp"}, "pic.bmp"},
      {{"-o", "./pic.bmp", "pic.bmp"}, "./pic.bmp"},
      {{"-o", "hard.txt", "pic.bmp"}, "hard.txt"},
      {{"-o", "soft.txt", "pic.bmp"}, "soft.txt"},
      {{"--output-dir", "out", "pic.bmp"}, "out/pic.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRun run = Convert(c.args);
    // Status 2 is a usage error, and the picture stays untouched.
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "karvelin-matrix: the output \"" + c.output +
                           "\" is the input picture \"pic.bmp\"\n"
                           "Try 'karvelin-matrix --help' for more information.\n");
    EXPECT_EQ(ReadFile(dir_ / "pic.bmp"), picture);
  }
  // The link was not replaced by a file.
  EXPECT_TRUE(fs::is_symlink(dir_ / "soft.txt"));
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"hard.txt", "out", "pic.bmp", "soft.txt"}));
}

// Waits until the tool has a file in `dir` open for writing: the conversion is under way.
bool WaitUntilWriting(pid_t pid, const fs::path& dir) {
  // Canonical, because /proc/<pid>/fd links show resolved paths. A temporary folder reached
  // through a symbolic link would otherwise never match.
  const std::string prefix = fs::canonical(dir).string() + "/";
  // At most 2000 rounds of 5 ms, some ten seconds, before giving up.
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    // The error_code overloads keep a descriptor that closes, or a process that ends, during the
    // scan from throwing.
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      // The input picture is open too. Any other file of the folder counts as the output or its
      // temporary.
      if (!error && target.starts_with(prefix) && !target.ends_with(".bmp")) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(OutputFilesTest, ASignalDuringTheWriteLeavesNothingBehind) {
  // 32 million pixels as fractions: seconds of work, and some 500 MB of matrix.
  TBmpLayout layout;
  layout.Width = 8192;
  layout.Height = 4096;
  // One bit per pixel gives 8192 × 4096 / 8 = 4194304 bytes of pixel data, far less than the
  // matrix it yields.
  layout.BitsPerPixel = 1;
  layout.Palette = {0x000000, 0x123456};
  WriteFile(dir_ / "big.bmp", AsString(BuildBmp(layout)));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteFile(dir_ / "out.txt", "old\n");
    TToolProcess tool(dir_, {"--fraction", "-o", "out.txt", "big.bmp"});
    const bool writing = WaitUntilWriting(tool.Pid(), dir_);
    // A little more time, so the signal lands while the output is being written rather than as it
    // opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(tool.Pid(), signal);
    const TRun run = tool.Wait();
    // Checked only after Wait, so a failure still reaps the child.
    ASSERT_TRUE(writing);
    // The tool must end by the signal itself, not with an exit status.
    EXPECT_EQ(run.Signal, signal) << "the conversion ended before the signal";
    EXPECT_EQ(ReadFile(dir_ / "out.txt"), "old\n");
    // No temporary may be left in the folder.
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"big.bmp", "out.txt", "pic.bmp"}));
  }
}

TEST_F(OutputFilesTest, NamesUpToTheSystemsLimitAreReplaced) {
  // The existing name is 255 bytes long. Both names must be written, and no other entry may
  // remain.
  const std::string existing = std::string(251, 'e') + ".txt";  // 255 bytes
  const std::string fresh = std::string(234, 'n') + ".txt";     // 238 bytes
  WriteFile(dir_ / existing, "old\n");
  for (const std::string& name : {existing, fresh}) {
    const TRun run = Convert({"-o", name, "pic.bmp"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadFile(dir_ / name), kMatrix);
  }
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{existing, fresh, "pic.bmp"}));
}

TEST_F(OutputFilesTest, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  KARVELIN_REQUIRE_NOBODYS_TOOL();
  // The folder turns read-only only after the file is made, so the tool can write the file but
  // create nothing beside it.
  fs::create_directory(dir_ / "ro");
  // 300 bytes, longer than the 42-byte matrix, so the in-place write must also cut the tail.
  MakeUsersFile(dir_ / "ro" / "out.txt", std::string(300, 'x'), 0644);
  ::chmod((dir_ / "ro").c_str(), 0555);
  const TRun run = Convert({"-o", "ro/out.txt", "pic.bmp"}, AsUser());
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err,
            "pic.bmp: file ro/out.txt is overwritten in place (folder without write permission)\n");
  EXPECT_EQ(ReadFile(dir_ / "ro" / "out.txt"), kMatrix);
  // No temporary was made, and the file was not removed.
  EXPECT_EQ(Listing(dir_ / "ro"), (std::set<std::string>{"out.txt"}));

  // -q keeps the note back.
  const TRun quiet = Convert({"-q", "-o", "ro/out.txt", "--gray", "pic.bmp"}, AsUser());
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Err, "");
}

TEST_F(OutputFilesTest, OwnerPermissionsAndHardLinksAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another owner";
  WriteFile(dir_ / "owned.txt", "old\n");
  ::chmod((dir_ / "owned.txt").c_str(), 0640);
  ASSERT_EQ(::chown((dir_ / "owned.txt").c_str(), kNobody, kNobody), 0);
  WriteFile(dir_ / "linked.txt", "old\n");
  fs::create_hard_link(dir_ / "linked.txt", dir_ / "alias.txt");
  for (const char* name : {"owned.txt", "linked.txt"}) {
    // -q keeps any in-place note off standard error, so Err must be empty for both files.
    const TRun run = Convert({"-q", "-o", name, "pic.bmp"});
    EXPECT_EQ(run.Status, 0) << name;
    EXPECT_EQ(run.Err, "") << name;
    EXPECT_EQ(ReadFile(dir_ / name), kMatrix) << name;
  }
  struct stat owned {};
  ::stat((dir_ / "owned.txt").c_str(), &owned);
  EXPECT_EQ(owned.st_uid, kNobody);
  EXPECT_EQ(owned.st_gid, kNobody);
  // Mode, owner and group stay as set above, even though root wrote the file.
  EXPECT_EQ(owned.st_mode & 07777, 0640u);
  // Two links still name one inode, and the alias shows the new matrix, so the file was written
  // where it is, not replaced.
  EXPECT_EQ(fs::hard_link_count(dir_ / "linked.txt"), 2u);
  EXPECT_EQ(ReadFile(dir_ / "alias.txt"), kMatrix);
}

TEST_F(OutputFilesTest, AMountedFileIsWrittenInPlace) {
  WriteFile(dir_ / "source.txt", "old\n");
  WriteFile(dir_ / "mounted.txt", "");
  TRunOptions options;
  const std::string source = (dir_ / "source.txt").string();
  const std::string mounted = (dir_ / "mounted.txt").string();
  // Runs in the child only. It makes a mount namespace of its own and makes its mounts private so
  // nothing reaches the test process. Then it binds source.txt over mounted.txt.
  options.BeforeExec = [&] {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
  };
  const TRun run = Convert({"-o", "mounted.txt", "pic.bmp"}, options);
  // TToolProcess exits with 125 when BeforeExec returns false.
  if (run.Status == 125) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "pic.bmp: file mounted.txt is overwritten in place (mounted file)\n");
  // Writes through the mounted name land in the bound file.
  EXPECT_EQ(ReadFile(dir_ / "source.txt"), kMatrix);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"mounted.txt", "pic.bmp", "source.txt"}));
}

// A picture whose Win RGB matrix is about 590 KB: with more than one job its rows go out in
// bands, written by the workers.
void WriteLargerPicture(const fs::path& path) {
  TBmpLayout layout;
  layout.Width = 256;
  layout.Height = 256;
  // 65536 distinct values, counting down from 16777215.
  for (int i = 0; i < layout.Width * layout.Height; ++i) layout.Pixels.push_back(16777215 - i);
  WriteFile(path, AsString(BuildBmp(layout)));
}

TEST_F(OutputFilesTest, AFullDiskLeavesAFileWrittenInPlaceAsItWas) {
  // A small file system of our own, in a mount namespace of this test process.
  const fs::path full = dir_ / "full";
  fs::create_directory(full);
  // Unlike the test above, this test process enters the namespace itself, because it must fill the
  // file system before the tool runs. The tmpfs holds 64 KB.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  WriteLargerPicture(dir_ / "big.bmp");
  // Two hard links: the file is written in place.
  const std::string old(300, 'x');
  WriteFile(full / "out.txt", old);
  // A second link keeps the tool from replacing the file, so it must write over it in place.
  fs::create_hard_link(full / "out.txt", full / "alias.txt");
  // Every page but the old file's taken.
  {
    const int fd = ::open((full / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string page(4096, 'f');
    // Writes pages until a write fails, leaving no room for more. The old file's 300 bytes already
    // have their page.
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    ::close(fd);
  }
  // With one job and with three, the failure must end the same way, also when workers write the
  // bands.
  for (const char* jobs : {"-j1", "-j3"}) {
    SCOPED_TRACE(jobs);
    const TRun run = Convert({jobs, "-o", "full/out.txt", "big.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "big.bmp: error writing to full/out.txt: No space left on device\n");
    // The old contents stay as they were, although the file is written in place.
    EXPECT_EQ(ReadFile(full / "out.txt"), old);
    EXPECT_EQ(Listing(full), (std::set<std::string>{"alias.txt", "filler", "out.txt"}));
  }
  ::umount2(full.c_str(), MNT_DETACH);
}

TEST_F(OutputFilesTest, AFileSizeLimitIsAnErrorThatKeepsTheOldFile) {
  WriteLargerPicture(dir_ / "big.bmp");
  WriteFile(dir_ / "old.txt", "old\n");
  TRunOptions options;
  options.BeforeExec = [] {
    // 8192 bytes, far below the matrix of big.bmp, so both an existing and a new output pass the
    // limit part way through.
    const rlimit limit{8192, 8192};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  for (const char* jobs : {"-j1", "-j3"}) {
    // new.txt does not exist beforehand. A failed run must leave neither it nor a temporary.
    for (const char* name : {"old.txt", "new.txt"}) {
      const TRun run = Convert({jobs, "-o", name, "big.bmp"}, options);
      EXPECT_EQ(run.Status, 1) << name << " " << jobs;
      EXPECT_EQ(run.Err, "big.bmp: error writing to " + std::string(name) + ": File too large\n");
    }
  }
  // In German, as every message of the tool.
  if (!LocaleDir().empty()) {
    // Only the translated prefix is compared. The system's error text after it is left open.
    options.Locale = "de_DE.UTF-8";
    const TRun german = Convert({"-o", "old.txt", "big.bmp"}, options);
    EXPECT_EQ(german.Status, 1);
    EXPECT_TRUE(german.Err.starts_with("big.bmp: Fehler beim Schreiben in old.txt: "))
        << german.Err;
  }
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), "old\n");
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"big.bmp", "old.txt", "pic.bmp"}));
}

TEST_F(OutputFilesTest, SymbolicLinksAreFollowedAndALoopIsRefused) {
  WriteFile(dir_ / "real.txt", "old\n");
  // Three kinds of link: one to an existing file, a dangling one whose target is to be made, and
  // below, two links naming each other.
  fs::create_symlink("real.txt", dir_ / "current.txt");
  fs::create_symlink("made.txt", dir_ / "dangling.txt");
  fs::create_symlink("loop-b.txt", dir_ / "loop-a.txt");
  fs::create_symlink("loop-a.txt", dir_ / "loop-b.txt");
  for (const char* link : {"current.txt", "dangling.txt"}) {
    const TRun run = Convert({"-o", link, "pic.bmp"});
    EXPECT_EQ(run.Status, 0) << link;
    EXPECT_EQ(run.Err, "") << link;
  }
  EXPECT_EQ(ReadFile(dir_ / "real.txt"), kMatrix);
  EXPECT_EQ(ReadFile(dir_ / "made.txt"), kMatrix);
  // The loop is refused with the system's error on creating the file.
  const TRun loop = Convert({"-o", "loop-a.txt", "pic.bmp"});
  EXPECT_EQ(loop.Status, 1);
  EXPECT_EQ(loop.Err,
            "pic.bmp: cannot create file loop-a.txt: Too many levels of symbolic links\n");
  for (const char* link : {"current.txt", "dangling.txt", "loop-a.txt", "loop-b.txt"}) {
    // Every link is still a link, so the output went to the targets.
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  }
  EXPECT_EQ(Listing(dir_),
            (std::set<std::string>{"current.txt", "dangling.txt", "loop-a.txt", "loop-b.txt",
                                   "made.txt", "pic.bmp", "real.txt"}));
}

// Also when the rows go out in bands from several workers.
TEST_F(OutputFilesTest, AClosedPipeEndsTheToolQuietlyBySigpipe) {
  WriteLargerPicture(dir_ / "big.bmp");
  // Three inputs converted by one job, and big.bmp as fractions from three workers.
  const std::vector<std::string> runs[] = {{"pic.bmp", "pic.bmp", "pic.bmp"},
                                           {"-j3", "--fraction", "big.bmp"}};
  for (const std::vector<std::string>& args : runs) {
    // An ignored SIGPIPE is set in the child before exec. The tool must end by SIGPIPE in both
    // cases.
    for (const bool ignored : {false, true}) {
      SCOPED_TRACE(testing::Message() << args.front() << ", SIGPIPE "
                                      << (ignored ? "ignored by the caller" : "by default"));
      int ends[2];
      // The read end is closed before the fork, so no process ever holds it and every write to the
      // pipe fails.
      ASSERT_EQ(::pipe(ends), 0);
      ::close(ends[0]);  // nobody will ever read
      TRunOptions options;
      options.StdoutFd = ends[1];
      options.IgnoreSigpipe = ignored;
      TToolProcess tool(dir_, args, options);
      ::close(ends[1]);
      // The parent's write end is closed above, so only the child holds the pipe.
      const TRun run = tool.Wait();
      EXPECT_EQ(run.Signal, SIGPIPE);
      // The run ends without any message.
      EXPECT_EQ(run.Err, "");
    }
  }
}

}  // namespace
}  // namespace karvelin
