#include "model_lines.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cp1252.h"
#include "errors.h"
#include "text_model.h"

namespace karvelin {

namespace {

const std::array<char16_t, 256>& Cp1252Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[static_cast<std::size_t>(b)] =
          static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(b)));
    return t;
  }();
  return table;
}

}  // namespace

TModelLines::TModelLines(TTextModel& model, std::size_t capacity)
    : model_(model), capacity_(capacity) {}

TModelLines::~TModelLines() = default;

bool TModelLines::StrayBreak() const noexcept {
  // Once the user edits the text, the text is what the area shows.
  return strayBreak_ && model_.Revision() == strayRevision_;
}

void TModelLines::EndUpdate() noexcept {
  if (updating_ > 0 && --updating_ == 0) Flush();
}

void TModelLines::Reserve(std::size_t characters) {
  reserve_ = std::min(characters, capacity_);
}

void TModelLines::Flush() noexcept {
  const bool cleared = std::exchange(cleared_, false);
  std::unique_ptr<TTextBuffer> lines = std::move(pending_);
  pendingBytes_ = 0;
  reserve_ = 0;
  try {
    if (lines) {
      if (cleared) {
        // The model takes the text over whole: nothing is copied, and the matrix is no undo
        // step. What the reserve left over goes back (a large block shrinks in place).
        lines->Squeeze();
        model_.Adopt(std::move(*lines));
      } else {
        model_.Append(lines->ToString());
      }
    } else if (cleared) {
      model_.Clear();
    }
  } catch (...) {
    // Only memory can run out here; the model then keeps what it had.
  }
  strayRevision_ = model_.Revision();
}

void TModelLines::Show() noexcept {
  if (updating_ > 0) Flush();
  if (TTextObserver* observer = model_.Observer()) observer->PaintNow();
}

void TModelLines::Clear() {
  strayBreak_ = false;
  if (updating_ == 0) {
    model_.Clear();
    return;
  }
  cleared_ = true;
  pendingBytes_ = 0;
  // The model's text is gone for good once the update ends; its buffer takes the new lines,
  // so a run over the same picture touches no fresh memory and never holds two matrices.
  if (pending_) {
    pending_->Empty();
  } else if (!model_.Empty()) {
    pending_ = std::make_unique<TTextBuffer>(model_.Release());
    pending_->Empty();
  }
}

void TModelLines::Add(std::string_view text) {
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
  // Lines added without a Clear come after the model's text and share its capacity.
  const TLineFit fit = FitLine(capacity_, TextLength(), text.size());
  if (fit.TextLength != 0 || fit.BreakLength == 2)
    Append(text.substr(0, fit.TextLength), fit.BreakLength == 2);
  if (!fit.Whole) {
    if (fit.BreakLength == 1) {
      strayBreak_ = true;
      strayRevision_ = model_.Revision();
    }
    throw EOutOfResources(kMsgLineInsertFailed);
  }
}

void TModelLines::Append(std::string_view text, bool lineBreak) {
  TTextBuffer& pending = Pending();
  const auto& table = Cp1252Table();
  const auto length = static_cast<TTextPos>(text.size()) + (lineBreak ? 1 : 0);
  char16_t* dst = pending.BeginAppend(length);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *dst++ = b < 0x80 ? static_cast<char16_t>(b) : table[b];
  }
  if (lineBreak) *dst = u'\n';
  pending.EndAppend(length);
  pendingBytes_ += text.size() + (lineBreak ? 2 : 0);
}

TTextBuffer& TModelLines::Pending() {
  if (!pending_) pending_ = std::make_unique<TTextBuffer>();
  if (reserve_ > 0) pending_->Reserve(static_cast<TTextPos>(std::exchange(reserve_, 0)));
  return *pending_;
}

std::string TModelLines::Text() const {
  std::string text = cleared_ ? std::string() : model_.Text().ToCp1252Lines();
  if (pending_) text += pending_->ToCp1252Lines();
  if (StrayBreak()) text += '\r';
  return text;
}

std::size_t TModelLines::TextLength() const {
  std::size_t length = pendingBytes_ + (StrayBreak() ? 1 : 0);
  if (!cleared_) {
    // Every line but the last is followed by a line break of two bytes. (A character beyond
    // the BMP counts two here and is one byte in the text; the capacity is not that exact.)
    const TTextBuffer& text = model_.Text();
    length += static_cast<std::size_t>(text.Length() + text.LineCount() - 1);
  }
  return length;
}

}  // namespace karvelin
