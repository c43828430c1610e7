#pragma once

// Owners of the system's handles: each releases its handle the one way the system wants it.

#include <windows.h>

#include <utility>

namespace karvelin::win32 {

// A GDI object (font, brush, bitmap) deleted with DeleteObject.
template <typename H>
class TGdiObject {
 public:
  TGdiObject() = default;
  explicit TGdiObject(H handle) noexcept : handle_(handle) {}
  TGdiObject(TGdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TGdiObject& operator=(TGdiObject&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ~TGdiObject() { Reset(); }
  void Reset(H handle = nullptr) noexcept {
    if (handle_) DeleteObject(handle_);
    handle_ = handle;
  }
  H Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  H handle_ = nullptr;
};

using TFont = TGdiObject<HFONT>;
using TBrush = TGdiObject<HBRUSH>;
using TBitmapHandle = TGdiObject<HBITMAP>;

// A device context of a window, given back with ReleaseDC.
class TWindowDC {
 public:
  explicit TWindowDC(HWND window, HDC dc) noexcept : window_(window), dc_(dc) {}
  explicit TWindowDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC Get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory device context, deleted with DeleteDC.
class TMemoryDC {
 public:
  explicit TMemoryDC(HDC compatible) noexcept : dc_(CreateCompatibleDC(compatible)) {}
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  ~TMemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  HDC Get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a device context for the length of a scope.
class TSelectObject {
 public:
  TSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;
  ~TSelectObject() { SelectObject(dc_, old_); }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// BeginPaint and EndPaint.
class TPaint {
 public:
  explicit TPaint(HWND window) noexcept : window_(window) { dc_ = BeginPaint(window, &paint_); }
  TPaint(const TPaint&) = delete;
  TPaint& operator=(const TPaint&) = delete;
  ~TPaint() { EndPaint(window_, &paint_); }
  HDC Dc() const noexcept { return dc_; }
  const RECT& Area() const noexcept { return paint_.rcPaint; }

 private:
  HWND window_;
  HDC dc_;
  PAINTSTRUCT paint_{};
};

// The clipboard, open for one scope.
class TClipboard {
 public:
  explicit TClipboard(HWND owner) noexcept : open_(OpenClipboard(owner) != FALSE) {}
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;
  ~TClipboard() {
    if (open_) CloseClipboard();
  }
  bool IsOpen() const noexcept { return open_; }

 private:
  bool open_;
};

// Global memory, freed unless handed over (to the clipboard).
class TGlobalMemory {
 public:
  TGlobalMemory(UINT flags, SIZE_T bytes) noexcept : memory_(GlobalAlloc(flags, bytes)) {}
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;
  ~TGlobalMemory() {
    if (memory_) GlobalFree(memory_);
  }
  HGLOBAL Get() const noexcept { return memory_; }
  HGLOBAL Release() noexcept { return std::exchange(memory_, nullptr); }

 private:
  HGLOBAL memory_;
};

// A menu, destroyed with DestroyMenu.
class TMenu {
 public:
  explicit TMenu(HMENU menu) noexcept : menu_(menu) {}
  TMenu(const TMenu&) = delete;
  TMenu& operator=(const TMenu&) = delete;
  ~TMenu() {
    if (menu_) DestroyMenu(menu_);
  }
  HMENU Get() const noexcept { return menu_; }

 private:
  HMENU menu_;
};

}  // namespace karvelin::win32
