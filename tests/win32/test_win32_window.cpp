// The Win32 window's own pieces that need no window: the application title, the font's
// conversions to and from the system's description, and the file written through the atomic
// replace.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "dialogs.h"
#include "text_area.h"

namespace karvelin::win32 {
namespace {

TEST(Win32Window, ApplicationTitleIsTheFileNameCutAtItsFirstDot) {
  const struct {
    const wchar_t* Path;
    const wchar_t* Title;
  } cases[] = {
      // The first character stays as it is.
      {L"C:\\Programme\\Karvelin\\karvelin.exe", L"karvelin"},
      {L"C:\\x\\KARVELIN.EXE", L"Karvelin"},
      {L"D:/tools/kArVeLiN.portable.exe", L"karvelin"},
      {L"\\\\server\\share\\ÄRGER.exe", L"Ärger"},
      {L"C:Karvelin", L"Karvelin"},
      {L"k.exe", L"k"},
      {L"C:\\x\\.exe", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.Path), c.Title) << c.Path;
}

TEST(Win32Window, FontDescriptionKeepsEveryFieldTheAreaUses) {
  TFontSpec font;
  font.Face = "Small Fonts";
  font.PixelHeight = 9;
  font.Weight = 700;
  font.Italic = true;
  font.Underline = false;
  font.StrikeOut = true;
  font.Color = 0x00123456;
  font.CharSet = 238;
  const LOGFONTW log = LogFontOf(font, 96);
  // A negative height asks for the character height, not the cell's.
  EXPECT_EQ(log.lfHeight, -9);
  EXPECT_EQ(log.lfWeight, 700);
  EXPECT_STREQ(log.lfFaceName, L"Small Fonts");
  EXPECT_EQ(FontSpecOf(log, RGB(0x56, 0x34, 0x12), 96), font);
  // The font dialog may hand back a positive (cell) height; the area takes its size alike.
  LOGFONTW cell = log;
  cell.lfHeight = 12;
  EXPECT_EQ(FontSpecOf(cell, 0, 96).PixelHeight, 12);
  // At 144 dpi the form's 9 pixels are 14 (13.5 rounded) on the screen, and back.
  EXPECT_EQ(LogFontOf(font, 144).lfHeight, -14);
  EXPECT_EQ(FontSpecOf(LogFontOf(font, 144), RGB(0x56, 0x34, 0x12), 144).PixelHeight, 9);
}

TEST(Win32Window, SavedFileReplacesAnOlderLongerOneWhole) {
  wchar_t folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"karvelin-win32-save-\u20ac.txt";
  {
    std::ofstream old(path.c_str(), std::ios::binary);
    old << std::string(1000, 'x');
  }
  SaveTextFile(path, std::string("1\t2\t\r\n", 6));
  std::ifstream in(path.c_str(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  EXPECT_EQ(bytes, std::string("1\t2\t\r\n", 6));
  DeleteFileW(path.c_str());
}

TEST(Win32Window, SavingIntoAMissingFolderFailsAndLeavesNothing) {
  EXPECT_ANY_THROW(SaveTextFile(L"Z:\\no\\such\\folder\\here\\m.txt", "1\r\n"));
}

}  // namespace
}  // namespace karvelin::win32
