#include <csignal>
#include <string>
#include <vector>

#include "matrix_tool.h"

int main(int argc, char** argv) {
  // A closed pipe must become a reported write error, not a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return karvelin::RunMatrixTool(args, 1, 2);
}
