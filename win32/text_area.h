#pragma once

// The output area: a plain-text editor window of the program's own class over the toolkit-free
// text model (text_model.h). It draws only the visible columns of the visible lines, and the
// layout measures a line only as far as it is shown or the caret goes, so that painting and
// typing cost what is on the screen, not what the text holds. Lines never wrap; Tab moves the
// focus on (the dialog manager's), Enter inserts a line break. Caret, selection, undo, the
// clipboard as CF_UNICODETEXT, a context menu, the input method's result strings, the mouse wheel
// and an IAccessible for screen readers. What is shown, the caret policy, the mouse and the
// dragging of the selection are the toolkit-free view's (text_view.h); this class draws its runs
// and turns the system's messages into its commands.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "form_controls.h"
#include "handles.h"
#include "model_lines.h"
#include "text_model.h"
#include "text_view.h"

namespace karvelin::win32 {

class TAreaAccessible;

class TTextArea : public TOutputControl,
                  private TViewPlatform,
                  private TTextObserver,
                  private TCharAdvances {
 public:
  // Registers the window class once; throws EWin32Error when it cannot.
  static void Register(HINSTANCE instance);
  // Creates the area as a child of `parent`; the window owns the object. Throws EWin32Error.
  static TTextArea* Create(HWND parent, int id, HINSTANCE instance);
  static TTextArea* From(HWND window) noexcept;
  // The state of a new window of the class (the window entry's).
  static TTextArea* Make(HWND window, const CREATESTRUCTW& create);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND Handle() const noexcept { return window_; }
  const TTextModel& Model() const noexcept { return model_; }
  TTextModel& Model() noexcept { return model_; }
  const TTextView& View() const noexcept { return view_; }
  // The whole text with CR LF line breaks, for the clipboard and screen readers.
  std::wstring WholeText() const;

  // --- TOutputControl ---
  TOutputLines& Lines() override { return lines_; }
  void BeginRun(std::size_t reserve) override;
  void EndRun() noexcept override;
  TFontSpec Font() const override { return font_; }
  void SetFont(const TFontSpec& font) override;

 // Deleted by the window entry at WM_NCDESTROY, never by anybody else.
  ~TTextArea() override;

 private:
  explicit TTextArea(HWND window);

  // --- Message handlers ---
  void OnPaint();  // text_area_paint.cpp
  void OnSetFocus();
  void OnKillFocus(HWND next);
  bool OnKeyDown(WPARAM key);
  void OnChar(wchar_t c);
  void OnButtonDown(LPARAM point, WPARAM keys);
  void OnMouseWheel(int delta, bool horizontal);
  void OnScroll(int bar, int request);
  void OnContextMenu(int x, int y);  // text_area_edit.cpp
  void OnImeStartComposition();
  void OnImeComposition();
  LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);

  // --- TViewPlatform: the window's part ---
  void SetScrollBars(const TScrollBars& bars) override;
  void Invalidate() override;
  void PlaceCaret(int x, int y, int height) override;
  void SetTimer(bool on) override;
  void CaptureMouse(bool on) override;
  // --- TViewPlatform: the clipboard as CF_UNICODETEXT, CR LF (text_area_edit.cpp) ---
  std::u16string ClipboardText() override;
  bool ClipboardHasText() const override;
  void SetClipboardText(std::u16string_view text) override;

  // --- TTextObserver: what screen readers hear ---
  void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) override;
  void TextReplaced(TTextPos oldLength) override;
  void CaretMoved(bool selectionChanged) override;
  void PaintNow() noexcept override;

  // --- TCharAdvances: the font's advances, measured once per character ---
  double Advance(char16_t c) const override;
  double PairAdvance(char16_t high, char16_t low) const override;

  void ApplyFont();
  void ApplySettings();
  void Resized();

  HWND window_;
  TTextModel model_;
  TModelLines lines_;
  TTextView view_;
  TFontSpec font_;
  TFont hfont_;
  TBrush background_;
  mutable TMemoryDC measureDc_;
  int wheelDelta_ = 0;
  bool focused_ = false;
  TAreaAccessible* accessible_ = nullptr;
};

// The area's font as the system's font description.
LOGFONTW LogFontOf(const TFontSpec& font, int dpi);
TFontSpec FontSpecOf(const LOGFONTW& font, COLORREF color, int dpi);

}  // namespace karvelin::win32
