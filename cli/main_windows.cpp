// The process's entry: everything around the tool's logic is in tool_entry_windows.cpp.

#include "matrix_tool.h"
#include "tool_entry.h"

int wmain(int argc, wchar_t** argv) {
  return karvelin::RunToolProcess("karvelin-matrix", karvelin::RunMatrixTool, argc, argv);
}
