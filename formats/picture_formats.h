#pragma once

// Readers for the picture formats that only the command-line tool knows: PNG (libpng), JPEG
// (libjpeg-turbo) and Netpbm (PBM, PGM, PPM and PAM, our own). Each gives a 24-bit raster, the
// same kind of TBitmap that a 24-bit BMP file gives, so the conversion sees no difference.
//
// The mapping onto 24-bit colours:
// - a sample of maxval M (2^depth - 1 for PNG, the header's maxval for Netpbm) becomes
//   v x 255 / M rounded to the nearest, halves to even: 16-bit samples become round(v / 257),
//   2-bit samples v x 85, 4-bit samples v x 17;
// - a grey level g becomes (g, g, g); PBM's 1 is black, its 0 white;
// - alpha and transparency (PNG's tRNS) are ignored: the colour stays as it is stored;
// - JPEG: libjpeg-turbo's own conversion of YCbCr to RGB; CMYK and YCCK files (whose inks
//   Adobe stores inverted) become R = (255 - K) - C x (255 - K) / 255, the product rounded, and
//   so on for G with M and B with Y;
// - raw Netpbm samples above the maxval become 255 (plain ones are refused).
// These are the values that Pillow's Image.open(f).convert("RGB") gives, except where Pillow 9
// loses precision: it keeps only the high byte of a 16-bit PNG sample, and clips 16-bit grey
// (PNG, or PGM above maxval 255) at 255.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bitmap.h"
#include "byte_buffer.h"
#include "picture_samples.h"
#include "positioned_file.h"

namespace karvelin {

enum class TPictureFormat { Png, Jpeg, Netpbm };

// The format that a file's first bytes (at least 8 of them when the file has them) show, or none.
std::optional<TPictureFormat> PictureFormatOfContent(std::string_view head) noexcept;

// The formats, their names and the extensions their files usually have. The formats go by
// content whatever the name; the shell completion offers these names (its test reads them here).
struct TPictureFormatInfo {
  TPictureFormat Format;
  const char* Name;  // in messages
  std::span<const std::string_view> Extensions;
};
std::span<const TPictureFormatInfo> PictureFormats() noexcept;

// The format's name for messages: "PNG", "JPEG", "Netpbm".
const char* PictureFormatName(TPictureFormat format) noexcept;

// Reads a picture held in memory. Throws EInvalidGraphic for a file the format's reader refuses,
// EReadError for one that ends too early, EOutOfMemory for a picture beyond the raster limits
// (checked against the declared size before anything is allocated).
TBitmap ReadPng(std::span<const std::uint8_t> data);
TBitmap ReadJpeg(std::span<const std::uint8_t> data);
TBitmap ReadNetpbm(std::span<const std::uint8_t> data);
TBitmap ReadPictureData(TPictureFormat format, std::span<const std::uint8_t> data);
// A PNG read from the file as libpng asks for its bytes, so that the file is never held beside
// the raster.
TBitmap ReadPngFile(const TPositionedFile& file);
// A PNG without interlacing decoded row by row as the conversion needs them, never as a whole
// raster: the rows of one picture go to the workers in order, one worker decoding at a time. A
// failure ends the conversion at the row where it happens, with ReadPng's message. nullptr for
// an interlaced PNG, which is read whole. No raster limit applies.
std::unique_ptr<TPictureRaster> OpenPngStream(std::unique_ptr<TPositionedFile> file);
// The same for a JPEG file of a single scan (baseline and sequential ones whose scan holds every
// component), through libjpeg-turbo's scanlines, with ReadJpeg's pixels and messages; nullptr
// for a progressive file or one of several scans, which is decoded whole.
std::unique_ptr<TPictureRaster> OpenJpegStream(std::unique_ptr<TPositionedFile> file);

// A raw Netpbm file's rows (P4, P5, P6, P7) read as the conversion needs them, never as a whole
// raster, with the pixels ReadNetpbm gives; nullptr for a plain one, or a header beyond the
// first 64 KiB, which are read whole. Throws as ReadNetpbm does for a header it refuses or data
// too short for the declared size; no raster limit applies.
std::unique_ptr<TPictureRaster> OpenNetpbmStream(std::unique_ptr<TPositionedFile> file);

// --- Samples at the file's own precision (karvelin-matrix --depth=16, --channel=alpha) ---------
// The conventions are picture_samples.h's. Each reader takes either a file (`file` set, `data`
// empty) or the bytes in memory (`file` null), and throws as the format's reader above does; a
// row that cannot be read fails at that row. What streams above streams here too, with one row
// of samples held at a time: a PNG without interlacing, a raw Netpbm file (plain ones are parsed
// row by row from their bytes), a JPEG of a single scan. An interlaced PNG is decoded whole,
// within the raster limits at 4 or 8 bytes a pixel; another JPEG is read as ReadJpeg reads it.
std::unique_ptr<TSampleRows> OpenPngSamples(std::unique_ptr<TPositionedFile> file,
                                            TByteBuffer data);
std::unique_ptr<TSampleRows> OpenNetpbmSamples(std::unique_ptr<TPositionedFile> file,
                                               TByteBuffer data);
std::unique_ptr<TSampleRows> OpenJpegSamples(std::unique_ptr<TPositionedFile> file,
                                             TByteBuffer data);
// The samples of a picture of that format, by its reader of samples, or for a format without one
// SamplesOf the picture that ReadPictureData gives.
std::unique_ptr<TSampleRows> OpenPictureSamples(TPictureFormat format,
                                                std::unique_ptr<TPositionedFile> file,
                                                TByteBuffer data = {});
// The rest of the file from its start, whole: EOutOfMemory beyond kMaxPictureFileBytes,
// EReadError when it ends before its size said.
TByteBuffer ReadAllOf(const TPositionedFile& file);

// Reads the file (a UTF-8 path) whole and then its picture. Throws as above, and EFOpenError
// when the file cannot be opened.
TBitmap ReadPictureFile(TPictureFormat format, const std::string& fileName);

}  // namespace karvelin
