#pragma once

// The picture: at most one graphic (a raster, an icon or a metafile), loaded from a file by its
// extension or from the stored picture block. Only a raster has pixels.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"

namespace karvelin {

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual const char* ClassName() const noexcept = 0;
  // The size the picture display takes (for an icon the standard icon size).
  virtual int Width() const noexcept = 0;
  virtual int Height() const noexcept = 0;
};

class TBitmap;

// An icon file. The core decodes one image for display: a BMP-coded image into ARGB pixels,
// a PNG-coded image is handed on as its bytes for the front end to decode.
class TIcon : public TGraphic {
 public:
  static constexpr int kStandardSize = 32;

  const char* ClassName() const noexcept override { return "TIcon"; }
  int Width() const noexcept override { return kStandardSize; }
  int Height() const noexcept override { return kStandardSize; }

  // The chosen image's size, and its pixels as 0xAARRGGBB, top row first (empty for PNG).
  int ImageWidth = 0;
  int ImageHeight = 0;
  std::vector<std::uint32_t> ImageArgb;
  // The chosen image's PNG bytes, when it is PNG-coded; empty otherwise.
  std::vector<std::uint8_t> ImagePng;
};

// A placeable Windows metafile or an enhanced metafile. Its records are not drawn.
class TMetafile : public TGraphic {
 public:
  const char* ClassName() const noexcept override { return "TMetafile"; }
  int Width() const noexcept override { return width_; }
  int Height() const noexcept override { return height_; }
  bool Enhanced() const noexcept { return enhanced_; }

  TMetafile(int width, int height, bool enhanced)
      : width_(width), height_(height), enhanced_(enhanced) {}

 private:
  int width_;
  int height_;
  bool enhanced_;
};

// Reads an icon file held in memory. Throws EReadError when the data ends inside the 6-byte
// header and EInvalidGraphic("Ungültiges Symbol") for a header type other than 0 or 1. Behind a
// valid header a directory or image that cannot be decoded, or an image larger than 256 x 256,
// gives an icon without an image.
std::unique_ptr<TIcon> ReadIcon(std::span<const std::uint8_t> data);
// Reads a metafile held in memory. Throws EInvalidGraphic("Metadatei ist ungültig"), EReadError.
std::unique_ptr<TMetafile> ReadMetafile(std::span<const std::uint8_t> data);

class TPicture {
 public:
  TPicture();
  ~TPicture();
  TPicture(TPicture&&) noexcept;
  TPicture& operator=(TPicture&&) noexcept;

  // The graphic, or nullptr when the picture is empty.
  const TGraphic* Graphic() const noexcept { return graphic_.get(); }
  // The raster, or nullptr when the graphic is not one. The conversion run asks once per pixel,
  // so the answer is kept from the moment the graphic changes.
  TBitmap* Bitmap() noexcept { return bitmap_; }
  const TBitmap* Bitmap() const noexcept { return bitmap_; }
  bool Empty() const noexcept { return !graphic_; }

  // Loads the file (a UTF-8 path) by its extension. On failure throws and keeps the previous
  // graphic: EInvalidGraphic, EFOpenError, EReadError, EOutOfMemory.
  void LoadFromFile(const std::string& fileName);
  // The same for a path, as NativePath (native_path.h) makes it of a UTF-8 name.
  void LoadFromFile(const std::filesystem::path& path);
  // Reads a stored picture block: class name length, class name, byte count, data.
  void LoadFromStoredData(std::span<const std::uint8_t> data);
  // Makes the picture empty.
  void Clear() noexcept;
  // Makes `graphic` the picture's graphic.
  void Assign(std::unique_ptr<TGraphic> graphic) noexcept;

 private:
  void SetGraphic(std::unique_ptr<TGraphic> graphic) noexcept;

  std::unique_ptr<TGraphic> graphic_;
  TBitmap* bitmap_ = nullptr;  // graphic_ when it is a raster
};

// The extension of a file name as the loader sees it: the text after the last ".", provided
// no "\", "/" or ":" follows that dot; otherwise empty.
std::string FileExtension(const std::string& fileName);

// The extensions that the window's kinds go by (bmp, ico, wmf, emf), lower case.
std::span<const std::string_view> WindowPictureExtensions() noexcept;

// The built-in sample's stored picture block (60966 bytes): a 140 x 145 grey 24-bit raster.
std::span<const std::uint8_t> SamplePictureData() noexcept;

// The picture's pixels for the conversion run. The pixel operations throw
// EInvalidOperation(kMsgNotABitmap) unless the graphic is a raster. Width and Height are the
// graphic's own, but at least 1 x 1 for an icon or a metafile: a graphic without pixels fails a
// conversion whatever its size, as the picture display that keeps its former size for an empty
// one would have it.
class TPicturePixels : public TPictureRaster {
 public:
  explicit TPicturePixels(TPicture& picture) : picture_(picture) {}
  int Width() const override;
  int Height() const override;
  TColor GetPixel(int x, int y) const override;
  void SetPixel(int x, int y, TColor color) override;
  void GetRow(int x, int y, std::span<TColor> out) const override;

 private:
  TPicture& picture_;
};

}  // namespace karvelin
