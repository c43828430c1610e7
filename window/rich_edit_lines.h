#pragma once

// The output area's lines for the conversion run. Appending row by row to a visible editor
// re-lays out and repaints it for every row, which makes a large matrix take many seconds; so
// between BeginUpdate and EndUpdate the lines go into a document of their own, which the editor
// takes over at the end, also when the run fails part-way.

#include <QMetaObject>
#include <QString>
#include <QTextCursor>
#include <memory>
#include <string>
#include <string_view>

#include "conversion_run.h"

class QPlainTextEdit;
class QTextDocument;

namespace karvelin {

class TRichEditLines : public TOutputLines {
 public:
  explicit TRichEditLines(QPlainTextEdit& editor,
                          std::size_t capacity = TTextLines::kDefaultCapacity);
  ~TRichEditLines() override;

  // Updates nest; the outermost EndUpdate hands the collected lines to the editor.
  void BeginUpdate() noexcept { ++updating_; }
  void EndUpdate() noexcept;

  void Clear() override;
  // Takes what FitLine allows of the line within the capacity (in Windows-1252 bytes, CR LF
  // counting two) and throws EOutOfResources(kMsgLineInsertFailed) when the line did not fit
  // whole.
  void Add(std::string_view text) override;
  // Windows-1252, every line break as CR LF (Utf16ToCp1252Lines): the bytes a save writes.
  std::string Text() const override;
  std::size_t TextLength() const override;

  // The editor's text as the user sees it, with "\n" for every line break. Unlike
  // QPlainTextEdit::toPlainText it keeps no-break spaces (a Windows-1252 character) as they are.
  static QString EditorText(const QPlainTextEdit& editor);

 private:
  void Flush() noexcept;
  void Append(std::string_view text, bool lineBreak);

  QPlainTextEdit& editor_;
  std::size_t capacity_;
  int updating_ = 0;
  bool cleared_ = false;  // the editor is to be emptied at the flush
  // The lines since the update began or since the last Clear, with their length in bytes.
  std::unique_ptr<QTextDocument> pending_;
  QTextCursor pendingEnd_;
  std::size_t pendingBytes_ = 0;
  QString row_;  // reused for every line, so decoding allocates only while lines grow
  // A line that did not fit left the first half of its line break, a CR, at the end of the text.
  bool strayBreak_ = false;
  QMetaObject::Connection strayBreakWatch_;
};

}  // namespace karvelin
