/*
 * Keeps the editable text together with caret, anchor and undo and redo stacks, and tells the
 * layout and an observer of each change. Every text change goes through Apply, which reads the
 * edited line's old shape before changing the buffer, then informs the layout through Edited,
 * bumps revision_ and reports TextChanged; Edit wraps Apply with undo recording and caret
 * placement. Swapping the whole text goes through Replaced, which empties both histories. Caret
 * moves compute a target first and report through CaretChanged, which compares the selection
 * before and after. Word moves and word selection group runs of units by CharClass.
 */
#include "text_model.h"

#include <algorithm>

namespace karvelin {

// Returns 0 for blanks, 1 for word units and 2 for punctuation and symbols; callers only compare
// classes for equality, so runs of one class make a word or a gap.
int CharClass(char16_t c) noexcept {
  // Blanks: the ASCII ones and the Unicode spaces.
  if (c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
      (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
      c == 0x3000)
    return 0;
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_')
    return 1;
  if (c < 0x80) return 2;
  // Latin-1's punctuation and symbols, and the general punctuation block; everything else
  // beyond ASCII counts as a letter (the matrix holds no other kind).
  if ((c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB2 && c != 0xB3 && c != 0xB5 && c != 0xB9 &&
       c != 0xBA && (c < 0xBC || c > 0xBE)) ||
      c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
      (c >= 0x3001 && c <= 0x3003))
    return 2;
  if (c < 0xA0) return 2;  // C1 controls
  return 1;
}

// The layout holds a reference to text_; Adopt and Release move new contents into text_ rather
// than replacing the object, so that reference stays valid.
TTextModel::TTextModel() : layout_(text_) {}

// --- The whole text -----------------------------------------------------------------------------

void TTextModel::Replaced(TTextPos oldLength) {
  // The selection is read before the caret is reset so CaretChanged can compare; undo records hold
  // positions in the old text, so both histories go.
  const TTextRange before = Selection();
  caret_ = anchor_ = 0;
  preferredX_ = -1;
  undo_.clear();
  redo_.clear();
  layout_.Replaced();
  ++revision_;
  if (observer_) observer_->TextReplaced(oldLength);
  CaretChanged(before);
}

void TTextModel::SetText(std::u16string_view text) {
  Adopt(TTextBuffer(NormalizedBreaks(text)));
}

void TTextModel::Adopt(TTextBuffer&& text) {
  // Read before the move, which gives text_ the new contents.
  const TTextPos oldLength = text_.Length();
  text_ = std::move(text);
  Replaced(oldLength);
}

TTextBuffer TTextModel::Release() {
  const TTextPos oldLength = text_.Length();
  TTextBuffer text = std::move(text_);
  text_ = TTextBuffer();
  Replaced(oldLength);
  return text;
}

void TTextModel::Clear() {
  Adopt(TTextBuffer());
}

void TTextModel::Append(std::u16string_view text) {
  // Goes through Apply, not Edit: the appended text enters no undo record and the caret and
  // selection stay where they are.
  Apply(text_.Length(), 0, NormalizedBreaks(text));
}

// --- Caret and selection ------------------------------------------------------------------------

TTextRange TTextModel::Selection() const noexcept {
  return {std::min(caret_, anchor_), std::max(caret_, anchor_)};
}

std::u16string TTextModel::SelectedText() const {
  const TTextRange range = Selection();
  return text_.Mid(range.Start, range.End - range.Start);
}

void TTextModel::CaretChanged(TTextRange before) {
  if (!observer_) return;
  // Only a selection that was or is there can change; a caret move alone is none.
  const TTextRange after = Selection();
  // A caret moving from 5 to 6 with nothing selected compares (5,5) with (6,6): different, yet
  // both empty, so false; (2,5) becoming (5,5) gives true.
  observer_->CaretMoved(before != after &&
                        (before.Start != before.End || after.Start != after.End));
}

void TTextModel::SetSelection(TTextPos anchor, TTextPos caret) {
  const TTextRange before = Selection();
  // Each end is clamped on its own; the remembered x is dropped so the next Up or Down measures
  // from the new caret.
  anchor_ = std::clamp<TTextPos>(anchor, 0, text_.Length());
  caret_ = std::clamp<TTextPos>(caret, 0, text_.Length());
  preferredX_ = -1;
  CaretChanged(before);
}

void TTextModel::SelectAll() {
  SetSelection(0, text_.Length());
}

TTextRange TTextModel::WordAt(TTextPos pos) const {
  pos = std::clamp<TTextPos>(pos, 0, text_.Length());
  const TTextPos line = text_.LineOf(pos);
  const TTextPos start = text_.LineStart(line);
  const TTextPos end = text_.LineEnd(line);
  TTextPos from = pos;
  TTextPos to = pos;
  // At the line's end, which is also where its break sits, the range is empty; on a blank the run
  // of blanks is selected.
  if (pos < end) {
    const int cls = CharClass(text_.At(pos));
    while (from > start && CharClass(text_.At(from - 1)) == cls) --from;
    while (to < end && CharClass(text_.At(to)) == cls) ++to;
  }
  return {from, to};
}

void TTextModel::SelectWordAt(TTextPos pos) {
  const TTextRange word = WordAt(pos);
  SetSelection(word.Start, word.End);
}

void TTextModel::SelectLineAt(TTextPos pos) {
  const TTextPos line = text_.LineOf(std::clamp<TTextPos>(pos, 0, text_.Length()));
  // With its line break, where it has one.
  const TTextPos end = line + 1 < text_.LineCount() ? text_.LineStart(line + 1) : text_.Length();
  SetSelection(text_.LineStart(line), end);
}

// The one pair rule of moves and deletions: a high half followed by a low half is one character,
// a half without its partner (a paste can bring one) a character of its own.
TTextPos TTextModel::NextCharPosition(TTextPos pos) const noexcept {
  if (pos >= text_.Length()) return text_.Length();
  // A lone half, or a high half at the very end, counts as one unit.
  const bool pair = pos + 1 < text_.Length() && IsHighSurrogate(text_.At(pos)) &&
                    IsLowSurrogate(text_.At(pos + 1));
  return pos + (pair ? 2 : 1);
}

TTextPos TTextModel::PreviousCharPosition(TTextPos pos) const noexcept {
  if (pos <= 0) return 0;
  const bool pair = pos > 1 && IsLowSurrogate(text_.At(pos - 1)) && IsHighSurrogate(text_.At(pos - 2));
  return pos - (pair ? 2 : 1);
}

TTextPos TTextModel::NextWord(TTextPos pos) const {
  const TTextPos end = text_.LineEnd(text_.LineOf(pos));
  // At a line's end the step crosses the break to the next line's start, or stays at Length on the
  // last line.
  if (pos >= end) return std::min(pos + 1, text_.Length());
  const int cls = CharClass(text_.At(pos));
  // A word run is skipped and then the blanks after it; starting on blanks skips only those: in
  // "foo  bar", 0 goes to 5.
  if (cls != 0)
    while (pos < end && CharClass(text_.At(pos)) == cls) ++pos;
  while (pos < end && CharClass(text_.At(pos)) == 0) ++pos;
  return pos;
}

TTextPos TTextModel::PreviousWord(TTextPos pos) const {
  const TTextPos start = text_.LineStart(text_.LineOf(pos));
  // At a line's start the step goes back over the break to the previous line's end.
  if (pos <= start) return std::max<TTextPos>(0, pos - 1);
  while (pos > start && CharClass(text_.At(pos - 1)) == 0) --pos;
  if (pos > start) {
    const int cls = CharClass(text_.At(pos - 1));
    while (pos > start && CharClass(text_.At(pos - 1)) == cls) --pos;
  }
  return pos;
}

TTextPos TTextModel::VerticalTarget(TTextPos pos, TTextPos lines, double& preferredX) const {
  const TTextPos line = text_.LineOf(pos);
  // A negative value means no remembered x: the caret's own x is measured and written back through
  // the reference for the caller to keep.
  if (preferredX < 0) preferredX = layout_.ColumnX(line, pos - text_.LineStart(line));
  // Clamped to the first and last line, so a page move past either end lands on that line at the
  // same x.
  const TTextPos target = std::clamp<TTextPos>(line + lines, 0, text_.LineCount() - 1);
  return text_.LineStart(target) + layout_.ColumnAt(target, preferredX);
}

// Computes the target only: caret_ and preferredX_ are left alone, and vertical cases work on a
// local copy of the remembered x.
TTextPos TTextModel::MoveTarget(TCaretMove move, bool select, TTextPos pageLines) const {
  double preferredX = preferredX_;
  const TTextPos line = text_.LineOf(caret_);
  switch (move) {
    case TCaretMove::NextChar:
      // With a selection and no extending, the move collapses to the selection's edge instead of
      // stepping past it.
      if (HasSelection() && !select) return Selection().End;
      return NextCharPosition(caret_);
    case TCaretMove::PreviousChar:
      if (HasSelection() && !select) return Selection().Start;
      return PreviousCharPosition(caret_);
    case TCaretMove::NextWord:
      return NextWord(caret_);
    case TCaretMove::PreviousWord:
      return PreviousWord(caret_);
    case TCaretMove::NextLine:
      return VerticalTarget(caret_, 1, preferredX);
    case TCaretMove::PreviousLine:
      return VerticalTarget(caret_, -1, preferredX);
    case TCaretMove::NextPage:
      return VerticalTarget(caret_, std::max<TTextPos>(1, pageLines), preferredX);
    case TCaretMove::PreviousPage:
      return VerticalTarget(caret_, -std::max<TTextPos>(1, pageLines), preferredX);
    case TCaretMove::LineStart:
      return text_.LineStart(line);
    case TCaretMove::LineEnd:
      return text_.LineEnd(line);
    case TCaretMove::DocumentStart:
      return 0;
    case TCaretMove::DocumentEnd:
      return text_.Length();
  }
  // Reached only for a value outside the listed moves; the caret then stays.
  return caret_;
}

void TTextModel::Move(TCaretMove move, bool select, TTextPos pageLines) {
  const bool vertical = move == TCaretMove::NextLine || move == TCaretMove::PreviousLine ||
                        move == TCaretMove::NextPage || move == TCaretMove::PreviousPage;
  double preferredX = preferredX_;
  TTextPos pos;
  if (vertical) {
    const TTextPos lines = move == TCaretMove::NextLine       ? 1
                           : move == TCaretMove::PreviousLine ? -1
                           : move == TCaretMove::NextPage     ? std::max<TTextPos>(1, pageLines)
                                                              : -std::max<TTextPos>(1, pageLines);
    // preferredX goes by reference, so the x from the first vertical move is stored below and
    // reused: from x 120 down onto a 3-unit line the caret lands at its end, and the next Down
    // returns near x 120.
    pos = VerticalTarget(caret_, lines, preferredX);
  } else {
    pos = MoveTarget(move, select, pageLines);
  }
  const TTextRange before = Selection();
  caret_ = std::clamp<TTextPos>(pos, 0, text_.Length());
  // Without extending, the anchor follows the caret and the selection collapses.
  if (!select) anchor_ = caret_;
  // Up and Down keep the x they started from, across short lines.
  preferredX_ = vertical ? preferredX : -1;
  CaretChanged(before);
}

TTextPos TTextModel::PositionAt(TTextPos line, double x) const {
  // The line is clamped here; ColumnAt itself maps any x at or below 0 to column 0.
  line = std::clamp<TTextPos>(line, 0, text_.LineCount() - 1);
  return text_.LineStart(line) + layout_.ColumnAt(line, x);
}

// --- Editing ------------------------------------------------------------------------------------

void TTextModel::Apply(TTextPos pos, TTextPos length, std::u16string_view inserted) {
  // Both lines and the column are read before Remove, while pos + length still points at the old
  // end of the removed part; the layout needs lastLine - line, the breaks removed.
  const TTextPos line = text_.LineOf(pos);
  const TTextPos lastLine = text_.LineOf(pos + length);
  const TTextPos column = pos - text_.LineStart(line);
  const TTextPos oldLength = text_.LineLength(line);
  // Removal first, then insertion at the same position; the observer gets the removed and inserted
  // counts.
  text_.Remove(pos, length);
  text_.Insert(pos, inserted);
  const auto addedLines =
      static_cast<TTextPos>(std::count(inserted.begin(), inserted.end(), u'\n'));
  layout_.Edited(line, lastLine, column, oldLength, addedLines);
  ++revision_;
  if (observer_) observer_->TextChanged(pos, length, static_cast<TTextPos>(inserted.size()));
}

void TTextModel::Edit(TTextPos pos, TTextPos length, std::u16string_view inserted, bool typing) {
  const TTextRange before = Selection();
  // The removed text and the caret and anchor are saved before Apply changes them, so Undo can
  // restore all three.
  TEdit edit{pos, text_.Mid(pos, length), std::u16string(inserted), caret_, anchor_, typing};
  Apply(pos, length, inserted);
  caret_ = anchor_ = pos + static_cast<TTextPos>(inserted.size());
  preferredX_ = -1;
  redo_.clear();
  // Characters typed one after the other are undone together, as in the platform's editors.
  bool joined = false;
  // A typed pure insertion that is not exactly one line break joins a typed record that removed
  // nothing and ends at pos: "a" typed at 10 then "b" at 11 leaves one record with Pos 10 and
  // "ab", undone in one step.
  if (typing && length == 0 && inserted != u"\n" && !undo_.empty()) {
    TEdit& last = undo_.back();
    if (last.Typing && last.Removed.empty() &&
        last.Pos + static_cast<TTextPos>(last.Inserted.size()) == pos) {
      last.Inserted += inserted;
      joined = true;
    }
  }
  if (!joined) undo_.push_back(std::move(edit));
  CaretChanged(before);
}

void TTextModel::Insert(std::u16string_view text) {
  const std::u16string inserted = NormalizedBreaks(text);
  // Empty after normalizing: nothing happens without a selection, while with one the empty
  // insertion deletes it.
  if (inserted.empty() && !HasSelection()) return;
  const TTextRange range = Selection();
  Edit(range.Start, range.End - range.Start, inserted);
}

void TTextModel::Type(std::u16string_view text) {
  const std::u16string typed = NormalizedBreaks(text);
  if (typed.empty()) return;
  const TTextRange range = Selection();
  Edit(range.Start, range.End - range.Start, typed, true);
}

void TTextModel::Replace(TTextPos pos, TTextPos length, std::u16string_view text) {
  pos = std::clamp<TTextPos>(pos, 0, text_.Length());
  length = std::clamp<TTextPos>(length, 0, text_.Length() - pos);
  const std::u16string inserted = NormalizedBreaks(text);
  // Both are clamped into the text since the range comes from the caller, not the selection.
  if (length == 0 && inserted.empty()) return;
  Edit(pos, length, inserted);
}

void TTextModel::DeleteSelection() {
  if (!HasSelection()) return;
  const TTextRange range = Selection();
  Edit(range.Start, range.End - range.Start, {});
}

void TTextModel::DeleteTo(TTextPos pos) {
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  pos = std::clamp<TTextPos>(pos, 0, text_.Length());
  if (pos == caret_) return;
  const TTextPos start = std::min(pos, caret_);
  // Deletes between the caret and pos in either direction, as one undo record.
  Edit(start, std::max(pos, caret_) - start, {});
}

void TTextModel::Backspace() {
  DeleteTo(PreviousCharPosition(caret_));
}

void TTextModel::DeleteForward() {
  DeleteTo(NextCharPosition(caret_));
}

void TTextModel::DeleteWordBack() {
  DeleteTo(PreviousWord(caret_));
}

void TTextModel::DeleteWordForward() {
  DeleteTo(NextWord(caret_));
}

bool TTextModel::DropSelection(TTextPos pos, bool copy) {
  const TTextRange range = Selection();
  pos = std::clamp<TTextPos>(pos, 0, text_.Length());
  // A drop inside the selection is refused; a move onto either edge would leave the text as it
  // was, so it is refused too, while a copy there is allowed.
  if (!HasSelection() || (pos > range.Start && pos < range.End)) return false;
  if (!copy && (pos == range.Start || pos == range.End)) return false;
  const std::u16string moved = SelectedText();
  const auto length = static_cast<TTextPos>(moved.size());
  const TTextRange before = range;
  if (copy) {
    // A copy is a plain insertion at pos, with the caret and anchor from before saved for Undo.
    TEdit edit{pos, {}, moved, caret_, anchor_, false};
    Apply(pos, 0, moved);
    undo_.push_back(std::move(edit));
  } else {
    // One step that replaces the span from the selection to the drop point: undone whole.
    const TTextPos start = std::min(range.Start, pos);
    const TTextPos end = std::max(range.End, pos);
    std::u16string span = text_.Mid(start, end - start);
    std::u16string result;
    if (pos < range.Start)
      result = moved + text_.Mid(pos, range.Start - pos);
    else
      result = text_.Mid(range.End, pos - range.End) + moved;
    TEdit edit{start, std::move(span), result, caret_, anchor_, false};
    Apply(start, end - start, result);
    undo_.push_back(std::move(edit));
    if (pos > range.End) pos -= length;
  }
  // As in Edit, any new edit makes the redo history void.
  redo_.clear();
  anchor_ = pos;
  caret_ = pos + length;
  preferredX_ = -1;
  CaretChanged(before);
  return true;
}

void TTextModel::Undo() {
  if (undo_.empty()) return;
  const TTextRange before = Selection();
  TEdit edit = std::move(undo_.back());
  undo_.pop_back();
  // Takes the inserted span back out and puts the removed text back, then restores the saved caret
  // and anchor.
  Apply(edit.Pos, static_cast<TTextPos>(edit.Inserted.size()), edit.Removed);
  caret_ = edit.CaretBefore;
  anchor_ = edit.AnchorBefore;
  preferredX_ = -1;
  // Cleared so that after a Redo, later typing never joins onto this record.
  edit.Typing = false;
  redo_.push_back(std::move(edit));
  CaretChanged(before);
}

void TTextModel::Redo() {
  if (redo_.empty()) return;
  const TTextRange before = Selection();
  TEdit edit = std::move(redo_.back());
  redo_.pop_back();
  Apply(edit.Pos, static_cast<TTextPos>(edit.Removed.size()), edit.Inserted);
  // The caret collapses after the inserted text, even for a redone drop that had left a selection.
  caret_ = anchor_ = edit.Pos + static_cast<TTextPos>(edit.Inserted.size());
  preferredX_ = -1;
  undo_.push_back(std::move(edit));
  CaretChanged(before);
}

}  // namespace karvelin
