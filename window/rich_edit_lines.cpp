#include "rich_edit_lines.h"

#include <algorithm>
#include <array>

#include "cp1252.h"
#include "errors.h"
#include "matrix_edit.h"
#include "matrix_text.h"

namespace karvelin {

namespace {

const std::array<char16_t, 256>& Cp1252Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[b] = static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(b)));
    return t;
  }();
  return table;
}

}  // namespace

QString TRichEditLines::EditorText(const TMatrixEdit& editor) {
  return editor.toPlainText();
}

TRichEditLines::TRichEditLines(TMatrixEdit& editor, std::size_t capacity)
    : editor_(editor), capacity_(capacity) {}

TRichEditLines::~TRichEditLines() {
  QObject::disconnect(strayBreakWatch_);
}

void TRichEditLines::EndUpdate() noexcept {
  if (updating_ > 0 && --updating_ == 0) Flush();
}

void TRichEditLines::Reserve(std::size_t characters) {
  reserve_ = std::min(characters, capacity_);
}

void TRichEditLines::Flush() noexcept {
  const bool cleared = std::exchange(cleared_, false);
  std::unique_ptr<TMatrixText> lines = std::move(pending_);
  pendingBytes_ = 0;
  reserve_ = 0;
  QObject::disconnect(strayBreakWatch_);
  try {
    if (lines) {
      if (cleared) {
        // The editor takes the text over whole: nothing is copied, and the matrix is no undo
        // step. What the reserve left over goes back (a large block shrinks in place).
        lines->Squeeze();
        editor_.adoptText(std::move(*lines));
      } else {
        editor_.appendText(lines->ToString());
      }
    } else if (cleared) {
      editor_.clear();
    }
  } catch (...) {
    // Only memory can run out here; the editor then keeps what it had.
  }
  // The half line break shows as nothing; once the user edits the text, the text is what the
  // editor shows.
  if (strayBreak_)
    strayBreakWatch_ = QObject::connect(&editor_, &TMatrixEdit::textChanged, &editor_, [this] {
      strayBreak_ = false;
      QObject::disconnect(strayBreakWatch_);
    });
}

void TRichEditLines::Show() noexcept {
  if (updating_ > 0) Flush();
  // The paint is synchronous: the text is on the screen when this returns.
  if (editor_.isVisible()) editor_.viewport()->repaint();
}

void TRichEditLines::Clear() {
  strayBreak_ = false;
  QObject::disconnect(strayBreakWatch_);
  if (updating_ == 0) {
    editor_.clear();
    return;
  }
  cleared_ = true;
  pendingBytes_ = 0;
  // The editor's text is gone for good once the update ends; its buffer takes the new lines,
  // so a run over the same picture touches no fresh memory and never holds two matrices.
  if (pending_) {
    pending_->Empty();
  } else if (!editor_.isEmpty()) {
    pending_ = std::make_unique<TMatrixText>(editor_.releaseText());
    pending_->Empty();
  }
}

void TRichEditLines::Add(std::string_view text) {
  if (updating_ == 0) {
    BeginUpdate();
    try {
      Add(text);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  // Lines added without a Clear come after the editor's text and share its capacity.
  const TLineFit fit = FitLine(capacity_, TextLength(), text.size());
  if (fit.TextLength != 0 || fit.BreakLength == 2)
    Append(text.substr(0, fit.TextLength), fit.BreakLength == 2);
  if (!fit.Whole) {
    // The editor has no half line break; the CR is kept beside it.
    if (fit.BreakLength == 1) strayBreak_ = true;
    throw EOutOfResources(kMsgLineInsertFailed);
  }
}

void TRichEditLines::Append(std::string_view text, bool lineBreak) {
  TMatrixText& pending = Pending();
  const auto& table = Cp1252Table();
  const auto length = static_cast<qsizetype>(text.size()) + (lineBreak ? 1 : 0);
  char16_t* dst = pending.BeginAppend(length);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *dst++ = b < 0x80 ? static_cast<char16_t>(b) : table[b];
  }
  if (lineBreak) *dst = u'\n';
  pending.EndAppend(length);
  pendingBytes_ += text.size() + (lineBreak ? 2 : 0);
}

TMatrixText& TRichEditLines::Pending() {
  if (!pending_) pending_ = std::make_unique<TMatrixText>();
  if (reserve_ > 0) pending_->Reserve(static_cast<qsizetype>(std::exchange(reserve_, 0)));
  return *pending_;
}

std::string TRichEditLines::Text() const {
  std::string text = cleared_ ? std::string() : editor_.text().ToCp1252Lines();
  if (pending_) text += pending_->ToCp1252Lines();
  if (strayBreak_) text += '\r';
  return text;
}

std::size_t TRichEditLines::TextLength() const {
  std::size_t length = pendingBytes_ + (strayBreak_ ? 1 : 0);
  if (!cleared_) {
    // Every line but the last is followed by a line break of two bytes. (A character beyond
    // the BMP counts two here and is one byte in the text; the capacity is not that exact.)
    const TMatrixText& text = editor_.text();
    length += static_cast<std::size_t>(text.Length() + text.LineCount() - 1);
  }
  return length;
}

}  // namespace karvelin
