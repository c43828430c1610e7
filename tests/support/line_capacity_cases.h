#pragma once

// The output area's capacity at its boundaries, shared by the tests of every TOutputLines: the
// core's lines in memory and the window's editor lines must keep the same characters and fail
// alike.

#include <cstddef>
#include <string_view>

namespace karvelin::test {

struct TLineCapacityCase {
  const char* Name;
  std::size_t Capacity;
  std::string_view Before;  // a line added first, which fits
  std::string_view Line;    // the line under test
  std::string_view Kept;    // the whole text afterwards
  bool Fits;
};

// "abcd" is 4 characters, its line 6; the room is what the capacity leaves after `Before`.
inline constexpr TLineCapacityCase kLineCapacityCases[] = {
    {"no room", 0, "", "abcd", "", false},
    {"room for part of the text", 3, "", "abcd", "abc", false},
    {"room = length", 4, "", "abcd", "abcd", false},
    {"room = length + 1", 5, "", "abcd", "abcd\r", false},
    {"room = length + 2", 6, "", "abcd", "abcd\r\n", true},
    {"room = length + 3", 7, "", "abcd", "abcd\r\n", true},
    {"empty line, room 1", 1, "", "", "\r", false},
    {"empty line, room 2", 2, "", "", "\r\n", true},
    {"after a line, room = length", 7, "x", "abcd", "x\r\nabcd", false},
    {"after a line, room = length + 1", 8, "x", "abcd", "x\r\nabcd\r", false},
    {"after a line, room = length + 2", 9, "x", "abcd", "x\r\nabcd\r\n", true},
};

}  // namespace karvelin::test
