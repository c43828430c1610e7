#pragma once

// Runs the built karvelin-matrix in a child process for the command-line tests: in a folder,
// under a locale, with standard input and output from files, optionally as the user nobody or
// in a mount namespace of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
#include <iconv.h>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tool_launcher.h"

namespace karvelin::test {

namespace fs = std::filesystem;

inline constexpr uid_t kNobody = 65534;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string AsString(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A folder under the temporary folder, removed when the test program ends (children leave by
// exec or _exit, without destructors); empty when none could be made.
struct TProgramFolder {
  std::string Path;
  ~TProgramFolder() {
    std::error_code ignored;
    if (!Path.empty()) fs::remove_all(Path, ignored);
  }
};

inline std::string MakeTemporaryFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

// A folder of compiled locales (de_DE.UTF-8, de_DE.ISO-8859-1) for LOCPATH, made once per test
// program with localedef; empty when that is not possible here.
inline const std::string& LocaleDir() {
  static const TProgramFolder folder{[] {
    std::string pattern = MakeTemporaryFolder("karvelin-locales");
    if (pattern.empty()) return pattern;
    const std::string quiet = " >/dev/null 2>&1";
    for (const char* charset : {"UTF-8", "ISO-8859-1"}) {
      const std::string command =
          "localedef -i de_DE -f " + std::string(charset) + " " + pattern + "/de_DE." + charset;
      if (std::system((command + quiet).c_str()) != 0) {
        fs::remove_all(pattern);
        return std::string();
      }
    }
    ::chmod(pattern.c_str(), 0755);
    // glibc's newlocale does not free the search list that it builds from LOCPATH
    // (__argz_add_sep); that leak is the C library's, not the tool's, and only tests set LOCPATH.
    // Clang's symbolizer names the function by its alias argz_add_sep, which the pattern matches
    // as well.
    WriteFile(pattern + "/lsan.supp", "leak:argz_add_sep\n");
    return pattern;
  }()};
  return folder.Path;
}

#define KARVELIN_REQUIRE_GERMAN_LOCALE() \
  if (karvelin::test::LocaleDir().empty()) GTEST_SKIP() << "localedef cannot make de_DE here"

// Whether the C library converts ISO-8859-1: a cross build's library may come without its
// conversion modules (Debian's libc6-arm64-cross has no gconv folder).
inline bool Latin1Conversion() {
  const iconv_t cd = ::iconv_open("UTF-8", "ISO-8859-1");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

#define KARVELIN_REQUIRE_LATIN1_CONVERSION() \
  if (!karvelin::test::Latin1Conversion()) GTEST_SKIP() << "iconv has no ISO-8859-1 here"

// The tool where the user nobody can run it: a copy in a folder of the temporary folder, for the
// build folder may lie below one that nobody may enter (a checkout in a fresh `mktemp -d` folder,
// mode 0700). Made once per test program, tried once as nobody; Problem says why there is none.
struct TNobodysTool {
  std::string Path;
  std::string Problem;
};

inline const TNobodysTool& NobodysTool() {
  static const TProgramFolder folder{MakeTemporaryFolder("karvelin-tool")};
  static const TNobodysTool tool = [] {
    if (folder.Path.empty())
      return TNobodysTool{{}, "no folder can be made in the temporary folder"};
    const fs::path copy = fs::path(folder.Path) / fs::path(KARVELIN_MATRIX_EXE).filename();
    std::error_code error;
    fs::copy_file(KARVELIN_MATRIX_EXE, copy, error);
    if (error || ::chmod(folder.Path.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
      return TNobodysTool{{}, "the tool cannot be copied to " + folder.Path};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<const char*> argv{KARVELIN_MATRIX_LAUNCHER};
      argv.push_back(copy.c_str());
      argv.push_back("--version");
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::setgroups(0, nullptr) != 0 ||
          ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(126);
      }
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return TNobodysTool{{},
                          "the user nobody cannot run the tool's copy in " + folder.Path +
                              " (a temporary folder mounted noexec?)"};
    }
    return TNobodysTool{copy.string(), {}};
  }();
  return tool;
}

// For the tests that run the tool as nobody, which root does.
#define KARVELIN_REQUIRE_NOBODYS_TOOL()                               \
  if (::geteuid() == 0 && karvelin::test::NobodysTool().Path.empty()) \
  GTEST_SKIP() << "the tool cannot run as nobody: " << karvelin::test::NobodysTool().Problem

struct TRunOptions {
  std::string Locale = "C";  // LC_ALL
  std::string StdinPath;     // empty: /dev/null
  int StdinFd = -1;          // used instead of StdinPath when set
  std::string StdoutPath;    // empty: a file whose text is returned
  bool AppendStdout = false;
  bool AsNobody = false;  // runs NobodysTool(); see KARVELIN_REQUIRE_NOBODYS_TOOL
  bool IgnoreSigpipe = false;
  int StdoutFd = -1;  // used instead of StdoutPath when set
  // Runs in the child before exec (after the privilege drop), e.g. to mount.
  std::function<bool()> BeforeExec;
};

struct TRun {
  int Status = -1;  // the exit status, or -1 when a signal ended the tool
  int Signal = 0;
  long MaxRssKb = 0;
  std::string Out;
  std::string Err;
};

// Starts the tool; Wait collects it. Standard error goes to a file beside `cwd`.
class TToolProcess {
 public:
  TToolProcess(const fs::path& cwd, const std::vector<std::string>& args,
               const TRunOptions& options = {})
      : cwd_(cwd), options_(options) {
    outFile_ = cwd.parent_path() / (cwd.filename().string() + ".out");
    errFile_ = cwd.parent_path() / (cwd.filename().string() + ".err");
    LocaleDir();  // made here, not in every child
    if (options_.AsNobody) NobodysTool();
    pid_ = ::fork();
    if (pid_ == 0) Child(args);
  }

  pid_t Pid() const { return pid_; }

  TRun Wait() {
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    TRun run;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.MaxRssKb = usage.ru_maxrss;
    if (options_.StdoutPath.empty() && options_.StdoutFd < 0) run.Out = ReadFile(outFile_);
    run.Err = ReadFile(errFile_);
    fs::remove(outFile_);
    fs::remove(errFile_);
    return run;
  }

 private:
  [[noreturn]] void Child(const std::vector<std::string>& args) {
    const std::string out = options_.StdoutPath.empty() ? outFile_.string() : options_.StdoutPath;
    const int in =
        options_.StdinFd >= 0
            ? options_.StdinFd
            : ::open(options_.StdinPath.empty() ? "/dev/null" : options_.StdinPath.c_str(), O_RDONLY);
    const int o =
        options_.StdoutFd >= 0
            ? options_.StdoutFd
            : ::open(out.c_str(), O_WRONLY | O_CREAT | (options_.AppendStdout ? O_APPEND : O_TRUNC),
                     0666);
    const int e = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
      ::_exit(127);
    if (options_.AsNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(126);
    if (options_.BeforeExec && !options_.BeforeExec()) ::_exit(125);
    if (::chdir(cwd_.c_str()) != 0) ::_exit(127);
    if (options_.IgnoreSigpipe) ::signal(SIGPIPE, SIG_IGN);
    ::setenv("LC_ALL", options_.Locale.c_str(), 1);
    if (!LocaleDir().empty()) {
      ::setenv("LOCPATH", LocaleDir().c_str(), 1);
      const char* lsan = std::getenv("LSAN_OPTIONS");
      const std::string options =
          (lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : "") +
          "print_suppressions=0:suppressions=" + LocaleDir() + "/lsan.supp";
      ::setenv("LSAN_OPTIONS", options.c_str(), 1);
    }
    // A cross build's emulator first, when there is one.
    std::vector<const char*> argv{KARVELIN_MATRIX_LAUNCHER};
    argv.push_back(options_.AsNobody ? NobodysTool().Path.c_str() : KARVELIN_MATRIX_EXE);
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }

  fs::path cwd_;
  TRunOptions options_;
  fs::path outFile_;
  fs::path errFile_;
  pid_t pid_ = -1;
};

inline TRun RunTool(const fs::path& cwd, const std::vector<std::string>& args,
                    const TRunOptions& options = {}) {
  return TToolProcess(cwd, args, options).Wait();
}

// The tool with `bytes` on standard input through a pipe, written by this thread while the tool
// reads: no other thread runs when the tool's process is forked (a fork beside a running thread
// can hang under an emulator). A tool that stops reading ends the writing, not the test.
inline TRun RunToolFromPipe(const fs::path& cwd, const std::vector<std::string>& args,
                            const std::string& bytes, TRunOptions options = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  options.StdinFd = fds[0];
  TToolProcess tool(cwd, args, options);
  ::close(fds[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  std::signal(SIGPIPE, previous);
  return tool.Wait();
}

// A fresh folder under the temporary folder, open to every user (the nobody tests write in it).
class TToolFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "karvelin-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0777);
  }
  void TearDown() override {
    // Folders made read-only by a test must open again to be removed.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        ::chmod(entry.path().c_str(), 0777);
      }
    }
    fs::remove_all(dir_);
  }

  fs::path dir_;
};

}  // namespace karvelin::test
