#pragma once

// The output area's model, free of any toolkit: the text (TTextBuffer), its layout (TTextLayout),
// the caret and the selection, undo and redo, and every editing command and caret move. A front
// end turns its events into these commands, paints from Text() and Layout(), and hears of every
// change through TTextObserver (repaint, scroll, accessibility events).

#include <string>
#include <string_view>
#include <vector>

#include "text_buffer.h"
#include "text_layout.h"

namespace karvelin {

// The caret moves of the keyboard.
enum class TCaretMove {
  NextChar,      // one character on (a surrogate pair whole; a line break counts one)
  PreviousChar,  // one character back
  NextWord,      // to the start of the next word in the line; at its end, into the next line
  PreviousWord,  // to the start of this or the previous word; at a line's start, to the line before
  NextLine,      // one line down at the same x (kept across vertical moves)
  PreviousLine,  // one line up at the same x
  NextPage,      // a page of lines down at the same x
  PreviousPage,  // a page of lines up at the same x
  LineStart,
  LineEnd,
  DocumentStart,
  DocumentEnd,
};

// What a text area hears of its model. Every call comes after the change.
class TTextObserver {
 public:
  virtual ~TTextObserver() = default;
  // At `pos`, `removed` units gave way to `inserted` units (an edit, an undo or redo, an append).
  virtual void TextChanged(TTextPos pos, TTextPos removed, TTextPos inserted) = 0;
  // The whole text was replaced (SetText, Adopt, Clear, Release): it held `oldLength` units.
  virtual void TextReplaced(TTextPos oldLength) = 0;
  // The caret or the anchor moved (after an edit too). `selectionChanged`: the selected range
  // is another one than before.
  virtual void CaretMoved(bool selectionChanged) = 0;
  // The text must be on the screen before this returns (a conversion run handles no input).
  virtual void PaintNow() noexcept {}
};

// A range of positions, Start <= End.
struct TTextRange {
  TTextPos Start = 0;
  TTextPos End = 0;
  friend bool operator==(const TTextRange&, const TTextRange&) = default;
};

class TTextModel {
 public:
  TTextModel();
  TTextModel(const TTextModel&) = delete;
  TTextModel& operator=(const TTextModel&) = delete;

  const TTextBuffer& Text() const noexcept { return text_; }
  TTextLayout& Layout() noexcept { return layout_; }
  const TTextLayout& Layout() const noexcept { return layout_; }
  // Whom to tell of changes; nullptr for nobody. Must outlive the model or be unset.
  void SetObserver(TTextObserver* observer) noexcept { observer_ = observer; }
  TTextObserver* Observer() const noexcept { return observer_; }
  // Counts every change of the text; equal counts mean the same text.
  unsigned long long Revision() const noexcept { return revision_; }

  // --- The whole text; none of these is an undo step, and each drops the undo history ---

  // Replaces the text by `text` with its line breaks normalized; caret at the start.
  void SetText(std::u16string_view text);
  // Takes `text` over as it stands, without a copy; caret at the start.
  void Adopt(TTextBuffer&& text);
  // Gives the text away and is empty afterwards.
  TTextBuffer Release();
  void Clear();
  // Adds `text` (breaks normalized) at the end, as no undo step; caret and selection stay.
  void Append(std::u16string_view text);
  bool Empty() const noexcept { return text_.Length() == 0; }

  // --- Caret and selection ---

  TTextPos Caret() const noexcept { return caret_; }
  TTextPos Anchor() const noexcept { return anchor_; }
  bool HasSelection() const noexcept { return caret_ != anchor_; }
  TTextRange Selection() const noexcept;
  std::u16string SelectedText() const;
  // Both clamped into the text.
  void SetSelection(TTextPos anchor, TTextPos caret);
  void SetCaret(TTextPos pos) { SetSelection(pos, pos); }
  void SelectAll();
  // Selects the word (a run of one character class) at `pos`, as a double-click does.
  void SelectWordAt(TTextPos pos);
  // Selects the line at `pos` with its line break, as a triple-click does.
  void SelectLineAt(TTextPos pos);
  // The word around `pos` as SelectWordAt finds it; an empty range at a line's end.
  TTextRange WordAt(TTextPos pos) const;

  // Moves the caret; with `select` the anchor stays (the selection grows or shrinks), without it
  // a selection collapses (NextChar/PreviousChar to its end/start). `pageLines` is the page of
  // NextPage/PreviousPage.
  void Move(TCaretMove move, bool select, TTextPos pageLines = 1);
  // Where `move` would take the caret, without moving it.
  TTextPos MoveTarget(TCaretMove move, bool select, TTextPos pageLines = 1) const;

  // --- Editing; each command is one undo step ---

  // Puts `text` (breaks normalized) in place of the selection, the caret after it.
  void Insert(std::u16string_view text);
  // A typed text: like Insert, but characters typed one after another join one undo step (a line
  // break does not join).
  void Type(std::u16string_view text);
  // Replaces `length` units from `pos` by `text` (breaks normalized), the caret after it: what
  // an input method commits.
  void Replace(TTextPos pos, TTextPos length, std::u16string_view text);
  // The selection when there is one; else the character before the caret (a pair whole).
  void Backspace();
  // The selection when there is one; else the character after the caret (a pair whole).
  void DeleteForward();
  // The selection when there is one; else back to PreviousWord / on to NextWord.
  void DeleteWordBack();
  void DeleteWordForward();
  void DeleteSelection();
  // Drops the selected text at `pos`: moved (or copied with `copy`), as one undo step, the moved
  // text selected afterwards. Returns false and changes nothing when `pos` lies inside the
  // selection (or there is none).
  bool DropSelection(TTextPos pos, bool copy);

  void Undo();
  void Redo();
  bool CanUndo() const noexcept { return !undo_.empty(); }
  bool CanRedo() const noexcept { return !redo_.empty(); }

  // The position nearest to x = `x` in `line` (clamped into the text's lines).
  TTextPos PositionAt(TTextPos line, double x) const;
  // The position one character after / before `pos` (0 <= pos <= length): a surrogate pair
  // whole, a lone half as a character of its own. Every character move and deletion uses these.
  TTextPos NextCharPosition(TTextPos pos) const noexcept;
  TTextPos PreviousCharPosition(TTextPos pos) const noexcept;

 private:
  // One undo step: at `Pos`, `Removed` gave way to `Inserted`.
  struct TEdit {
    TTextPos Pos;
    std::u16string Removed;
    std::u16string Inserted;
    TTextPos CaretBefore;
    TTextPos AnchorBefore;
    bool Typing;  // a typed character, which the next one may join
  };

  void Edit(TTextPos pos, TTextPos length, std::u16string_view inserted, bool typing = false);
  void Apply(TTextPos pos, TTextPos length, std::u16string_view inserted);
  void DeleteTo(TTextPos pos);
  void Replaced(TTextPos oldLength);
  void CaretChanged(TTextRange before);
  TTextPos NextWord(TTextPos pos) const;
  TTextPos PreviousWord(TTextPos pos) const;
  TTextPos VerticalTarget(TTextPos pos, TTextPos lines, double& preferredX) const;

  TTextBuffer text_;
  TTextLayout layout_;
  TTextObserver* observer_ = nullptr;
  unsigned long long revision_ = 0;
  TTextPos caret_ = 0;
  TTextPos anchor_ = 0;
  double preferredX_ = -1;  // the x that vertical moves keep, -1 for the caret's own
  std::vector<TEdit> undo_;
  std::vector<TEdit> redo_;
};

// The class of a character for word moves and word selection: 0 blank, 1 letter, digit, mark
// or '_', 2 anything else.
int CharClass(char16_t c) noexcept;

}  // namespace karvelin
