// karvelin-matrix as Windows runs it: UTF-16 arguments, file names outside the ANSI code page,
// bytes written without CR LF translation, files replaced by a move, devices, and names that
// differ only in case.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace karvelin {
namespace {

namespace fs = std::filesystem;

// 2 x 2, 24 bits, bottom-up: top row (1, 2, 3) (255, 0, 0), bottom row (0, 128, 255) (16, 32, 64).
const unsigned char kPicture[] = {
    'B',  'M',  0x46, 0,    0,    0,    0, 0, 0, 0, 0x36, 0, 0, 0,    0x28, 0, 0,    0,
    2,    0,    0,    0,    2,    0,    0, 0, 1, 0, 24,   0, 0, 0,    0,    0, 0x10, 0,
    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0, 0, 0,    0,    0, 0,    0,
    0xFF, 0x80, 0,    0x40, 0x20, 0x10, 0, 0, 3, 2, 1,    0, 0, 0xFF, 0,    0};

// R + 256 G + 65536 B, each followed by "€§" in Windows-1252 (80 A7), rows ended by CR LF.
const std::string kWinRgbEuroSection =
    "197121\x80\xA7"
    "255\x80\xA7\r\n"
    "16744448\x80\xA7"
    "4202512\x80\xA7\r\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct TRun {
  DWORD Status = 255;
  std::string Out;
  std::string Err;
};

HANDLE Inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the tool in `cwd` with the arguments as UTF-16, standard output and error into files.
TRun RunTool(const fs::path& cwd, const std::vector<std::wstring>& args) {
  const fs::path tool = fs::path(KARVELIN_MATRIX_EXE);
  std::wstring command = L"\"" + tool.native() + L"\"";
  for (const std::wstring& arg : args) command += L" \"" + arg + L"\"";
  const fs::path outPath = cwd.parent_path() / (cwd.filename().native() + L".out");
  const fs::path errPath = cwd.parent_path() / (cwd.filename().native() + L".err");
  const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  TRun run;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  run.Out = ReadFile(outPath);
  run.Err = ReadFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

// Runs the tool with standard output a pipe whose reader has already gone.
TRun RunIntoClosedPipe(const fs::path& cwd, const std::wstring& picture) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  TRun run;
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return run;
  CloseHandle(reader);
  const fs::path errPath = cwd.parent_path() / (cwd.filename().native() + L".err");
  const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  std::wstring command =
      L"\"" + fs::path(KARVELIN_MATRIX_EXE).native() + L"\" \"" + picture + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = writer;  // unused
  startup.hStdOutput = writer;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(writer);
  CloseHandle(err);
  run.Err = ReadFile(errPath);
  fs::remove(errPath);
  return run;
}

std::set<std::wstring> Listing(const fs::path& dir) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).native());
  }
  return names;
}

class WindowsToolTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("karvelin-cli-") + info->name() + "-" +
                                        std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void Picture(const fs::path& name) {
    WriteFile(dir_ / name,
              std::string_view(reinterpret_cast<const char*>(kPicture), sizeof kPicture));
  }

  fs::path dir_;
};

// The separator and the file name reach the tool whole, and the output has CR LF, not CR CR LF.
TEST_F(WindowsToolTest, NamesAndSeparatorOutsideTheAnsiCodePage) {
  Picture(L"Bild-\u20AC\u0436.bmp");
  const TRun run =
      RunTool(dir_, {L"--form=winrgb", L"--separator=\u20AC\u00A7", L"Bild-\u20AC\u0436.bmp"});
  EXPECT_EQ(run.Status, 0u) << run.Err;
  EXPECT_EQ(run.Out, kWinRgbEuroSection);
  EXPECT_EQ(run.Err, "");
}

// An existing file is replaced whole, under its own name, with no temporary file left beside it.
TEST_F(WindowsToolTest, ReplacesAnOutputFileNamedInUtf16) {
  Picture(L"pic.bmp");
  WriteFile(dir_ / L"Ausgabe-\u00E4.txt", std::string(10000, 'x'));
  const TRun run = RunTool(dir_, {L"--form=winrgb", L"--separator=\u20AC\u00A7", L"-o",
                                  L"Ausgabe-\u00E4.txt", L"pic.bmp"});
  EXPECT_EQ(run.Status, 0u) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadFile(dir_ / L"Ausgabe-\u00E4.txt"), kWinRgbEuroSection);
  EXPECT_EQ(Listing(dir_), (std::set<std::wstring>{L"Ausgabe-\u00E4.txt", L"pic.bmp"}));
}

TEST_F(WindowsToolTest, WritesToDevices) {
  Picture(L"pic.bmp");
  for (const wchar_t* device : {L"NUL", L"nul"}) {
    const TRun run = RunTool(dir_, {L"-o", device, L"pic.bmp"});
    EXPECT_EQ(run.Status, 0u) << run.Err;
    EXPECT_EQ(Listing(dir_), std::set<std::wstring>{L"pic.bmp"});
  }
}

// File names that differ only in case are one file: refused before anything is written.
TEST_F(WindowsToolTest, RefusesOutputNamesThatDifferInCaseOnly) {
  Picture(L"pic.bmp");
  fs::create_directories(dir_ / L"sub");
  Picture(L"sub\\Pic.bmp");
  const TRun run = RunTool(dir_, {L"--output-dir=out", L"pic.bmp", L"sub\\Pic.bmp"});
  EXPECT_EQ(run.Status, 2u);
  EXPECT_NE(run.Err.find("pic.bmp"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / L"out"));

  const TRun same = RunTool(dir_, {L"-o", L"PIC.BMP", L"pic.bmp"});
  EXPECT_EQ(same.Status, 2u);
  EXPECT_EQ(ReadFile(dir_ / L"pic.bmp").size(), sizeof kPicture);
}

// There is no SIGPIPE: the tool stops quietly with the status that the signal gives elsewhere.
TEST_F(WindowsToolTest, StopsQuietlyWhenThePipeReaderHasGone) {
  Picture(L"pic.bmp");
  const TRun run = RunIntoClosedPipe(dir_, L"pic.bmp");
  EXPECT_EQ(run.Status, 141u);
  EXPECT_EQ(run.Err, "");
}

TEST_F(WindowsToolTest, MissingPictureAndFolder) {
  const TRun missing = RunTool(dir_, {L"nirgends-\u0436.bmp"});
  EXPECT_EQ(missing.Status, 1u);
  EXPECT_NE(missing.Err.find("nirgends-\xD0\xB6.bmp"), std::string::npos) << missing.Err;
  Picture(L"pic.bmp");
  const TRun folder = RunTool(dir_, {L"-o", L"fehlt\\x.txt", L"pic.bmp"});
  EXPECT_EQ(folder.Status, 1u);
  // The folder separator is printed as it is, not as an escape.
  EXPECT_NE(folder.Err.find(" fehlt\\x.txt: "), std::string::npos) << folder.Err;
  EXPECT_EQ(Listing(dir_), std::set<std::wstring>{L"pic.bmp"});
}

// Several pictures on several workers: the same files, messages and status as on one, a failing
// picture in the middle included, and no temporary file left.
TEST_F(WindowsToolTest, SeveralJobsWriteWhatOneWrites) {
  std::vector<std::wstring> pictures;
  for (int i = 0; i < 6; ++i) {
    const std::wstring name = L"p" + std::to_wstring(i) + L"-\u0436.bmp";
    Picture(name);
    pictures.push_back(name);
  }
  WriteFile(dir_ / L"broken.bmp", "BM no picture");
  pictures.insert(pictures.begin() + 2, L"broken.bmp");
  pictures.insert(pictures.begin() + 4, L"missing.bmp");
  const auto convert = [&](const wchar_t* jobs) {
    fs::remove_all(dir_ / L"out");
    fs::create_directories(dir_ / L"out");
    WriteFile(dir_ / L"out" / L"p1-\u0436.txt", "old\n");
    std::vector<std::wstring> args{L"-j", jobs, L"--fraction", L"--output-dir=out"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const TRun run = RunTool(dir_, args);
    std::vector<std::pair<std::wstring, std::string>> files;
    for (const std::wstring& name : Listing(dir_ / L"out")) {
      files.emplace_back(name, ReadFile(dir_ / L"out" / name));
    }
    return std::pair(run, files);
  };
  const auto [one, oneFiles] = convert(L"1");
  const auto [many, manyFiles] = convert(L"3");
  EXPECT_EQ(one.Status, 1u);
  EXPECT_NE(one.Err.find("broken.bmp"), std::string::npos) << one.Err;
  EXPECT_EQ(many.Status, one.Status);
  EXPECT_EQ(many.Err, one.Err);
  EXPECT_EQ(manyFiles, oneFiles);
  EXPECT_EQ(manyFiles.size(), 6u);
}

}  // namespace
}  // namespace karvelin
