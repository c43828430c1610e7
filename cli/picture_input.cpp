#include "picture_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "errors.h"
#include "file_head.h"
#include "locale_text.h"
#if KARVELIN_HAVE_FORMATS
#include "picture_formats.h"
#endif

namespace karvelin {
namespace {

// Standard input is read whole; no picture that can load is larger.
constexpr std::uint64_t kMaxInputBytes = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// What a file's first bytes say it is, beside the kinds that load.
const char* ForeignFormat(std::string_view head) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (at(0, "\xFF\xD8\xFF")) return "JPEG";
  if (at(0, "GIF87a") || at(0, "GIF89a")) return "GIF";
  if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4))) return "TIFF";
  if (at(0, "RIFF") && at(8, "WEBP")) return "WebP";
  if (at(4, "ftyp")) return "HEIF/AVIF";
  if (at(0, "8BPS")) return "PSD";
  if (at(0, "qoif")) return "QOI";
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t')) {
    return "Netpbm";
  }
  return nullptr;
}

enum class TKind { None, Bitmap, Icon, Metafile };

TKind KindOfContent(std::string_view head) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(0, "BM")) return TKind::Bitmap;
  if (at(0, std::string_view("\0\0\1\0", 4))) return TKind::Icon;
  if (at(0, "\xD7\xCD\xC6\x9A")) return TKind::Metafile;
  if (at(0, std::string_view("\1\0\0\0", 4)) && at(40, " EMF")) return TKind::Metafile;
  return TKind::None;
}

[[noreturn]] void ThrowCannotOpen(const std::string& display, int code) {
  throw ESystemError(code,
                     FormatPattern(TrCore(kMsgCannotOpen), {display}) + ": " + SystemReason(code));
}

void LoadFromStandardInput(int inFd, TPicture& picture) {
  const std::string display = Tr(kTxtStandardInput);
  // Room in front of the data for the stored-block header: name length, class name, byte count.
  constexpr std::size_t kRoom = 1 + 9 + 4;
  std::vector<std::uint8_t> block(kRoom);
  for (;;) {
    if (block.size() - kRoom > kMaxInputBytes) {
      throw EOutOfMemory(FormatPattern(TrCore(kMsgFileTooLarge), {display}));
    }
    const std::size_t used = block.size();
    block.resize(used + (std::size_t{1} << 16) + used / 2);
    const ssize_t n = ::read(inFd, block.data() + used, block.size() - used);
    if (n < 0 && errno == EINTR) {
      block.resize(used);
      continue;
    }
    if (n < 0) ThrowCannotOpen(display, errno);
    block.resize(used + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  const std::string_view data(reinterpret_cast<const char*>(block.data()) + kRoom,
                              block.size() - kRoom);
  const std::string_view head = data.substr(0, 64);
  const char* className = nullptr;
  switch (KindOfContent(head)) {
    case TKind::Bitmap:
      className = "TBitmap";
      break;
    case TKind::Icon:
      className = "TIcon";
      break;
    case TKind::Metafile:
      className = "TMetafile";
      break;
    case TKind::None:
#if KARVELIN_HAVE_FORMATS
      if (const auto format = PictureFormatOfContent(head)) {
        picture.Assign(std::make_unique<TBitmap>(
            ReadPictureData(*format, std::span<const std::uint8_t>(block).subspan(kRoom))));
        return;
      }
#endif
      if (const char* format = ForeignFormat(head)) {
        throw EInvalidGraphic(FormatText(kTxtNotBmp, {format}));
      }
      throw EInvalidGraphic(Tr(kTxtUnknownContent));
  }
  const std::size_t nameLength = std::strlen(className);
  const std::size_t start = kRoom - 1 - nameLength - 4;
  block[start] = static_cast<std::uint8_t>(nameLength);
  std::memcpy(block.data() + start + 1, className, nameLength);
  const std::uint32_t count = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    block[start + 1 + nameLength + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  picture.LoadFromStoredData(std::span<const std::uint8_t>(block).subspan(start));
}

#if KARVELIN_HAVE_FORMATS
// The kinds that the window reads, which go by the file name's extension.
bool IsWindowExtension(std::string extension) {
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "bmp" || extension == "ico" || extension == "wmf" || extension == "emf";
}
#endif

// Refuses a file whose first bytes say that it is another format than its extension claims,
// and gives a failure to open its reason. Returns the file's first bytes.
std::string CheckPictureFile(const std::string& name) {
  const std::string display = SafeName(name);
  char head[64];
  std::size_t n = 0;
  if (const int code = ReadFileHead(name, head, n); code != 0) ThrowCannotOpen(display, code);
  if (n == 0) return {};
  const std::string_view bytes(head, n);
  std::string extension = FileExtension(name);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "bmp" && KindOfContent(bytes) != TKind::Bitmap) {
    if (const char* format = ForeignFormat(bytes)) {
      throw EInvalidGraphic(FormatText(kTxtNotBmp, {format}));
    }
  }
  return std::string(bytes);
}

}  // namespace

void CheckHasPixels(const TPicture& picture) {
  const TGraphic* graphic = picture.Graphic();
  if (graphic == nullptr || picture.Bitmap() != nullptr) return;
  const std::string reason = LocalizeCoreMessage(kMsgNotABitmap);
  if (dynamic_cast<const TIcon*>(graphic) != nullptr) {
    throw EInvalidOperation(FormatText(kTxtIconHasNoPixels, {reason}));
  }
  throw EInvalidOperation(FormatText(kTxtMetafileHasNoPixels, {reason}));
}

void LoadPicture(const std::string& name, int inFd, TPicture& picture) {
  if (name == "-") {
    LoadFromStandardInput(inFd, picture);
  } else {
    [[maybe_unused]] const std::string head = CheckPictureFile(name);
#if KARVELIN_HAVE_FORMATS
    // PNG, JPEG and Netpbm files go by their content, whatever their name, unless the name
    // claims one of the window's kinds.
    if (!IsWindowExtension(FileExtension(name))) {
      if (const auto format = PictureFormatOfContent(head)) {
        picture.Assign(std::make_unique<TBitmap>(ReadPictureFile(*format, name)));
        return;
      }
    }
#endif
    picture.LoadFromFile(name);
  }
}

}  // namespace karvelin
