#pragma once

// The output area's lines for the conversion run. Between BeginUpdate and EndUpdate the lines go
// into a text of their own, reserved up front, which the area takes over whole at the end (also
// when the run fails part-way): nothing is copied, laid out or repainted per row.

#include <QMetaObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "conversion_run.h"

namespace karvelin {

class TMatrixEdit;
class TMatrixText;

class TRichEditLines : public TOutputLines {
 public:
  explicit TRichEditLines(TMatrixEdit& editor, std::size_t capacity = TTextLines::kDefaultCapacity);
  ~TRichEditLines() override;

  // Updates nest; the outermost EndUpdate hands the collected lines to the editor.
  void BeginUpdate() noexcept { ++updating_; }
  void EndUpdate() noexcept;
  // Room for this many characters (line breaks counting one) in the lines that the update
  // collects, so that they are written without growing; capped at the capacity.
  void Reserve(std::size_t characters);

  void Clear() override;
  // Takes what FitLine allows of the line within the capacity (in Windows-1252 bytes, CR LF
  // counting two) and throws EOutOfResources(kMsgLineInsertFailed) when the line did not fit
  // whole.
  void Add(std::string_view text) override;
  // Windows-1252, every line break as CR LF: the bytes a save writes.
  std::string Text() const override;
  std::size_t TextLength() const override;
  // Hands the lines collected so far to the editor and has it paint them now, without handling
  // any input; the update goes on.
  void Show() noexcept override;

  // The editor's text as the user sees it, with "\n" for every line break; a no-break space
  // (a Windows-1252 character) stays what it is.
  static QString EditorText(const TMatrixEdit& editor);

 private:
  void Flush() noexcept;
  void Append(std::string_view text, bool lineBreak);
  TMatrixText& Pending();

  TMatrixEdit& editor_;
  std::size_t capacity_;
  int updating_ = 0;
  bool cleared_ = false;  // the editor is to be emptied at the flush
  // The lines since the update began or since the last Clear, with their length in bytes.
  std::unique_ptr<TMatrixText> pending_;
  std::size_t pendingBytes_ = 0;
  std::size_t reserve_ = 0;
  // A line that did not fit left the first half of its line break, a CR, at the end of the text.
  bool strayBreak_ = false;
  QMetaObject::Connection strayBreakWatch_;
};

}  // namespace karvelin
