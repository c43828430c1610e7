// karvelin-matrix: its logic is in matrix_tool.cpp, the process around it in tool_entry_*.cpp.

#include "matrix_tool.h"
#include "tool_entry.h"

const karvelin::TToolProgram karvelin::kToolProgram{karvelin::kMatrixToolName,
                                                    karvelin::RunMatrixTool};
