#pragma once

// The output area's text: one UTF-16 buffer with a gap at the place of the last edit, and the
// start of every line. A line break is one '\n'; a text of k line breaks has k + 1 lines, the
// empty text one empty line. Edits cost the distance the gap moves plus the number of lines,
// never a copy of the whole text; appending at the end, as a conversion run does, moves nothing.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <vector>

namespace karvelin {

class TMatrixText {
 public:
  TMatrixText() = default;
  explicit TMatrixText(QStringView text) { Insert(0, text); }
  TMatrixText(TMatrixText&& other) noexcept;
  TMatrixText& operator=(TMatrixText&& other) noexcept;
  TMatrixText(const TMatrixText&) = delete;
  TMatrixText& operator=(const TMatrixText&) = delete;
  ~TMatrixText();

  qsizetype Length() const noexcept { return size_ - GapLength(); }
  qsizetype LineCount() const noexcept { return static_cast<qsizetype>(lineStarts_.size()); }
  qsizetype LineStart(qsizetype line) const noexcept { return lineStarts_[Index(line)]; }
  // The line's characters without its line break.
  qsizetype LineLength(qsizetype line) const noexcept;
  qsizetype LineEnd(qsizetype line) const noexcept { return LineStart(line) + LineLength(line); }
  // The line that holds the character at `pos` (0 <= pos <= Length()).
  qsizetype LineOf(qsizetype pos) const noexcept;
  // The longest line in characters.
  qsizetype LongestLine() const noexcept;

  char16_t At(qsizetype pos) const noexcept {
    return pos < gapStart_ ? data_[pos] : data_[pos + GapLength()];
  }
  QString Mid(qsizetype pos, qsizetype length) const;
  QString ToString() const { return Mid(0, Length()); }
  // The text in Windows-1252 with every line break as CR LF.
  std::string ToCp1252Lines() const;

  // Inserts `text` at `pos`; '\n' breaks lines, every other character is kept as it is.
  void Insert(qsizetype pos, QStringView text);
  void Remove(qsizetype pos, qsizetype length);
  void Clear();
  // Empties the text but keeps its buffer, pages and all, for the next text to be written into.
  void Empty() noexcept;
  // Makes room for `length` characters in all, so that appending up to there allocates nothing.
  void Reserve(qsizetype length);
  // Gives back what a Reserve left unused.
  void Squeeze();

  // Appending without a copy: room for `length` characters at the end, to be filled in before
  // EndAppend(length) takes them into the text (and its lines).
  char16_t* BeginAppend(qsizetype length);
  void EndAppend(qsizetype length);

 private:
  static std::size_t Index(qsizetype i) noexcept { return static_cast<std::size_t>(i); }
  qsizetype GapLength() const noexcept { return gapEnd_ - gapStart_; }
  void MoveGap(qsizetype pos) noexcept;
  // At least `length` free characters in the gap, the gap at `pos`.
  void MakeGap(qsizetype pos, qsizetype length);
  void Reallocate(qsizetype capacity);

  // data_[0, gapStart_) and data_[gapEnd_, size_) hold the text; size_ is the buffer's size.
  char16_t* data_ = nullptr;
  qsizetype size_ = 0;
  qsizetype gapStart_ = 0;
  qsizetype gapEnd_ = 0;
  std::vector<qsizetype> lineStarts_{0};
};

}  // namespace karvelin
