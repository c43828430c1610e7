// The process's entry: everything around the tool's logic is in tool_entry_posix.cpp.

#include "bitmap_tool.h"
#include "tool_entry.h"

int main(int argc, char** argv) {
  return karvelin::RunToolProcess("karvelin-bitmap", karvelin::RunBitmapTool, argc, argv);
}
