/*
 * Maps a file extension or a stored class name to a graphic kind, reads the bytes with the
 * matching BMP, icon or metafile reader, and installs the result through SetGraphic, which
 * recomputes the cached raster pointer from the new graphic. Each load builds the new graphic
 * before SetGraphic runs, so a reader that throws leaves the old graphic in place. TPicturePixels
 * gives the conversion run the current graphic's sizes and sends its pixel calls to the cached
 * raster.
 */
#include "picture.h"

#include <filesystem>
#include <string_view>

#include "bitmap.h"
#include "bmp_reader.h"
#include "byte_reader.h"
#include "errors.h"
#include "file_bytes.h"
#include "native_path.h"

namespace karvelin {
namespace {

enum class TKind { None, Bitmap, Icon, Metafile };

// Parallel to kWindowKinds: the extension at index i loads as the kind at index i, so adding an
// extension means adding to both arrays.
constexpr std::string_view kWindowExtensions[] = {"bmp", "ico", "wmf", "emf"};
constexpr TKind kWindowKinds[] = {TKind::Bitmap, TKind::Icon, TKind::Metafile, TKind::Metafile};

TKind KindOfExtension(const std::string& extension) {
  // ASCII lower-casing is enough: no character of the Windows code page outside ASCII lowers
  // to a letter of these four names.
  std::string lower = extension;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // For example "BMP" lowers to "bmp" and gives Bitmap, while "jpg" matches nothing and gives
  // None.
  for (std::size_t i = 0; i < std::size(kWindowExtensions); ++i) {
    if (lower == kWindowExtensions[i]) return kWindowKinds[i];
  }
  return TKind::None;
}

TKind KindOfClassName(std::string_view name) {
  if (name == "TBitmap") return TKind::Bitmap;
  if (name == "TIcon") return TKind::Icon;
  if (name == "TMetafile") return TKind::Metafile;
  return TKind::None;
}

// Returns nullptr only for None, which both loaders have already turned away or handled before
// calling this.
std::unique_ptr<TGraphic> ReadGraphic(TKind kind, std::span<const std::uint8_t> data) {
  switch (kind) {
    case TKind::Bitmap:
      return std::make_unique<TBitmap>(ReadBmp(data));
    case TKind::Icon:
      return ReadIcon(data);
    case TKind::Metafile:
      return ReadMetafile(data);
    case TKind::None:
      break;
  }
  return nullptr;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;
TPicture::TPicture(TPicture&& other) noexcept {
  // Going through SetGraphic keeps bitmap_ matching the moved graphic; the moved-from graphic_ is
  // left null, so its bitmap_ is cleared to match.
  SetGraphic(std::move(other.graphic_));
  other.bitmap_ = nullptr;
}
TPicture& TPicture::operator=(TPicture&& other) noexcept {
  // Without this check a self-move would end by nulling this object's own bitmap_ while graphic_
  // still holds a raster.
  if (this != &other) {
    SetGraphic(std::move(other.graphic_));
    other.bitmap_ = nullptr;
  }
  return *this;
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) noexcept {
  graphic_ = std::move(graphic);
  // The cast yields nullptr for an icon, a metafile or an empty picture, so Bitmap() can answer
  // without a cast per pixel.
  bitmap_ = dynamic_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
  LoadFromFile(NativePath(fileName));
}

void TPicture::LoadFromFile(const std::filesystem::path& path) {
  const std::string fileName = Utf8Name(path);
  const std::string extension = FileExtension(fileName);
  const TKind kind = KindOfExtension(extension);
  // The extension is checked before the file is read, so an unknown kind fails without opening it.
  if (kind == TKind::None) throw EInvalidGraphic(kMsgUnknownExtension, extension);
  TByteBuffer bytes = ReadWholeFile(path, fileName);
  // The new graphic replaces the old one only once it has been read whole. A raster takes the
  // file's bytes over rather than copying its pixels out of them.
  if (kind == TKind::Bitmap) {
    SetGraphic(std::make_unique<TBitmap>(ReadBmp(std::move(bytes))));
  } else {
    SetGraphic(ReadGraphic(kind, std::span<const std::uint8_t>(bytes.data(), bytes.size())));
  }
}

void TPicture::LoadFromStoredData(std::span<const std::uint8_t> data) {
  TByteReader r(data);
  // The block is laid out as a one-byte name length, the name, a signed 32-bit byte count, then
  // the data.
  const std::uint8_t nameLength = r.U8();
  const auto name = r.Bytes(nameLength);
  const std::int32_t count = r.I32();
  // Rejecting a negative count here keeps the cast to an unsigned count below from turning it into
  // a huge length.
  if (count < 0) throw EReadError(kMsgStreamRead);
  const TKind kind =
      KindOfClassName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  // An unknown class name empties the picture rather than throwing, and its data bytes are not
  // read.
  if (kind == TKind::None) {
    Clear();
    return;
  }
  SetGraphic(ReadGraphic(kind, r.Bytes(static_cast<std::uint32_t>(count))));
}

void TPicture::Clear() noexcept {
  SetGraphic(nullptr);
}

void TPicture::Assign(std::unique_ptr<TGraphic> graphic) noexcept {
  SetGraphic(std::move(graphic));
}

std::span<const std::string_view> WindowPictureExtensions() noexcept {
  return kWindowExtensions;
}

std::string FileExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  // "a.bmp" gives "bmp", "dir.v1/file" gives empty because "/" follows the dot, and "name." gives
  // empty as nothing follows it.
  if (fileName.find_first_of("\\/:", dot + 1) != std::string::npos) return {};
  return fileName.substr(dot + 1);
}

// --- The conversion run's view of the picture ---------------------------------------------------

namespace {

// A raster's own side; the side of another graphic, at least 1 so that the run reaches a pixel
// and fails there.
int RunSide(const TPicture& picture, int side) {
  // An empty picture or a raster keeps its side; a metafile of width 0 reports 1.
  if (!picture.Graphic() || picture.Bitmap()) return side;
  return std::max(side, 1);
}

}  // namespace

int TPicturePixels::Width() const {
  const TGraphic* g = picture_.Graphic();
  // An empty picture reports 0.
  return g ? RunSide(picture_, g->Width()) : 0;
}

int TPicturePixels::Height() const {
  const TGraphic* g = picture_.Graphic();
  return g ? RunSide(picture_, g->Height()) : 0;
}

TColor TPicturePixels::GetPixel(int x, int y) const {
  const TBitmap* bitmap = picture_.Bitmap();
  if (!bitmap) throw EInvalidOperation(kMsgNotABitmap);
  return bitmap->GetPixel(x, y);
}

void TPicturePixels::GetRow(int x, int y, std::span<TColor> out) const {
  const TBitmap* bitmap = picture_.Bitmap();
  if (!bitmap) throw EInvalidOperation(kMsgNotABitmap);
  bitmap->ReadRow(x, y, out);
}

void TPicturePixels::SetPixel(int x, int y, TColor color) {
  TBitmap* bitmap = picture_.Bitmap();
  if (!bitmap) throw EInvalidOperation(kMsgNotABitmap);
  bitmap->SetPixel(x, y, color);
}

}  // namespace karvelin
