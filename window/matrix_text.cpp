/*
 * Keeps the text as UTF-16 units in one realloc'd block with a gap in it, plus the sorted start of
 * every line. Each edit first moves the gap to the edit position with MoveGap. When the gap is too
 * small, MakeGap grows the block through Reallocate with the gap at the end. Insert then fills the
 * gap and Remove widens it, and the line starts after the edit shift. At and Mid map positions
 * past gapStart_ onto the stored part after the gap. BeginAppend and EndAppend come in pairs.
 */
#include "matrix_text.h"

#include <QChar>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cp1252.h"

namespace karvelin {

// The moved-from object is left as the empty text, a null block with one line start 0, so its
// destructor and later use still work.
TMatrixText::TMatrixText(TMatrixText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      gapStart_(std::exchange(other.gapStart_, 0)),
      gapEnd_(std::exchange(other.gapEnd_, 0)),
      lineStarts_(std::exchange(other.lineStarts_, {0})) {}

TMatrixText& TMatrixText::operator=(TMatrixText&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    gapStart_ = std::exchange(other.gapStart_, 0);
    gapEnd_ = std::exchange(other.gapEnd_, 0);
    lineStarts_ = std::exchange(other.lineStarts_, {0});
  }
  return *this;
}

TMatrixText::~TMatrixText() {
  std::free(data_);
}

// The next line's start minus one drops the '\n'; the last line runs to Length(). Example:
// "ab\ncd" has starts {0, 3}, and both lines are 2 long.
qsizetype TMatrixText::LineLength(qsizetype line) const noexcept {
  const qsizetype end = line + 1 < LineCount() ? LineStart(line + 1) - 1 : Length();
  return end - LineStart(line);
}

qsizetype TMatrixText::LineOf(qsizetype pos) const noexcept {
  const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  return static_cast<qsizetype>(next - lineStarts_.begin()) - 1;
}

// Walks every line, so this costs as much as the line count.
qsizetype TMatrixText::LongestLine() const noexcept {
  qsizetype longest = 0;
  for (qsizetype line = 0; line < LineCount(); ++line)
    longest = std::max(longest, LineLength(line));
  return longest;
}

// Copies the part before the gap, then the rest from beyond it. Example: gapStart_ 5, a gap of 10,
// pos 3 and length 4 copy data_[3..4], then data_[15..16].
QString TMatrixText::Mid(qsizetype pos, qsizetype length) const {
  pos = std::clamp<qsizetype>(pos, 0, Length());
  length = std::clamp<qsizetype>(length, 0, Length() - pos);
  QString text(length, Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(text.data());
  const qsizetype before = std::clamp<qsizetype>(gapStart_ - pos, 0, length);
  if (before > 0) std::memcpy(out, data_ + pos, Index(before) * sizeof(char16_t));
  if (length > before)
    std::memcpy(out + before, data_ + pos + before + GapLength(),
                Index(length - before) * sizeof(char16_t));
  return text;
}

std::string TMatrixText::ToCp1252Lines() const {
  // The two halves go through the encoder apart; a surrogate pair that the gap splits goes
  // through whole between them, so that it stays one character.
  const bool splitPair = gapStart_ > 0 && gapStart_ < Length() &&
                         QChar::isHighSurrogate(data_[gapStart_ - 1]) &&
                         QChar::isLowSurrogate(data_[gapEnd_]);
  // With a split pair, the first half stops before the high surrogate and the second half starts
  // after the low one.
  const qsizetype before = gapStart_ - (splitPair ? 1 : 0);
  const qsizetype after = gapEnd_ + (splitPair ? 1 : 0);
  std::string text = Utf16ToCp1252Lines({data_, Index(before)});
  if (splitPair) {
    const char16_t pair[] = {data_[gapStart_ - 1], data_[gapEnd_]};
    text += Utf16ToCp1252Lines({pair, 2});
  }
  if (after < size_) text += Utf16ToCp1252Lines({data_ + after, Index(size_ - after)});
  return text;
}

// Moving left copies the n units before the gap to its far end; moving right copies the n units
// after it to its start. Line starts count text positions, which the gap does not change.
void TMatrixText::MoveGap(qsizetype pos) noexcept {
  if (pos < gapStart_) {
    const qsizetype n = gapStart_ - pos;
    std::memmove(data_ + gapEnd_ - n, data_ + pos, Index(n) * sizeof(char16_t));
    gapStart_ = pos;
    gapEnd_ -= n;
  } else if (pos > gapStart_) {
    const qsizetype n = pos - gapStart_;
    std::memmove(data_ + gapStart_, data_ + gapEnd_, Index(n) * sizeof(char16_t));
    gapStart_ = pos;
    gapEnd_ += n;
  }
}

// Setting gapEnd_ to the new capacity puts all the new room in the gap. At least one unit is
// always requested.
void TMatrixText::Reallocate(qsizetype capacity) {
  // The gap is at the end here. A large block is mapped memory, which the C library resizes
  // without copying and whose untouched pages cost nothing.
  void* data = std::realloc(data_, std::max<std::size_t>(1, Index(capacity)) * sizeof(char16_t));
  if (!data) throw std::bad_alloc();
  data_ = static_cast<char16_t*>(data);
  size_ = capacity;
  gapEnd_ = capacity;
}

// Example: 1000 units used and 10 needed give a slack of 125 and a capacity of 1135; a 100-unit
// text gets the floor of 64.
void TMatrixText::MakeGap(qsizetype pos, qsizetype length) {
  if (GapLength() < length) {
    const qsizetype used = Length();
    MoveGap(used);
    // A gap of its own size would mean touching as much fresh memory as the text moves into;
    // a modest one is refilled often enough.
    Reallocate(used + length + std::clamp<qsizetype>(used / 8, 64, qsizetype{1} << 20));
  }
  MoveGap(pos);
}

// `length` is the whole capacity. The gap goes to the end for the reallocation and back
// afterwards, so the next edit there moves nothing.
void TMatrixText::Reserve(qsizetype length) {
  if (length <= size_) return;
  const qsizetype pos = gapStart_;
  MoveGap(Length());
  Reallocate(length);
  MoveGap(pos);
}

void TMatrixText::Squeeze() {
  if (GapLength() == 0) return;
  MoveGap(Length());
  if (Length() == 0) {
    std::free(std::exchange(data_, nullptr));
    size_ = gapStart_ = gapEnd_ = 0;
    return;
  }
  Reallocate(Length());
}

// Each '\n' at pos + i starts a line at pos + i + 1. Later starts shift by n, and the new ones go
// in right after `line`, which keeps the starts sorted. Example: "x\ny" inserted at 1 into
// "ab\ncd" turns {0, 3} into {0, 3, 6}.
void TMatrixText::Insert(qsizetype pos, QStringView text) {
  const qsizetype n = text.size();
  if (n == 0) return;
  MakeGap(pos, n);
  std::memcpy(data_ + gapStart_, text.utf16(), Index(n) * sizeof(char16_t));
  gapStart_ += n;

  const qsizetype line = LineOf(pos);
  std::vector<qsizetype> added;
  for (qsizetype i = 0; i < n; ++i)
    if (text[i] == u'\n') added.push_back(pos + i + 1);
  for (std::size_t i = Index(line) + 1; i < lineStarts_.size(); ++i) lineStarts_[i] += n;
  lineStarts_.insert(lineStarts_.begin() + line + 1, added.begin(), added.end());
}

// Starts in (pos, pos + length] go, since the '\n' before each of them was removed. Example:
// Remove(2, 1) on "ab\ncd" leaves {0}.
void TMatrixText::Remove(qsizetype pos, qsizetype length) {
  pos = std::clamp<qsizetype>(pos, 0, Length());
  length = std::clamp<qsizetype>(length, 0, Length() - pos);
  if (length == 0) return;
  MoveGap(pos);
  gapEnd_ += length;
  // The lines that began inside the removed part go; the later ones move up.
  const auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  const auto last = std::upper_bound(first, lineStarts_.end(), pos + length);
  const auto kept = lineStarts_.erase(first, last);
  for (auto it = kept; it != lineStarts_.end(); ++it) *it -= length;
}

void TMatrixText::Clear() {
  std::free(std::exchange(data_, nullptr));
  size_ = gapStart_ = gapEnd_ = 0;
  lineStarts_.assign(1, 0);
}

// Unlike Clear, the whole block becomes the gap, so the next text is written into memory already
// owned.
void TMatrixText::Empty() noexcept {
  gapStart_ = 0;
  gapEnd_ = size_;
  lineStarts_.assign(1, 0);
}

char16_t* TMatrixText::BeginAppend(qsizetype length) {
  MakeGap(Length(), length);
  return data_ + gapStart_;
}

// Scans the units filled in since BeginAppend for '\n' and records the lines they start.
void TMatrixText::EndAppend(qsizetype length) {
  const char16_t* added = data_ + gapStart_;
  for (qsizetype i = 0; i < length; ++i)
    if (added[i] == u'\n') lineStarts_.push_back(gapStart_ + i + 1);
  gapStart_ += length;
}

}  // namespace karvelin
