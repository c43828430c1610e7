#pragma once

// The output area: a plain-text editor window of the program's own class over the toolkit-free
// text model (text_model.h). It draws only the visible columns of the visible lines, and the
// layout measures a line only as far as it is shown or the caret goes, so that painting and
// typing cost what is on the screen, not what the text holds. Lines never wrap; Tab moves the
// focus on (the dialog manager's), Enter inserts a line break. Caret, selection, undo, the
// clipboard as CF_UNICODETEXT, a context menu, the input method's result strings, the mouse wheel
// and an IAccessible for screen readers.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "form_controls.h"
#include "handles.h"
#include "model_lines.h"
#include "text_model.h"

namespace karvelin::win32 {

class TAreaAccessible;

class TTextArea : public TOutputControl, private TTextObserver, private TCharAdvances {
 public:
  // Registers the window class once.
  static void Register(HINSTANCE instance);
  // Creates the area as a child of `parent`; the window owns the object.
  static TTextArea* Create(HWND parent, int id, HINSTANCE instance);
  static TTextArea* From(HWND window) noexcept;

  HWND Handle() const noexcept { return window_; }
  const TTextModel& Model() const noexcept { return model_; }
  TTextModel& Model() noexcept { return model_; }
  // The whole text with CR LF line breaks, for the clipboard and screen readers.
  std::wstring WholeText() const;

  // --- TOutputControl ---
  TOutputLines& Lines() override { return lines_; }
  void BeginRun(std::size_t reserve) override;
  void EndRun() noexcept override;
  TFontSpec Font() const override { return font_; }
  void SetFont(const TFontSpec& font) override;

  // --- Commands of the keys and the context menu ---
  void Cut();
  void Copy() const;
  void Paste();

 private:
  explicit TTextArea(HWND window);
  ~TTextArea() override;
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
  void OnImeStartComposition();
  void OnImeComposition();
  LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);

  // --- TTextObserver ---
  void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override;
  void TextReplaced(TTextPos oldLength) override;
  void CaretMoved(bool selectionChanged) override;
  void PaintNow() noexcept override;

  // --- TCharAdvances: the font's advances, measured once per character ---
  double Advance(char16_t c) const override;
  double PairAdvance(char16_t high, char16_t low) const override;

  // --- View ---
  void ApplyFont();
  int VisibleLines() const;
  int ContentWidth() const;
  TTextPos PositionAt(int x, int y) const;
  void UpdateScrollBars();
  void ScrollTo(TTextPos top, int left);
  void EnsureCaretVisible();
  void PlaceCaret();
  int CaretX() const;

  HWND window_;
  TTextModel model_;
  TModelLines lines_;
  TFontSpec font_;
  TFont hfont_;
  TBrush background_;
  mutable TMemoryDC measureDc_;
  int lineHeight_ = 1;
  TTextPos top_ = 0;  // the first visible line
  int left_ = 0;      // the horizontal scroll offset in pixels
  int wheelDelta_ = 0;
  LONG doubleClickTime_ = 0;  // GetMessageTime of the last double-click, and where it was
  int doubleClickX_ = 0;
  int doubleClickY_ = 0;
  bool focused_ = false;
  bool dragging_ = false;
  bool updatingBars_ = false;
  TAreaAccessible* accessible_ = nullptr;
};

// The area's font as the system's font description.
LOGFONTW LogFontOf(const TFontSpec& font, int dpi);
TFontSpec FontSpecOf(const LOGFONTW& font, COLORREF color, int dpi);

}  // namespace karvelin::win32
