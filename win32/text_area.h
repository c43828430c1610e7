#pragma once

// The output area: a plain-text editor window of the program's own class over TAreaText. It
// draws only the visible columns of the visible lines and measures a line only when it is shown,
// edited or the caret goes there, so that painting and typing cost what is on the screen, not
// what the text holds. Lines never wrap; Tab moves the focus on (the dialog manager's), Enter
// inserts a line break. Caret, selection, undo, the clipboard as CF_UNICODETEXT, a context menu,
// the input method's result strings, the mouse wheel and an IAccessible for screen readers.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "area_text.h"
#include "handles.h"

struct IAccessible;

namespace karvelin::win32 {

class TAreaAccessible;

class TTextArea {
 public:
  // Registers the window class once.
  static void Register(HINSTANCE instance);
  // Creates the area as a child of `parent`; the window owns the object.
  static TTextArea* Create(HWND parent, int id, HINSTANCE instance);
  static TTextArea* From(HWND window) noexcept;

  HWND Handle() const noexcept { return window_; }
  TAreaText& Text() noexcept { return text_; }
  const TAreaText& Text() const noexcept { return text_; }

  // After the text was changed from outside (the conversion run): the caret to the start, the
  // undo history dropped, everything measured again and shown.
  void TextReplaced();
  // The font and the text colour.
  const LOGFONTW& Font() const noexcept { return logFont_; }
  COLORREF TextColor() const noexcept { return textColor_; }
  void SetFont(const LOGFONTW& font, COLORREF textColor);

  // --- Editing commands, as the keys and the context menu give them ---
  void Undo();
  void Redo();
  void Cut();
  void Copy() const;
  void Paste();
  void DeleteSelection();
  void SelectAll();
  void ReplaceSelection(const std::wstring& text, bool typing = false);
  TTextPos Caret() const noexcept { return caret_; }
  TTextPos Anchor() const noexcept { return anchor_; }
  void SetSelection(TTextPos anchor, TTextPos caret);

 private:
  explicit TTextArea(HWND window);
  ~TTextArea();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // --- Message handlers ---
  void OnPaint();
  void OnSize();
  void OnSetFocus();
  void OnKillFocus(HWND next);
  bool OnKeyDown(WPARAM key);
  void OnChar(wchar_t c);
  void OnLButtonDown(int x, int y, bool shift);
  void OnLButtonDblClk(int x, int y);
  void OnMouseMove(int x, int y);
  void OnLButtonUp();
  void OnMouseWheel(int delta, bool horizontal);
  void OnScroll(int bar, int request);
  void OnContextMenu(int x, int y);
  void OnImeComposition(LPARAM flags);
  LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);

  // --- Measuring ---
  void ResetMetrics();
  int CharAdvance(wchar_t c) const;
  int Advance(wchar_t c, int x) const;  // the advance of `c` drawn at x (tabs go to a stop)
  int ColumnX(std::size_t line, std::size_t column) const;
  std::size_t ColumnAt(std::size_t line, int x) const;
  int LineWidth(std::size_t line) const;
  int ContentWidth() const;
  int VisibleLines() const;
  TTextPos PositionAt(int x, int y) const;

  // --- Editing ---
  struct TEdit {
    TTextPos Pos;
    std::wstring Removed;
    std::wstring Inserted;
    TTextPos CaretBefore;
    TTextPos AnchorBefore;
    bool Typing;
  };
  void Apply(TTextPos from, TTextPos to, const std::wstring& inserted, bool typing);
  void LinesChanged(std::size_t first, std::size_t removed, std::size_t added);
  void Changed();
  void MoveCaret(TTextPos pos, bool select, bool keepX = false);
  TTextPos WordLeft(TTextPos pos) const;
  TTextPos WordRight(TTextPos pos) const;
  bool HasSelection() const noexcept { return caret_ != anchor_; }

  // --- View ---
  void UpdateScrollBars();
  void ScrollTo(std::ptrdiff_t top, int left);
  void EnsureCaretVisible();
  void PlaceCaret();

  HWND window_;
  TAreaText text_;
  TTextPos caret_;
  TTextPos anchor_;
  int preferredX_ = -1;
  std::vector<TEdit> undo_;
  std::vector<TEdit> redo_;

  LOGFONTW logFont_{};
  TFont font_;
  COLORREF textColor_;
  TBrush background_;
  int lineHeight_ = 1;
  int tabStop_ = 48;
  mutable std::vector<short> advances_;  // per UTF-16 unit; < 0 not measured yet
  mutable std::vector<int> widths_;      // per line; < 0 not measured yet
  mutable int contentWidth_ = -1;        // -1: to be found again
  std::size_t top_ = 0;                  // the first visible line
  int left_ = 0;                         // the horizontal scroll offset in pixels
  int wheelDelta_ = 0;
  bool focused_ = false;
  bool dragging_ = false;
  TAreaAccessible* accessible_ = nullptr;
};

}  // namespace karvelin::win32
