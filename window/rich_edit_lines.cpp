#include "rich_edit_lines.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>

#include "cp1252.h"
#include "errors.h"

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

bool IsLineBreak(char16_t c) noexcept {
  return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

std::u16string_view Utf16(const QString& text) noexcept {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

QString TRichEditLines::EditorText(const QPlainTextEdit& editor) {
  QString text = editor.document()->toRawText();
  for (QChar& c : text)
    if (IsLineBreak(c.unicode())) c = u'\n';
  return text;
}

TRichEditLines::TRichEditLines(QPlainTextEdit& editor, std::size_t capacity)
    : editor_(editor), capacity_(capacity) {}

TRichEditLines::~TRichEditLines() {
  QObject::disconnect(strayBreakWatch_);
}

void TRichEditLines::EndUpdate() noexcept {
  if (updating_ > 0 && --updating_ == 0) Flush();
}

void TRichEditLines::Flush() noexcept {
  const bool cleared = std::exchange(cleared_, false);
  std::unique_ptr<QTextDocument> lines = std::move(pending_);
  pendingEnd_ = QTextCursor();
  pendingBytes_ = 0;
  row_ = QString();
  QObject::disconnect(strayBreakWatch_);
  try {
    if (lines) {
      QTextCursor(lines.get()).endEditBlock();
      if (cleared) {
        // The editor takes the document over whole: nothing is copied or laid out again, and
        // the matrix is no undo step.
        // Settings the editor keeps in its document (tab stops among them) go over too.
        lines->setDefaultFont(editor_.font());
        lines->setDefaultTextOption(editor_.document()->defaultTextOption());
        lines->setDocumentMargin(editor_.document()->documentMargin());
        lines->setUndoRedoEnabled(true);
        // The editor deletes its own first document itself; ours, it leaves to us.
        const QPointer<QTextDocument> previous = editor_.document();
        editor_.setDocument(lines.release());
        if (previous && previous->parent() == &editor_) delete previous;
      } else {
        QTextCursor end(editor_.document());
        end.movePosition(QTextCursor::End);
        end.insertText(lines->toRawText());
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
    strayBreakWatch_ =
        QObject::connect(editor_.document(), &QTextDocument::contentsChanged, &editor_, [this] {
          strayBreak_ = false;
          QObject::disconnect(strayBreakWatch_);
        });
}

void TRichEditLines::Clear() {
  strayBreak_ = false;
  QObject::disconnect(strayBreakWatch_);
  if (updating_ == 0) {
    editor_.clear();
    return;
  }
  cleared_ = true;
  pending_.reset();
  pendingEnd_ = QTextCursor();
  pendingBytes_ = 0;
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
  if (!pending_) {
    pending_ = std::make_unique<QTextDocument>(&editor_);
    pending_->setDocumentLayout(new QPlainTextDocumentLayout(pending_.get()));
    pending_->setUndoRedoEnabled(false);
    pendingEnd_ = QTextCursor(pending_.get());
    // One edit block for the whole run: the layout hears of the change once, at the flush.
    pendingEnd_.beginEditBlock();
  }
  const auto& table = Cp1252Table();
  row_.resize(static_cast<qsizetype>(text.size()) + (lineBreak ? 1 : 0));
  auto* dst = reinterpret_cast<char16_t*>(row_.data());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *dst++ = b < 0x80 ? static_cast<char16_t>(b) : table[b];
  }
  if (lineBreak) *dst = u'\n';
  pendingEnd_.insertText(row_);
  pendingBytes_ += text.size() + (lineBreak ? 2 : 0);
}

std::string TRichEditLines::Text() const {
  std::string text = cleared_ ? std::string() : Utf16ToCp1252Lines(Utf16(EditorText(editor_)));
  if (pending_) text += Utf16ToCp1252Lines(Utf16(pending_->toRawText()));
  if (strayBreak_) text += '\r';
  return text;
}

std::size_t TRichEditLines::TextLength() const {
  std::size_t length = pendingBytes_ + (strayBreak_ ? 1 : 0);
  if (!cleared_) {
    const QTextDocument& document = *editor_.document();
    // Every block but the last is followed by a line break of two bytes. (A character beyond
    // the BMP counts two here and is one byte in the text; the capacity is not that exact.)
    length += static_cast<std::size_t>(document.characterCount() - 1) +
              static_cast<std::size_t>(document.blockCount() - 1);
  }
  return length;
}

}  // namespace karvelin
