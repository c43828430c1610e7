#pragma once

// Readers for the picture formats that only the command-line tool knows: PNG (libpng), JPEG
// (libjpeg-turbo), TIFF (libtiff), GIF (giflib), WebP (libwebp) and Netpbm (PBM, PGM, PPM and PAM, our own). Each gives a 24-bit raster, the
// same kind of TBitmap that a 24-bit BMP file gives, so the conversion sees no difference.
//
// The mapping onto 24-bit colours:
// - a sample of maxval M (2^depth - 1 for PNG and TIFF, the header's maxval for Netpbm) becomes
//   v x 255 / M rounded to the nearest, halves to even: 16-bit samples become round(v / 257),
//   2-bit samples v x 85, 4-bit samples v x 17;
// - a grey level g becomes (g, g, g); PBM's 1 is black, its 0 white, and so are TIFF's where
//   it is min-is-white;
// - alpha and transparency (PNG's tRNS) are ignored: the colour stays as it is stored, except
//   a TIFF's associated (premultiplied) alpha, by which the colour is divided as Pillow does:
//   v x M / alpha, cut at M, truncated; black where alpha is 0;
// - a TIFF's palette entries give their high byte (as Pillow and libtiff take them); 8-bit CMYK
//   becomes R = (255 - K) - C x (255 - K) / 255 as for JPEG, without the inversion; YCbCr in
//   JPEG compression is libjpeg's RGB;
// - JPEG: libjpeg-turbo's own conversion of YCbCr to RGB; CMYK and YCCK files (whose inks
//   Adobe stores inverted) become R = (255 - K) - C x (255 - K) / 255, the product rounded, and
//   so on for G with M and B with Y;
// - raw Netpbm samples above the maxval become 255 (plain ones are refused);
// - GIF: the first image only, on its logical screen; its local palette, else the global one; an
//   index past the palette's end is the grey level (i, i, i); the screen outside the image is
//   index 0, or the transparent index where the image has one; a file without a palette, and an
//   image reaching outside the screen, are refused;
// - WebP: libwebp's decoding (lossy: its YUV conversion with fancy upsampling); an animation's
//   first frame on its canvas, what it leaves uncovered black.
// These are the values that Pillow's Image.open(f).convert("RGB") gives, except where Pillow 9
// loses precision: it keeps only the high byte of a 16-bit PNG or TIFF sample (and divides a
// 16-bit TIFF's associated alpha at 8 bits), and clips 16-bit grey (PNG, TIFF, or PGM above
// maxval 255) at 255.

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

class TSampleRows;

enum class TPictureFormat { Png, Jpeg, Tiff, Netpbm, Gif, Webp };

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

// The format's name for messages: "PNG", "JPEG", "TIFF", "Netpbm", "GIF", "WebP".
const char* PictureFormatName(TPictureFormat format) noexcept;

// Reads a picture held in memory. Throws EInvalidGraphic for a file the format's reader refuses,
// EReadError for one that ends too early, EOutOfMemory for a picture beyond the raster limits
// (checked against the declared size before anything is allocated).
TBitmap ReadPng(std::span<const std::uint8_t> data);
TBitmap ReadJpeg(std::span<const std::uint8_t> data);
TBitmap ReadNetpbm(std::span<const std::uint8_t> data);
TBitmap ReadGif(std::span<const std::uint8_t> data);
TBitmap ReadWebp(std::span<const std::uint8_t> data);
// TIFF: page `page` of the file, from 1. A page beyond the file's last is EInvalidGraphic
// kMsgPageCount (naming the count), or kMsgSinglePage for a file of one page; a kind that is not
// read (floating point, 32 bits, CIE L*a*b*, ...) kMsgTiffUnsupported naming the tag.
TBitmap ReadTiff(std::span<const std::uint8_t> data, int page = 1);
// Any format; a page above 1 of a format other than TIFF is kMsgSinglePage.
TBitmap ReadPictureData(TPictureFormat format, std::span<const std::uint8_t> data, int page = 1);
// A PNG read from the file as libpng asks for its bytes, so that the file is never held beside
// the raster.
TBitmap ReadPngFile(const TPositionedFile& file);
// A GIF read from the file as giflib asks for its bytes, the same way.
TBitmap ReadGifFile(const TPositionedFile& file);
// A PNG without interlacing decoded row by row as the conversion needs them, never as a whole
// raster: the rows of one picture go to the workers in order, one worker decoding at a time. A
// failure ends the conversion at the row where it happens, with ReadPng's message. nullptr for
// an interlaced PNG, which is read whole. No raster limit applies.
std::unique_ptr<TPictureRaster> OpenPngStream(std::unique_ptr<TPositionedFile> file);
// A TIFF read from the file as libtiff asks for its bytes (ReadTiff's pixels and messages).
TBitmap ReadTiffFile(const TPositionedFile& file, int page = 1);
// A TIFF page read one strip, or one row of tiles, at a time as the conversion needs its rows,
// with ReadTiff's pixels and messages: only one strip or one row of tiles of the file's own
// format is held (refused beyond the raster limits before it is allocated). Throws for a page
// that cannot be opened; a failure later ends the conversion at the row where it happens. No
// raster limit applies to the picture.
std::unique_ptr<TPictureRaster> OpenTiffStream(std::unique_ptr<TPositionedFile> file, int page = 1);
// The same page's samples at 16 bits (picture_samples.h), read the same way: 16-bit samples as
// they are, others v x 65535 / M (8 bits: v x 257; 1 bit: 0 or 65535, white where the file says
// so), palette entries as the colour map holds them, CMYK as the 24-bit colour x 257. Alpha is
// the extra sample that ExtraSamples calls alpha (an extra sample without that tag is alpha);
// colours are unassociated: an associated alpha's colours are divided by it (v x M / alpha, cut
// at M), as the 24-bit colours are. The data form reads `data`, which must outlive the rows.
std::unique_ptr<TSampleRows> OpenTiffSamples(std::unique_ptr<TPositionedFile> file, int page = 1);
std::unique_ptr<TSampleRows> OpenTiffSamples(std::span<const std::uint8_t> data, int page = 1);
// The same for a JPEG file of a single scan (baseline and sequential ones whose scan holds every
// component), through libjpeg-turbo's scanlines, with ReadJpeg's pixels and messages; nullptr
// for a progressive file or one of several scans, which is decoded whole.
std::unique_ptr<TPictureRaster> OpenJpegStream(std::unique_ptr<TPositionedFile> file);

// A Netpbm file's rows read as the conversion needs them, never as a whole raster, with the
// pixels ReadNetpbm gives: raw ones (P4, P5, P6, P7) at their rows' positions, plain ones (P1,
// P2, P3) in order as their tokens come, failing at the row where ReadNetpbm fails, with its
// message; nullptr for a header beyond the first 64 KiB, which is read whole. Throws as
// ReadNetpbm does for a header it refuses or data too short for the declared size; no raster
// limit applies.
std::unique_ptr<TPictureRaster> OpenNetpbmStream(std::unique_ptr<TPositionedFile> file);

// The 16-bit samples (picture_samples.h) of a GIF's or a WebP's pixels as ReadGif and ReadWebp
// give them, decoded whole here (a GIF's indices, a WebP's 8-bit red, green, blue and alpha are
// held, widened row by row), with the readers' messages and limits. Alpha: 0 for a GIF's
// transparent index, 65535 for the others; a WebP's alpha x 257 (65535 without alpha).
std::unique_ptr<TSampleRows> OpenGifSamples(std::span<const std::uint8_t> data);
std::unique_ptr<TSampleRows> OpenGifSamples(const TPositionedFile& file);
std::unique_ptr<TSampleRows> OpenWebpSamples(std::span<const std::uint8_t> data);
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
// SamplesOf the picture that ReadPictureData gives. `page` as for ReadTiff.
std::unique_ptr<TSampleRows> OpenPictureSamples(TPictureFormat format,
                                                std::unique_ptr<TPositionedFile> file,
                                                TByteBuffer data = {}, int page = 1);
// The rest of the file from its start, whole: EOutOfMemory beyond kMaxPictureFileBytes,
// EReadError when it ends before its size said.
TByteBuffer ReadAllOf(const TPositionedFile& file);

// Reads the file (a UTF-8 path) whole and then its picture. Throws as above, and EFOpenError
// when the file cannot be opened.
TBitmap ReadPictureFile(TPictureFormat format, const std::string& fileName, int page = 1);

}  // namespace karvelin
