#pragma once

// The output area's text: one UTF-16 string per line, at least one line. A line break is the
// boundary between two lines; a text that ends with a break ends with an empty line. Edits cost
// the length of the lines they touch plus the number of lines, never a copy of the whole text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"

namespace karvelin::win32 {

struct TTextPos {
  std::size_t Line = 0;
  std::size_t Column = 0;
  auto operator<=>(const TTextPos&) const = default;
};

class TAreaText {
 public:
  TAreaText() : lines_(1) {}

  std::size_t LineCount() const noexcept { return lines_.size(); }
  const std::wstring& Line(std::size_t line) const noexcept { return lines_[line]; }
  bool Empty() const noexcept { return lines_.size() == 1 && lines_[0].empty(); }
  TTextPos End() const noexcept { return {lines_.size() - 1, lines_.back().size()}; }
  // Characters in all, a line break counting one.
  std::size_t Length() const noexcept { return length_ + lines_.size() - 1; }
  // The same position within the text's bounds.
  TTextPos Clamp(TTextPos pos) const noexcept;

  // Inserts `text` ('\n' breaks lines) at `pos`; returns the position behind it.
  TTextPos Insert(TTextPos pos, std::wstring_view text);
  // Removes [from, to) and returns it ('\n' for each break).
  std::wstring Remove(TTextPos from, TTextPos to);
  // [from, to) with '\n' for each break.
  std::wstring Range(TTextPos from, TTextPos to) const;
  void Clear();
  // Appends a line's text and a break, for the conversion run.
  void AppendLine(std::wstring_view text);

  // The whole text as saved: Windows-1252, every break CR LF.
  std::string ToCp1252Lines() const;
  // The whole text with CR LF breaks, for the clipboard and screen readers.
  std::wstring ToCrLfText(TTextPos from, TTextPos to) const;

  // The position `count` characters after `pos`, a break counting one.
  TTextPos Advance(TTextPos pos, std::size_t count) const noexcept;
  // The character offset of a position from the start.
  std::size_t Offset(TTextPos pos) const noexcept;

 private:
  std::vector<std::wstring> lines_;
  std::size_t length_ = 0;  // characters without the breaks
};

// Line breaks as the area keeps them: CR LF, a lone CR, U+2028 and U+2029 become '\n'.
std::wstring NormalizedBreaks(std::wstring_view text);

// The run's view of the area: appends rows up to a capacity in characters (CR LF counting two),
// as TTextLines does.
class TAreaLines : public TOutputLines {
 public:
  static constexpr std::size_t kDefaultCapacity = TTextLines::kDefaultCapacity;

  TAreaLines(TAreaText& text, std::size_t capacity = kDefaultCapacity)
      : text_(text), capacity_(capacity) {}

  void Clear() override;
  void Add(std::string_view text) override;
  std::string Text() const override { return text_.ToCp1252Lines(); }
  std::size_t TextLength() const override;
  void Show() noexcept override;

  // Run when the run has shown its lines, or has cleared the area.
  void SetShowHandler(void (*handler)(void*), void* context) {
    show_ = handler;
    context_ = context;
  }

 private:
  TAreaText& text_;
  std::size_t capacity_;
  std::wstring row_;
  void (*show_)(void*) = nullptr;
  void* context_ = nullptr;
};

}  // namespace karvelin::win32
