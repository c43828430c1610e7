#include "picture_formats.h"

#include <filesystem>
#include <fstream>
#include <new>

#include "byte_buffer.h"
#include "errors.h"
#include "native_path.h"

namespace karvelin {
namespace {

// As for BMP files: no file larger than a raster at the byte limit plus some room is read.
constexpr std::uint64_t kMaxPictureFileBytes = kMaxBitmapBytes + (std::uint64_t{1} << 20);

bool StartsWith(std::string_view head, std::string_view magic) noexcept {
  return head.substr(0, magic.size()) == magic;
}

}  // namespace

std::optional<TPictureFormat> PictureFormatOfContent(std::string_view head) noexcept {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n")) return TPictureFormat::Png;
  if (StartsWith(head, "\xFF\xD8\xFF")) return TPictureFormat::Jpeg;
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\v' || head[2] == '\f' ||
       head[2] == '\r' || head[2] == '#')) {
    return TPictureFormat::Netpbm;
  }
  return std::nullopt;
}

const char* PictureFormatName(TPictureFormat format) noexcept {
  switch (format) {
    case TPictureFormat::Png:
      return "PNG";
    case TPictureFormat::Jpeg:
      return "JPEG";
    case TPictureFormat::Netpbm:
      return "Netpbm";
  }
  return "";
}

TBitmap ReadPictureData(TPictureFormat format, std::span<const std::uint8_t> data) {
  switch (format) {
    case TPictureFormat::Png:
      return ReadPng(data);
    case TPictureFormat::Jpeg:
      return ReadJpeg(data);
    case TPictureFormat::Netpbm:
      return ReadNetpbm(data);
  }
  throw EInvalidGraphic(kMsgBitmapInvalid);
}

TBitmap ReadPictureFile(TPictureFormat format, const std::string& fileName) {
  const std::filesystem::path path = NativePath(fileName);
  std::error_code error;
  // Only a regular file: a pipe or a device could block for ever or never end.
  if (!std::filesystem::is_regular_file(path, error))
    throw EFOpenError(FormatMessage(kMsgCannotOpen, fileName));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFOpenError(FormatMessage(kMsgCannotOpen, fileName));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw EFOpenError(FormatMessage(kMsgCannotOpen, fileName));
  if (static_cast<std::uint64_t>(size) > kMaxPictureFileBytes)
    throw EOutOfMemory(FormatMessage(kMsgFileTooLarge, fileName));
  in.seekg(0, std::ios::beg);
  TByteBuffer bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) throw EReadError(kMsgStreamRead);
  return ReadPictureData(format, bytes);
}

}  // namespace karvelin
