/*
 * Builds the program's exceptions from message records and keeps a table of all the records in id
 * order. The what() text is the German pattern with its %s filled in. The exception keeps the
 * record's address and the argument, so a record must outlive the exceptions made from it. A
 * static_assert checks at compile time that the table holds one entry per TMessageId, each at the
 * index of its Id, which is the table that AllMessages hands out.
 */
#include "errors.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace karvelin {

Exception::Exception(const TMessage& message, std::string argument)
    : std::runtime_error(FormatMessage(message.German, argument)),
      message_(&message),
      argument_(std::move(argument)) {}

// The argument fills the reason's %s, and that text fills the message's %s; when the message's
// pattern has no %s, the reason does not appear in the text.
Exception::Exception(const TMessage& message, const TMessage& reason, std::string argument)
    : std::runtime_error(FormatMessage(message.German, FormatMessage(reason.German, argument))),
      message_(&message),
      reason_(&reason),
      argument_(std::move(argument)) {}

std::string FormatMessage(const char* pattern, const std::string& argument) {
  // Put together rather than replaced in place: GCC 12 sees a size beyond any object in the
  // inlined replace (-Wstringop-overflow, at the link of an optimised aarch64 build).
  const std::string_view text(pattern);
  // Only the first %s is replaced, and any later one stays as it is: for "x %s y" and "a" the
  // result is "x a y".
  const std::size_t at = text.find("%s");
  if (at == std::string_view::npos) return std::string(text);
  std::string message;
  message.reserve(text.size() - 2 + argument.size());
  message.append(text.substr(0, at)).append(argument).append(text.substr(at + 2));
  return message;
}

namespace {
constexpr const TMessage* kMessagesInOrder[] = {
    &kMsgNotABitmap,      &kMsgLineInsertFailed, &kMsgBitmapInvalid,    &kMsgIconInvalid,
    &kMsgMetafileInvalid, &kMsgStreamRead,       &kMsgUnknownExtension, &kMsgCannotOpen,
    &kMsgBitmapTooLarge,  &kMsgFileTooLarge,     &kMsgOutOfMemory,      &kMsgCannotCreate,
    &kMsgWriteFailed,     &kMsgCannotReplace,    &kMsgPngInvalid,       &kMsgJpegInvalid,
    &kMsgTiffInvalid,     &kMsgTiffUnsupported,  &kMsgPageCount,        &kMsgSinglePage,
    &kMsgNetpbmInvalid,   &kMsgNetpbmMagic,      &kMsgNetpbmHeaderEnd,  &kMsgNetpbmWidth,
    &kMsgNetpbmHeight,    &kMsgNetpbmMaxval,     &kMsgNetpbmSample,     &kMsgNetpbmField,
    &kMsgGifInvalid,      &kMsgGifLibrary,       &kMsgGifNoImage,       &kMsgGifNoPalette,
    &kMsgGifScreen,       &kMsgGifFrameOutside,  &kMsgGifExtensions,    &kMsgWebpInvalid,
    &kMsgWebpLibrary,
    &kMsgPngWriteFailed,
};

constexpr bool InOrder() {
  if (std::size(kMessagesInOrder) != static_cast<std::size_t>(TMessageId::Count)) return false;
  for (std::size_t i = 0; i < std::size(kMessagesInOrder); ++i) {
    if (static_cast<std::size_t>(kMessagesInOrder[i]->Id) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "kAllMessages lists every message once, in the order of TMessageId");
}  // namespace

std::span<const TMessage* const> AllMessages() noexcept {
  return kMessagesInOrder;
}

}  // namespace karvelin
