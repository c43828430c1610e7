// The process's entry: everything around the tool's logic is in tool_entry_windows.cpp.

#include "bitmap_tool.h"
#include "tool_entry.h"

int wmain(int argc, wchar_t** argv) {
  return karvelin::RunToolProcess("karvelin-bitmap", karvelin::RunBitmapTool, argc, argv);
}
