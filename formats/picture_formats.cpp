/*
 * Identifies a picture's format from its first bytes, lists the formats with their names and usual
 * extensions, and sends each read to that format's reader. Pictures come from bytes in memory or
 * from a positioned file. PNG, TIFF and GIF files are read through the file as their libraries ask
 * for bytes. Other formats are read into memory whole first. Sample readers stream rows where the
 * format's reader can; THeldTiffSamples keeps a TIFF's bytes alive while its rows are decoded.
 */
#include "picture_formats.h"

#include "errors.h"
#include "file_bytes.h"
#include "native_path.h"
#include "picture.h"

#include <new>

namespace karvelin {
namespace {

// A head shorter than the magic yields a shorter prefix and so never matches, e.g. head "GIF8"
// against "GIF89a".
bool StartsWith(std::string_view head, std::string_view magic) noexcept {
  return head.substr(0, magic.size()) == magic;
}

// A TIFF's samples read from bytes in memory, which they keep for as long as they read them: its
// rows are decoded as they are asked for.
class THeldTiffSamples : public TSampleRows {
 public:
  // data_ is moved in before rows_ is opened over it, so the span rows_ reads points into the
  // buffer this object owns, not the moved-from argument.
  THeldTiffSamples(TByteBuffer data, int page)
      : data_(std::move(data)), rows_(OpenTiffSamples(std::span<const std::uint8_t>(data_), page)) {}
  int Width() const override { return rows_->Width(); }
  int Height() const override { return rows_->Height(); }
  int SampleBits() const override { return rows_->SampleBits(); }
  void NextRows(std::span<TSample16> out, int& done) override { rows_->NextRows(out, done); }

 private:
  // Members are built in declaration order, so this order is what lets rows_ see data_ filled;
  // data_ is also destroyed after rows_.
  TByteBuffer data_;  // before rows_, which reads it
  std::unique_ptr<TSampleRows> rows_;
};

}  // namespace

// Checks fixed signatures in turn; a head too short for any of them gives no format.
std::optional<TPictureFormat> PictureFormatOfContent(std::string_view head) noexcept {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n")) return TPictureFormat::Png;
  if (StartsWith(head, "\xFF\xD8\xFF")) return TPictureFormat::Jpeg;
  // Classic TIFF and BigTIFF, either byte order.
  for (const std::string_view magic : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
                                       std::string_view("II+\0", 4), std::string_view("MM\0+", 4)}) {
    if (StartsWith(head, magic)) return TPictureFormat::Tiff;
  }
  // Netpbm has no fixed signature: 'P', a digit 1 to 7, then whitespace or a comment. "P6\n" is
  // Netpbm; "P8 " and the two bytes "P6" are not.
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
      (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\v' || head[2] == '\f' ||
       head[2] == '\r' || head[2] == '#')) {
    return TPictureFormat::Netpbm;
  }
  if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return TPictureFormat::Gif;
  // The size check keeps substr from throwing. With "RIFF", four size bytes, then "WEBP", the head
  // is WebP; a 10-byte head starting "RIFF" is not.
  if (StartsWith(head, "RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") {
    return TPictureFormat::Webp;
  }
  return std::nullopt;
}

// The static arrays live for the whole program, so the returned span and the Extensions spans
// inside it never dangle.
std::span<const TPictureFormatInfo> PictureFormats() noexcept {
  static constexpr std::string_view kPng[] = {"png"};
  static constexpr std::string_view kJpeg[] = {"jpg", "jpeg", "jpe", "jfif"};
  static constexpr std::string_view kTiff[] = {"tif", "tiff"};
  static constexpr std::string_view kNetpbm[] = {"pbm", "pgm", "ppm", "pnm", "pam"};
  static constexpr std::string_view kGif[] = {"gif"};
  static constexpr std::string_view kWebp[] = {"webp"};
  static constexpr TPictureFormatInfo kFormats[] = {
      {TPictureFormat::Png, "PNG", kPng},
      {TPictureFormat::Jpeg, "JPEG", kJpeg},
      {TPictureFormat::Tiff, "TIFF", kTiff},
      {TPictureFormat::Netpbm, "Netpbm", kNetpbm},
      {TPictureFormat::Gif, "GIF", kGif},
      {TPictureFormat::Webp, "WebP", kWebp},
  };
  return kFormats;
}

const char* PictureFormatName(TPictureFormat format) noexcept {
  for (const TPictureFormatInfo& info : PictureFormats()) {
    if (info.Format == format) return info.Name;
  }
  // Reached only for a value no entry names; callers get an empty name, not null.
  return "";
}

TBitmap ReadPictureData(TPictureFormat format, std::span<const std::uint8_t> data, int page) {
  // TIFF returns before the page check, so only TIFF accepts pages above 1.
  if (format == TPictureFormat::Tiff) return ReadTiff(data, page);
  if (page > 1) throw EInvalidGraphic(kMsgSinglePage);
  switch (format) {
    case TPictureFormat::Png:
      return ReadPng(data);
    case TPictureFormat::Jpeg:
      return ReadJpeg(data);
    case TPictureFormat::Tiff:
      return ReadTiff(data, page);
    case TPictureFormat::Netpbm:
      return ReadNetpbm(data);
    case TPictureFormat::Gif:
      return ReadGif(data);
    case TPictureFormat::Webp:
      return ReadWebp(data);
  }
  // Reached only for a value outside the enum, since every listed case returns.
  throw EInvalidGraphic(kMsgBitmapInvalid);
}

TByteBuffer ReadAllOf(const TPositionedFile& file) {
  // The size is checked before allocating, so a huge file is refused without trying the
  // allocation; a failed allocation also becomes EOutOfMemory.
  if (file.Size() > kMaxPictureFileBytes) throw EOutOfMemory(kMsgFileTooLarge);
  TByteBuffer bytes;
  try {
    bytes.resize(static_cast<std::size_t>(file.Size()));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kMsgOutOfMemory);
  }
  // A file that shrank after Size was taken gives a short read, reported as EReadError.
  if (file.ReadAt(0, bytes) != bytes.size()) throw EReadError(kMsgStreamRead);
  return bytes;
}

std::unique_ptr<TSampleRows> OpenPictureSamples(TPictureFormat format,
                                                std::unique_ptr<TPositionedFile> file,
                                                TByteBuffer data, int page) {
  if (format != TPictureFormat::Tiff && page > 1) throw EInvalidGraphic(kMsgSinglePage);
  switch (format) {
    case TPictureFormat::Png:
      return OpenPngSamples(std::move(file), std::move(data));
    case TPictureFormat::Netpbm:
      return OpenNetpbmSamples(std::move(file), std::move(data));
    case TPictureFormat::Jpeg:
      return OpenJpegSamples(std::move(file), std::move(data));
    case TPictureFormat::Tiff:
      if (file) return OpenTiffSamples(std::move(file), page);
      // With no file, the held bytes must outlive the TIFF rows, so they move into
      // THeldTiffSamples rather than being read through a span that would dangle.
      return std::make_unique<THeldTiffSamples>(std::move(data), page);
    case TPictureFormat::Gif:
      if (file) return OpenGifSamples(*file);
      return OpenGifSamples(std::span<const std::uint8_t>(data));  // decoded here, whole
    case TPictureFormat::Webp:
      // WebP is decoded from memory only, so a file is read whole first.
      if (file) data = ReadAllOf(*file);
      return OpenWebpSamples(std::span<const std::uint8_t>(data));  // decoded here, whole
  }
  // A format without a reader of its own samples: its 24-bit picture's.
  if (file) data = ReadAllOf(*file);
  auto picture = std::make_unique<TPicture>();
  picture->Assign(std::make_unique<TBitmap>(ReadPictureData(format, data)));
  return SamplesOf(std::move(picture));
}

TBitmap ReadPictureFile(TPictureFormat format, const std::string& fileName, int page) {
  if (format != TPictureFormat::Tiff && page > 1) throw EInvalidGraphic(kMsgSinglePage);
  if (format == TPictureFormat::Png || format == TPictureFormat::Tiff ||
      format == TPictureFormat::Gif) {
    // If the file cannot be opened here, reading falls through to ReadWholeFile, which reports the
    // failure with the given name.
    if (const auto file = TPositionedFile::Open(NativePath(fileName))) {
      if (format == TPictureFormat::Png) return ReadPngFile(*file);
      if (format == TPictureFormat::Gif) return ReadGifFile(*file);
      return ReadTiffFile(*file, page);
    }
  }
  const TByteBuffer bytes = ReadWholeFile(NativePath(fileName), fileName);
  return ReadPictureData(format, bytes, page);
}

}  // namespace karvelin
