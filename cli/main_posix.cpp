// The process's entry: everything around the tool's logic is in tool_entry_posix.cpp.

#include "matrix_tool.h"
#include "tool_entry.h"

int main(int argc, char** argv) {
  return karvelin::RunToolProcess("karvelin-matrix", karvelin::RunMatrixTool, argc, argv);
}
