#pragma once

// The output area's text: one UTF-16 buffer with a gap at the place of the last edit, and the
// start of every line. A line break is one '\n'; a text of k line breaks has k + 1 lines, the
// empty text one empty line. Edits cost the distance the gap moves plus the number of lines,
// never a copy of the whole text; appending at the end, as a conversion run does, moves nothing.
// Positions count UTF-16 units.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace karvelin {

// The width of Qt's qsizetype on every 64-bit platform, so that a Qt front end mixes both freely.
using TTextPos = long long;

class TTextBuffer {
 public:
  TTextBuffer() = default;
  explicit TTextBuffer(std::u16string_view text) { Insert(0, text); }
  TTextBuffer(TTextBuffer&& other) noexcept;
  TTextBuffer& operator=(TTextBuffer&& other) noexcept;
  TTextBuffer(const TTextBuffer&) = delete;
  TTextBuffer& operator=(const TTextBuffer&) = delete;
  ~TTextBuffer();

  TTextPos Length() const noexcept { return size_ - GapLength(); }
  TTextPos LineCount() const noexcept { return static_cast<TTextPos>(lineStarts_.size()); }
  // The position of the line's first character; 0 <= line < LineCount().
  TTextPos LineStart(TTextPos line) const noexcept { return lineStarts_[Index(line)]; }
  // The line's characters without its line break.
  TTextPos LineLength(TTextPos line) const noexcept;
  TTextPos LineEnd(TTextPos line) const noexcept { return LineStart(line) + LineLength(line); }
  // The line that holds the character at `pos` (0 <= pos <= Length()).
  TTextPos LineOf(TTextPos pos) const noexcept;
  // The longest line in characters.
  TTextPos LongestLine() const noexcept;

  // The unit at `pos`, 0 <= pos < Length().
  char16_t At(TTextPos pos) const noexcept {
    return pos < gapStart_ ? data_[pos] : data_[pos + GapLength()];
  }
  // `length` units from `pos`, both clamped into the text.
  std::u16string Mid(TTextPos pos, TTextPos length) const;
  std::u16string ToString() const { return Mid(0, Length()); }
  // Copies `length` units from `pos` (both within the text) to `out`: a caller hands out a range
  // into a string of its own type without an intermediate copy.
  void CopyTo(TTextPos pos, TTextPos length, char16_t* out) const noexcept;
  // The text in Windows-1252 with every line break as CR LF.
  std::string ToCp1252Lines() const;

  // Inserts `text` at `pos`; '\n' breaks lines, every other unit is kept as it is.
  void Insert(TTextPos pos, std::u16string_view text);
  // Removes `length` units from `pos`, both clamped into the text.
  void Remove(TTextPos pos, TTextPos length);
  // Empties the text and gives its memory back.
  void Clear();
  // Empties the text but keeps its buffer, pages and all, for the next text to be written into.
  void Empty() noexcept;
  // Makes room for `length` units in all, so that appending up to there allocates nothing.
  void Reserve(TTextPos length);
  // Gives back what a Reserve left unused.
  void Squeeze();

  // Appending without a copy: room for `length` units at the end, to be filled in before
  // EndAppend(length) takes them into the text (and its lines).
  char16_t* BeginAppend(TTextPos length);
  void EndAppend(TTextPos length);

 private:
  static std::size_t Index(TTextPos i) noexcept { return static_cast<std::size_t>(i); }
  TTextPos GapLength() const noexcept { return gapEnd_ - gapStart_; }
  void MoveGap(TTextPos pos) noexcept;
  // At least `length` free units in the gap, the gap at `pos`.
  void MakeGap(TTextPos pos, TTextPos length);
  void Reallocate(TTextPos capacity);

  // data_[0, gapStart_) and data_[gapEnd_, size_) hold the text; size_ is the buffer's size.
  char16_t* data_ = nullptr;
  TTextPos size_ = 0;
  TTextPos gapStart_ = 0;
  TTextPos gapEnd_ = 0;
  // data_[0, ready_) has been written, or its pages asked for ahead of the appending.
  TTextPos ready_ = 0;
  std::vector<TTextPos> lineStarts_{0};
};

// UTF-16 helpers of the text rules.
constexpr bool IsHighSurrogate(char16_t c) noexcept {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) noexcept {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// `text` with CR LF, a lone CR, and the Unicode line and paragraph separators as "\n".
std::u16string NormalizedBreaks(std::u16string_view text);

}  // namespace karvelin
