#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "karvelin_version.h"
#include "matrix_tool.h"

int main(int argc, char** argv) {
  // A closed pipe must become a reported write error, not a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    return std::printf("karvelin-matrix %s\n", KARVELIN_VERSION) > 0 && std::fflush(stdout) == 0
               ? 0
               : 1;
  }
  return karvelin::RunMatrixTool(args, 1, 2);
}
