#pragma once

// The output area's lines as the conversion run and the save use them, over the area's model.
// Between BeginUpdate and EndUpdate the lines go into a text of their own, reserved up front,
// which the model takes over whole at the end (also when the run fails part-way): nothing is
// copied, laid out or repainted per row. The area takes at most `capacity` characters, counted
// in Windows-1252 bytes with CR LF as two; a line that does not fit is taken as far as it fits.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "conversion_run.h"
#include "text_buffer.h"

namespace karvelin {

class TTextModel;

class TModelLines : public TOutputLines {
 public:
  explicit TModelLines(TTextModel& model, std::size_t capacity = TTextLines::kDefaultCapacity);
  ~TModelLines() override;

  // Updates nest; the outermost EndUpdate hands the collected lines to the model.
  void BeginUpdate() noexcept { ++updating_; }
  void EndUpdate() noexcept;
  // Room for this many characters (line breaks counting one) in the lines that the update
  // collects, so that they are written without growing; capped at the capacity.
  void Reserve(std::size_t characters);

  // Removes the whole text, also what the user typed.
  void Clear() override;
  // Appends what FitLine allows of `text` (Windows-1252) and CR LF; throws
  // EOutOfResources(kMsgLineInsertFailed) when the line did not fit whole, keeping what fitted.
  void Add(std::string_view text) override;
  // Windows-1252, every line break as CR LF: the bytes a save writes.
  std::string Text() const override;
  std::size_t TextLength() const override;
  // Hands the lines collected so far to the model and has the area paint them now (the
  // observer's PaintNow); the update goes on.
  void Show() noexcept override;

 private:
  void Flush() noexcept;
  void Append(std::string_view text, bool lineBreak);
  TTextBuffer& Pending();
  bool StrayBreak() const noexcept;

  TTextModel& model_;
  std::size_t capacity_;
  int updating_ = 0;
  bool cleared_ = false;  // the model is to be emptied at the flush
  // The lines since the update began or since the last Clear, with their length in bytes.
  std::unique_ptr<TTextBuffer> pending_;
  std::size_t pendingBytes_ = 0;
  std::size_t reserve_ = 0;
  // A line that did not fit left the first half of its line break, a CR, at the end of the
  // text. The model has no half line break; the CR is kept beside it until the text changes
  // (the model's revision passes strayRevision_).
  bool strayBreak_ = false;
  unsigned long long strayRevision_ = 0;
};

}  // namespace karvelin
