/*
 * Holds the output area's text as a vector of lines without break characters, plus length_, a
 * running count of all other characters; Clear keeps one empty line. Positions are (line, column)
 * pairs clamped to the text, and offsets count each break as one character. Insert, Remove and
 * Range take text whose only break is '\n', which NormalizedBreaks produces. ToCp1252Lines and
 * ToCrLfText write each break as CR LF. TAreaLines decodes CP1252 rows into this text, and where
 * FitLine reports that a row does not fit whole, it keeps the part that fits and throws.
 */
#include "area_text.h"

#include <algorithm>

#include "cp1252.h"
#include "errors.h"

namespace karvelin::win32 {

// A line past the last maps to End(), and a column past the line's end is cut back to it: column 9
// on "abc" becomes 3.
TTextPos TAreaText::Clamp(TTextPos pos) const noexcept {
  if (pos.Line >= lines_.size()) return End();
  pos.Column = std::min(pos.Column, lines_[pos.Line].size());
  return pos;
}

TTextPos TAreaText::Insert(TTextPos pos, std::wstring_view text) {
  pos = Clamp(pos);
  // Only '\n' counts as a break here; a CR would be stored as an ordinary character.
  const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n'));
  if (breaks == 0) {
    lines_[pos.Line].insert(pos.Column, text);
    length_ += text.size();
    return {pos.Line, pos.Column + text.size()};
  }
  // Inserting "1\n2" at column 2 of "abXY" works as follows. The line is cut to "ab" with tail
  // "XY" and becomes "ab1". A new line "2XY" follows it, and the call returns {line + 1, 1}.
  std::wstring& first = lines_[pos.Line];
  std::wstring tail = first.substr(pos.Column);
  first.erase(pos.Column);
  std::vector<std::wstring> added;
  added.reserve(breaks);
  std::size_t start = 0;
  std::size_t end = text.find(L'\n');
  first.append(text.substr(0, end));
  while (end != std::wstring_view::npos) {
    start = end + 1;
    end = text.find(L'\n', start);
    added.emplace_back(text.substr(start, end == std::wstring_view::npos ? end : end - start));
  }
  // The position is taken before the tail is appended, so it points just behind the inserted text
  // and not behind the tail.
  const TTextPos behind{pos.Line + breaks, added.back().size()};
  added.back().append(tail);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos.Line + 1),
                std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  // length_ counts no break characters, so the breaks are taken out again: "1\n2" adds 2.
  length_ += text.size() - breaks;
  return behind;
}

std::wstring TAreaText::Remove(TTextPos from, TTextPos to) {
  from = Clamp(from);
  to = Clamp(to);
  // Both ends are clamped and put in order, so the arguments may come in either order.
  if (to < from) std::swap(from, to);
  std::wstring removed = Range(from, to);
  if (from.Line == to.Line) {
    lines_[from.Line].erase(from.Column, to.Column - from.Column);
  } else {
    std::wstring& first = lines_[from.Line];
    first.erase(from.Column);
    // The line at `to` contributes its rest to the first line; then the lines from from.Line + 1
    // through to.Line are erased.
    first.append(lines_[to.Line], to.Column);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from.Line + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(to.Line + 1));
  }
  // `removed` holds one '\n' per joined line, and length_ never counted those. Removing "c\nd"
  // therefore lowers length_ by 2.
  length_ -= removed.size() - (to.Line - from.Line);
  return removed;
}

// The result joins lines with '\n'. On lines "ab" and "cd", the range from {0,1} to {1,1} is
// "b\nc".
std::wstring TAreaText::Range(TTextPos from, TTextPos to) const {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  if (from.Line == to.Line) return lines_[from.Line].substr(from.Column, to.Column - from.Column);
  std::wstring out = lines_[from.Line].substr(from.Column);
  for (std::size_t line = from.Line + 1; line < to.Line; ++line) {
    out += L'\n';
    out += lines_[line];
  }
  out += L'\n';
  out.append(lines_[to.Line], 0, to.Column);
  return out;
}

void TAreaText::Clear() {
  lines_.assign(1, std::wstring());
  length_ = 0;
}

// The row goes onto the last line and a new empty line is started. After appends the text ends on
// an empty line, and the break adds nothing to length_.
void TAreaText::AppendLine(std::wstring_view text) {
  lines_.back().append(text);
  lines_.emplace_back();
  length_ += text.size();
}

std::string TAreaText::ToCp1252Lines() const {
  std::string out;
  // Two bytes for each CR LF between lines; the encoder's output may differ in size, so this is
  // only a hint.
  out.reserve(length_ + 2 * (lines_.size() - 1));
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    if (line > 0) out += "\r\n";
    // The one encoder of the program's saved text; each line holds no break of its own.
    const std::wstring& text = lines_[line];
    out += Utf16ToCp1252Lines(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  }
  return out;
}

std::wstring TAreaText::ToCrLfText(TTextPos from, TTextPos to) const {
  const std::wstring range = Range(from, to);
  std::wstring out;
  // One extra character per break, with the line distance taken in either order, since Range
  // accepts swapped ends.
  out.reserve(range.size() + (to.Line > from.Line ? to.Line - from.Line : from.Line - to.Line));
  for (const wchar_t c : range) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// Each break counts as one step. On lines "ab" and "c", two steps from {0,1} reach {1,0}, and a
// count that runs past the last line gives End().
TTextPos TAreaText::Advance(TTextPos pos, std::size_t count) const noexcept {
  pos = Clamp(pos);
  while (count > 0) {
    const std::size_t rest = lines_[pos.Line].size() - pos.Column;
    if (count <= rest) {
      pos.Column += count;
      break;
    }
    if (pos.Line + 1 >= lines_.size()) return End();
    count -= rest + 1;
    ++pos.Line;
    pos.Column = 0;
  }
  return pos;
}

std::size_t TAreaText::Offset(TTextPos pos) const noexcept {
  pos = Clamp(pos);
  std::size_t offset = 0;
  // Each earlier line adds its size plus one for its break, so {1,0} on lines "ab" and "c" is
  // offset 3, matching Advance.
  for (std::size_t line = 0; line < pos.Line; ++line) offset += lines_[line].size() + 1;
  return offset + pos.Column;
}

// CR LF, a lone CR, LF, U+2028 and U+2029 each become one '\n': "a\r\r\nb" becomes "a\n\nb".
std::wstring NormalizedBreaks(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') {
      out += L'\n';
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (c == 0x2028 || c == 0x2029) {
      out += L'\n';
    } else {
      out += c;
    }
  }
  return out;
}

void TAreaLines::Clear() {
  text_.Clear();
  row_.clear();
  // The row buffer's memory is freed too, not just emptied.
  row_.shrink_to_fit();
}

void TAreaLines::Add(std::string_view text) {
  // Only fit.TextLength bytes are decoded, one character each, into the reused row_ buffer.
  const TLineFit fit = FitLine(capacity_, TextLength(), text.size());
  row_.resize(fit.TextLength);
  for (std::size_t i = 0; i < fit.TextLength; ++i)
    row_[i] = static_cast<wchar_t>(Cp1252ToUnicode(static_cast<unsigned char>(text[i])));
  if (fit.Whole) {
    text_.AppendLine(row_);
    return;
  }
  // What fits stays: the text, and a lone CR as a break of its own.
  if (fit.BreakLength > 0) {
    text_.AppendLine(row_);
  } else {
    text_.Insert(text_.End(), row_);
  }
  // The throw comes after the part that fits has been stored, so the area keeps the cut text and
  // the caller still sees the error.
  throw EOutOfResources(kMsgLineInsertFailed);
}

// The result is the characters plus one per break, since length_ counts none and there is one
// break fewer than lines.
std::size_t TAreaLines::TextLength() const {
  // Every break is CR LF in the text the run sees.
  return text_.Length() + (text_.LineCount() - 1);
}

void TAreaLines::Show() noexcept {
  // Nothing happens while no show_ callback is set.
  if (show_) show_(context_);
}

}  // namespace karvelin::win32
