#include "text_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "cp1252.h"
#include "page_prefetch.h"

namespace karvelin {
namespace {

// Fresh room of a large text is made ready this far ahead of the appending (page_prefetch.h),
// asked for in steps of half of it: the pages the writing reaches next, never many more than it
// fills, so that the peak stays what the text takes.
constexpr TTextPos kPrefetchAhead = TTextPos{8} << 20;  // 16 MiB

// Before a buffer of `size` units goes back or moves, no page of it is asked for any more.
void ForgetPages(TTextPos size) noexcept {
  if (size >= kPrefetchAhead) CancelPagePrefetch();
}

}  // namespace

TTextBuffer::TTextBuffer(TTextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      gapStart_(std::exchange(other.gapStart_, 0)),
      gapEnd_(std::exchange(other.gapEnd_, 0)),
      ready_(std::exchange(other.ready_, 0)),
      lineStarts_(std::exchange(other.lineStarts_, {0})) {}

TTextBuffer& TTextBuffer::operator=(TTextBuffer&& other) noexcept {
  if (this != &other) {
    ForgetPages(size_);
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    gapStart_ = std::exchange(other.gapStart_, 0);
    gapEnd_ = std::exchange(other.gapEnd_, 0);
    ready_ = std::exchange(other.ready_, 0);
    lineStarts_ = std::exchange(other.lineStarts_, {0});
  }
  return *this;
}

TTextBuffer::~TTextBuffer() {
  ForgetPages(size_);
  std::free(data_);
}

TTextPos TTextBuffer::LineLength(TTextPos line) const noexcept {
  const TTextPos end = line + 1 < LineCount() ? LineStart(line + 1) - 1 : Length();
  return end - LineStart(line);
}

TTextPos TTextBuffer::LineOf(TTextPos pos) const noexcept {
  const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  return static_cast<TTextPos>(next - lineStarts_.begin()) - 1;
}

TTextPos TTextBuffer::LongestLine() const noexcept {
  TTextPos longest = 0;
  for (TTextPos line = 0; line < LineCount(); ++line) longest = std::max(longest, LineLength(line));
  return longest;
}

std::u16string TTextBuffer::Mid(TTextPos pos, TTextPos length) const {
  pos = std::clamp<TTextPos>(pos, 0, Length());
  length = std::clamp<TTextPos>(length, 0, Length() - pos);
  std::u16string text(Index(length), u'\0');
  CopyTo(pos, length, text.data());
  return text;
}

void TTextBuffer::CopyTo(TTextPos pos, TTextPos length, char16_t* out) const noexcept {
  const TTextPos before = std::clamp<TTextPos>(gapStart_ - pos, 0, length);
  if (before > 0) std::memcpy(out, data_ + pos, Index(before) * sizeof(char16_t));
  if (length > before)
    std::memcpy(out + before, data_ + pos + before + GapLength(),
                Index(length - before) * sizeof(char16_t));
}

std::string TTextBuffer::ToCp1252Lines() const {
  // The two halves go through the encoder apart; a surrogate pair that the gap splits goes
  // through whole between them, so that it stays one character.
  const bool splitPair = gapStart_ > 0 && gapStart_ < Length() &&
                         IsHighSurrogate(data_[gapStart_ - 1]) && IsLowSurrogate(data_[gapEnd_]);
  const TTextPos before = gapStart_ - (splitPair ? 1 : 0);
  const TTextPos after = gapEnd_ + (splitPair ? 1 : 0);
  std::string text = Utf16ToCp1252Lines({data_, Index(before)});
  if (splitPair) {
    const char16_t pair[] = {data_[gapStart_ - 1], data_[gapEnd_]};
    text += Utf16ToCp1252Lines({pair, 2});
  }
  if (after < size_) text += Utf16ToCp1252Lines({data_ + after, Index(size_ - after)});
  return text;
}

void TTextBuffer::MoveGap(TTextPos pos) noexcept {
  if (pos < gapStart_) {
    const TTextPos n = gapStart_ - pos;
    std::memmove(data_ + gapEnd_ - n, data_ + pos, Index(n) * sizeof(char16_t));
    gapStart_ = pos;
    gapEnd_ -= n;
  } else if (pos > gapStart_) {
    const TTextPos n = pos - gapStart_;
    std::memmove(data_ + gapStart_, data_ + gapEnd_, Index(n) * sizeof(char16_t));
    gapStart_ = pos;
    gapEnd_ += n;
  }
}

void TTextBuffer::Reallocate(TTextPos capacity) {
  // The gap is at the end here. A large block is mapped memory, which the C library resizes
  // without copying and whose untouched pages cost nothing.
  ForgetPages(size_);
  // What lies beyond the old buffer, or beyond a shorter one, is fresh.
  ready_ = std::min({ready_, size_, capacity});
  void* data = std::realloc(data_, std::max<std::size_t>(1, Index(capacity)) * sizeof(char16_t));
  if (!data) throw std::bad_alloc();
  data_ = static_cast<char16_t*>(data);
  size_ = capacity;
  gapEnd_ = capacity;
}

void TTextBuffer::MakeGap(TTextPos pos, TTextPos length) {
  if (GapLength() < length) {
    const TTextPos used = Length();
    MoveGap(used);
    // A gap of its own size would mean touching as much fresh memory as the text moves into;
    // a modest one is refilled often enough.
    Reallocate(used + length + std::clamp<TTextPos>(used / 8, 64, TTextPos{1} << 20));
  }
  MoveGap(pos);
}

void TTextBuffer::Reserve(TTextPos length) {
  if (length <= size_) return;
  const TTextPos pos = gapStart_;
  MoveGap(Length());
  Reallocate(length);
  MoveGap(pos);
}

void TTextBuffer::Squeeze() {
  if (GapLength() == 0) return;
  MoveGap(Length());
  if (Length() == 0) {
    ForgetPages(size_);
    ready_ = 0;
    std::free(std::exchange(data_, nullptr));
    size_ = gapStart_ = gapEnd_ = 0;
    return;
  }
  Reallocate(Length());
}

void TTextBuffer::Insert(TTextPos pos, std::u16string_view text) {
  const TTextPos n = text.size();
  if (n == 0) return;
  MakeGap(pos, n);
  std::memcpy(data_ + gapStart_, text.data(), Index(n) * sizeof(char16_t));
  gapStart_ += n;

  const TTextPos line = LineOf(pos);
  std::vector<TTextPos> added;
  for (TTextPos i = 0; i < n; ++i)
    if (text[Index(i)] == u'\n') added.push_back(pos + i + 1);
  for (std::size_t i = Index(line) + 1; i < lineStarts_.size(); ++i) lineStarts_[i] += n;
  lineStarts_.insert(lineStarts_.begin() + line + 1, added.begin(), added.end());
}

void TTextBuffer::Remove(TTextPos pos, TTextPos length) {
  pos = std::clamp<TTextPos>(pos, 0, Length());
  length = std::clamp<TTextPos>(length, 0, Length() - pos);
  if (length == 0) return;
  MoveGap(pos);
  gapEnd_ += length;
  // The lines that began inside the removed part go; the later ones move up.
  const auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  const auto last = std::upper_bound(first, lineStarts_.end(), pos + length);
  const auto kept = lineStarts_.erase(first, last);
  for (auto it = kept; it != lineStarts_.end(); ++it) *it -= length;
}

void TTextBuffer::Clear() {
  ForgetPages(size_);
  ready_ = 0;
  std::free(std::exchange(data_, nullptr));
  size_ = gapStart_ = gapEnd_ = 0;
  lineStarts_.assign(1, 0);
}

void TTextBuffer::Empty() noexcept {
  gapStart_ = 0;
  gapEnd_ = size_;
  lineStarts_.assign(1, 0);
}

char16_t* TTextBuffer::BeginAppend(TTextPos length) {
  MakeGap(Length(), length);
  return data_ + gapStart_;
}

void TTextBuffer::EndAppend(TTextPos length) {
  const char16_t* added = data_ + gapStart_;
  for (TTextPos i = 0; i < length; ++i)
    if (added[i] == u'\n') lineStarts_.push_back(gapStart_ + i + 1);
  gapStart_ += length;
  // Appending at the end of a large buffer: its next fresh pages are asked for ahead.
  if (gapEnd_ == size_ && gapStart_ + kPrefetchAhead / 2 > ready_ && ready_ < size_ &&
      size_ >= kPrefetchAhead) {
    const TTextPos from = std::max(ready_, gapStart_);
    ready_ = std::min(size_, gapStart_ + kPrefetchAhead);
    PrefetchPages(data_ + from, Index(ready_ - from) * sizeof(char16_t));
  }
}

namespace {

bool IsBreak(char16_t c) noexcept {
  return c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029';
}

}  // namespace

std::u16string NormalizedBreaks(std::u16string_view text) {
  std::u16string normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    normal += IsBreak(c) ? u'\n' : c;
  }
  return normal;
}

}  // namespace karvelin
