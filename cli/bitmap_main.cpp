// karvelin-bitmap: its logic is in bitmap_tool.cpp, the process around it in tool_entry_*.cpp.

#include "bitmap_tool.h"
#include "tool_entry.h"

const karvelin::TToolProgram karvelin::kToolProgram{karvelin::kBitmapToolName,
                                                    karvelin::RunBitmapTool};
