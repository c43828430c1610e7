// Windows file names are UTF-16. A std::filesystem::path made from a char string would take the
// ANSI code page instead, and lose every character outside it.

#include <windows.h>

#include "native_path.h"

namespace karvelin {

std::filesystem::path NativePath(std::string_view utf8Name) {
  if (utf8Name.empty()) return {};
  const int size = static_cast<int>(utf8Name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8Name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8Name.data(), size, wide.data(), length);
  return std::filesystem::path(std::move(wide));
}

std::string Utf8Name(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string FileNameKey(std::string_view utf8Name) {
  // The invariant upper case is what NTFS compares names by (near enough: its own table).
  std::wstring wide = NativePath(utf8Name).native();
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                    nullptr, nullptr, 0) == size) {
    wide = std::move(upper);
  }
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return Utf8Name(std::filesystem::path(std::move(wide)));
}

}  // namespace karvelin
