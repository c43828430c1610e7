#pragma once

// Runs RunMatrixTool or RunBitmapTool inside the test process, with standard input, output and
// error on files of a test folder: fast enough for tables of whole runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace karvelin::test {

using TToolMain = int (*)(const std::vector<std::string>&, int, int, int);

struct TInProcessRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline TInProcessRun RunInProcess(TToolMain tool, const fs::path& dir,
                                  const std::vector<std::string>& args,
                                  const std::string& input = {}) {
  const fs::path in = dir / ".stdin";
  const fs::path out = dir / ".stdout";
  const fs::path err = dir / ".stderr";
  WriteFile(in, input);
  const int inFd = ::open(in.c_str(), O_RDONLY);
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  TInProcessRun run;
  // Relative names in the arguments are the test folder's.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  run.Status = tool(args, inFd, outFd, errFd);
  fs::current_path(before);
  ::close(inFd);
  ::close(outFd);
  ::close(errFd);
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return run;
}

}  // namespace karvelin::test
