#include "picture_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "bmp_reader.h"
#include "bmp_stream.h"
#include "byte_buffer.h"
#include "conversion_run.h"
#include "errors.h"
#include "file_bytes.h"
#include "file_head.h"
#include "locale_text.h"
#include "native_path.h"
#include "positioned_file.h"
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
  if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4)) ||
      at(0, std::string_view("II+\0", 4)) || at(0, std::string_view("MM\0+", 4))) {
    return "TIFF";
  }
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

// The line names the input in front: the message does not repeat it.
[[noreturn]] void ThrowCannotOpen(int code) {
  throw ESystemError(code, std::string(TrSubject(kMsgCannotOpen)) + ": " + SystemReason(code));
}

// Standard input, read whole: from a regular file straight into one buffer of its size; from a
// pipe in chunks that grow with the input, which are then moved into one buffer, each chunk
// released as soon as it has been copied. So the input is held about once, never in a buffer
// that grows by copying, and it is refused as soon as it passes the size limit.
TByteBuffer ReadStandardInput(int inFd) {
  const auto tooLarge = [&] { return EOutOfMemory(std::string(TrSubject(kMsgFileTooLarge))); };
  const auto readInto = [&](std::uint8_t* into, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(inFd, into, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) ThrowCannotOpen(errno);
    }
  };
  TByteBuffer whole;
  struct stat status {};
  if (::fstat(inFd, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t at = ::lseek(inFd, 0, SEEK_CUR);
    const std::uint64_t left =
        at >= 0 && status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
    if (left > kMaxInputBytes) throw tooLarge();
    try {
      // One byte more, to see that the file has not grown.
      whole.resize(static_cast<std::size_t>(left) + 1);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
    std::size_t used = 0;
    while (used < whole.size()) {
      const std::size_t n = readInto(whole.data() + used, whole.size() - used);
      if (n == 0) break;
      used += n;
    }
    if (used <= left) {
      whole.resize(used);
      return whole;
    }
    // The file grows while it is read: the rest comes through the chunks below.
    whole.resize(used);
  }
  std::vector<TByteBuffer> chunks;
  std::uint64_t total = whole.size();
  std::size_t chunkSize = std::size_t{1} << 16;
  try {
    if (!whole.empty()) chunks.push_back(std::move(whole));
    for (;;) {
      TByteBuffer chunk(chunkSize);
      std::size_t used = 0;
      while (used < chunk.size()) {
        const std::size_t n = readInto(chunk.data() + used, chunk.size() - used);
        if (n == 0) break;
        used += n;
        total += n;
        if (total > kMaxInputBytes) throw tooLarge();
      }
      chunk.resize(used);
      if (used > 0) chunks.push_back(std::move(chunk));
      if (used < chunkSize) break;
      chunkSize = std::min(chunkSize * 2, std::size_t{16} << 20);
    }
    whole = TByteBuffer();
    whole.resize(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  std::size_t at = 0;
  for (TByteBuffer& chunk : chunks) {
    std::memcpy(whole.data() + at, chunk.data(), chunk.size());
    at += chunk.size();
    TByteBuffer().swap(chunk);
  }
  return whole;
}

// Another page than the first of a picture that has one only.
void CheckSinglePage(int page) {
  if (page > 1) throw EInvalidGraphic(kMsgSinglePage);
}

void LoadFromData(TByteBuffer data, TPicture& picture, int page);

void LoadFromStandardInput(int inFd, TPicture& picture, int page) {
  LoadFromData(ReadStandardInput(inFd), picture, page);
}

// A picture from standard input's bytes, of the kind its first bytes show.
void LoadFromData(TByteBuffer data, TPicture& picture, int page) {
  const std::string_view head(reinterpret_cast<const char*>(data.data()),
                              std::min<std::size_t>(data.size(), 64));
  const char* className = nullptr;
  if (KindOfContent(head) != TKind::None) CheckSinglePage(page);
  switch (KindOfContent(head)) {
    case TKind::Bitmap:
      // The raster takes the bytes over, as from a file.
      picture.Assign(std::make_unique<TBitmap>(ReadBmp(std::move(data))));
      return;
    case TKind::Icon:
      className = "TIcon";
      break;
    case TKind::Metafile:
      className = "TMetafile";
      break;
    case TKind::None:
#if KARVELIN_HAVE_FORMATS
      if (const auto format = PictureFormatOfContent(head)) {
        picture.Assign(std::make_unique<TBitmap>(ReadPictureData(*format, data, page)));
        return;
      }
#endif
      if (const char* format = ForeignFormat(head)) {
        throw EInvalidGraphic(FormatText(kTxtNotBmp, {format}));
      }
      throw EInvalidGraphic(Tr(kTxtUnknownContent));
  }
  // Icons and metafiles go through the stored-picture block: name length, class name, byte
  // count, data.
  const std::size_t nameLength = std::strlen(className);
  std::vector<std::uint8_t> block(1 + nameLength + 4);
  block[0] = static_cast<std::uint8_t>(nameLength);
  std::memcpy(block.data() + 1, className, nameLength);
  const auto count = static_cast<std::uint32_t>(data.size());
  for (std::size_t i = 0; i < 4; ++i) {
    block[1 + nameLength + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  block.insert(block.end(), data.begin(), data.end());
  picture.LoadFromStoredData(block);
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
  char head[64];
  std::size_t n = 0;
  if (const int code = ReadFileHead(name, head, n); code != 0) ThrowCannotOpen(code);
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
  const std::string reason = Tr(kMsgNotABitmap);
  if (dynamic_cast<const TIcon*>(graphic) != nullptr) {
    throw EInvalidOperation(FormatText(kTxtIconHasNoPixels, {reason}));
  }
  throw EInvalidOperation(FormatText(kTxtMetafileHasNoPixels, {reason}));
}

namespace {

// The stream for OpenPictureStream, or nullptr.
std::unique_ptr<TPictureRaster> OpenStream(const std::string& name, int inFd, int page) {
  std::unique_ptr<TPositionedFile> file;
  std::string head;
  bool bitmap = false;
  if (name == "-") {
    file = TPositionedFile::OfDescriptor(inFd);
    if (!file) return nullptr;
    char bytes[64];
    const std::size_t n =
        file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes));
    head.assign(bytes, n);
    bitmap = KindOfContent(head) == TKind::Bitmap;
  } else {
    std::string extension = FileExtension(name);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The window's way reads a file as a BMP by its extension alone.
    bitmap = extension == "bmp";
#if KARVELIN_HAVE_FORMATS
    if (!bitmap && IsWindowExtension(extension)) return nullptr;
#else
    if (!bitmap) return nullptr;
#endif
    head = CheckPictureFile(name);
    file = TPositionedFile::Open(NativePath(name));
  }
#if KARVELIN_HAVE_FORMATS
  if (!bitmap && PictureFormatOfContent(head) == TPictureFormat::Tiff) {
    return OpenTiffStream(std::move(file), page);
  }
#endif
  CheckSinglePage(page);
  if (bitmap) return OpenBmpStream(std::move(file));
#if KARVELIN_HAVE_FORMATS
  if (PictureFormatOfContent(head) == TPictureFormat::Netpbm) {
    return OpenNetpbmStream(std::move(file));
  }
  if (PictureFormatOfContent(head) == TPictureFormat::Png) return OpenPngStream(std::move(file));
  if (PictureFormatOfContent(head) == TPictureFormat::Jpeg) return OpenJpegStream(std::move(file));
#endif
  return nullptr;
}

}  // namespace

std::unique_ptr<TPictureRaster> OpenPictureStream(const std::string& name, int inFd, int page) {
  if (name == "-") {
    // A positioned read moves a Windows handle's position: standard input that does not stream
    // is then read whole from where it stood.
    const off_t at = ::lseek(inFd, 0, SEEK_CUR);
    std::unique_ptr<TPictureRaster> stream;
    try {
      stream = OpenStream(name, inFd, page);
    } catch (...) {
      if (at >= 0) ::lseek(inFd, at, SEEK_SET);
      throw;
    }
    if (!stream && at >= 0) ::lseek(inFd, at, SEEK_SET);
    return stream;
  }
  return OpenStream(name, inFd, page);
}

std::unique_ptr<TSampleRows> OpenPictureSamples(const std::string& name, int inFd, int page,
                                                bool grayFirst, bool& grayed) {
  grayed = false;
#if KARVELIN_HAVE_FORMATS
  // The formats with readers of their samples, by their first bytes as LoadPicture takes them.
  std::unique_ptr<TPositionedFile> file;
  std::optional<TPictureFormat> format;
  TByteBuffer data;
  if (name == "-") {
    const off_t at = ::lseek(inFd, 0, SEEK_CUR);
    file = TPositionedFile::OfDescriptor(inFd);
    char bytes[64];
    std::size_t n = 0;
    if (file) {
      n = file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes));
    } else {
      data = ReadStandardInput(inFd);
      n = std::min<std::size_t>(data.size(), sizeof bytes);
      std::memcpy(bytes, data.data(), n);
    }
    const std::string_view head(bytes, n);
    if (KindOfContent(head) == TKind::None) format = PictureFormatOfContent(head);
    if (!format && file && at >= 0) {
      // The rest as LoadPicture reads it, from where standard input stood.
      file.reset();
      ::lseek(inFd, at, SEEK_SET);
    }
  } else if (!IsWindowExtension(FileExtension(name))) {
    const std::string head = CheckPictureFile(name);
    format = PictureFormatOfContent(head);
    if (format) {
      file = TPositionedFile::Open(NativePath(name));
      // Not a regular file (a pipe by its name): read whole, as LoadPicture reads it.
      if (!file) data = ReadWholeFile(NativePath(name), name);
    }
  }
  if (format) return OpenPictureSamples(*format, std::move(file), std::move(data), page);
#endif
  // A BMP that streams, or any other picture loaded whole; standard input from a pipe, read whole
  // above, from those bytes.
  auto picture = std::make_unique<TPicture>();
  bool loaded = false;
#if KARVELIN_HAVE_FORMATS
  if (!data.empty()) {
    LoadFromData(std::move(data), *picture, page);
    loaded = true;
  }
#endif
  if (!loaded) {
    if (std::unique_ptr<TPictureRaster> stream = OpenPictureStream(name, inFd, page)) {
      if (grayFirst) {
        stream->GrayAsRead();
        grayed = true;
      }
      return SamplesOf(std::move(stream));
    }
    LoadPicture(name, inFd, *picture, page);
  }
  CheckHasPixels(*picture);
  if (grayFirst) {
    TPicturePixels pixels(*picture);
    GrayPass(pixels, RunSize(pixels), [](int) {});
    grayed = true;
  }
  return SamplesOf(std::move(picture));
}

void LoadPicture(const std::string& name, int inFd, TPicture& picture, int page) {
  if (name == "-") {
    LoadFromStandardInput(inFd, picture, page);
  } else {
    [[maybe_unused]] const std::string head = CheckPictureFile(name);
#if KARVELIN_HAVE_FORMATS
    // PNG, JPEG, TIFF, GIF, WebP and Netpbm files go by their content, whatever their name,
    // unless the name claims one of the window's kinds.
    if (!IsWindowExtension(FileExtension(name))) {
      if (const auto format = PictureFormatOfContent(head)) {
        picture.Assign(std::make_unique<TBitmap>(ReadPictureFile(*format, name, page)));
        return;
      }
    }
#endif
    CheckSinglePage(page);
    picture.LoadFromFile(name);
  }
}

}  // namespace karvelin
