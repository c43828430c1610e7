// TIFF files through libtiff, read through our own read, seek and size procedures from the file
// where it stands (or from bytes in memory), one strip or one row of tiles at a time: the file is
// never held whole, and neither is the picture when it streams. libtiff reports errors through
// the handle's own handlers, which keep the first text for our message and never print.
//
// The kinds read here, every one from the decoded strips or tiles by our own code: 1, 2, 4, 8
// and 16 bits per sample of grey (min-is-black, min-is-white), RGB and palette, 8-bit CMYK,
// YCbCr compressed as JPEG (which libtiff's JPEG codec turns into RGB), with any extra samples,
// contiguous or planar. Any other kind (floating point, 32 bits, CIE L*a*b*, YCbCr of another
// compression) is refused naming the tag that says so.

#include <tiffio.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "errors.h"
#include "format_messages.h"
#include "ordered_stream.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "positioned_file.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

// The most libtiff may allocate at once (a strip's compressed bytes, a tag's array): a file whose
// tags ask for more is refused by libtiff itself. The strips and tiles that we decode into are
// held to the raster limits (CheckRasterSize) before they are allocated.
constexpr tmsize_t kMaxLibraryAlloc = tmsize_t{256} << 20;

enum class TColorKind { Grey, Rgb, Palette, Cmyk };

// What a page is and how its samples lie, from its tags.
struct TLayout {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  unsigned Bits = 0;     // per sample: 1, 2, 4, 8 or 16
  unsigned Samples = 0;  // per pixel
  unsigned Planes = 1;   // 1 (contiguous) or Samples (planar)
  TColorKind Kind = TColorKind::Grey;
  bool White = false;  // min-is-white grey
  int Alpha = -1;      // the sample that is alpha, or none
  bool Associated = false;
  const std::uint16_t* Map[3] = {};  // palette: red, green, blue, 2^Bits entries each
  bool Tiled = false;
  std::uint32_t BandRows = 0;    // rows per strip, or the tiles' height
  std::uint32_t TileWidth = 0;   // tiled only
  std::uint64_t RowBytes = 0;    // one row of one plane
  std::uint64_t TileBytes = 0;   // one decoded tile of one plane
  std::uint64_t TileRowBytes = 0;
  std::uint32_t Max() const noexcept { return (std::uint32_t{1} << Bits) - 1; }
};

// The bytes libtiff reads, and what went wrong. The handle reads through this session: it lives
// as long as the handle does.
struct TTiffSession {
  std::unique_ptr<TPositionedFile> OwnedFile;
  const TPositionedFile* File = nullptr;  // read from instead of Data when set
  std::span<const std::uint8_t> Data;
  std::uint64_t Size = 0;
  std::uint64_t Position = 0;
  bool Truncated = false;
  std::string Message;  // libtiff's first error
  TIFF* Tiff = nullptr;

  TTiffSession() = default;
  TTiffSession(const TTiffSession&) = delete;
  TTiffSession& operator=(const TTiffSession&) = delete;
  ~TTiffSession() {
    if (Tiff != nullptr) TIFFClose(Tiff);
  }
};

TTiffSession& SessionOf(thandle_t handle) {
  return *static_cast<TTiffSession*>(handle);
}

tmsize_t OnRead(thandle_t handle, void* out, tmsize_t size) {
  TTiffSession& session = SessionOf(handle);
  if (size <= 0) return 0;
  const auto wanted = static_cast<std::uint64_t>(size);
  std::uint64_t n = 0;
  if (session.Position < session.Size) {
    const std::uint64_t left = std::min(wanted, session.Size - session.Position);
    if (session.File != nullptr) {
      // No exception may pass through libtiff: a failing read is a short one.
      try {
        n = session.File->ReadAt(
            session.Position,
            std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), static_cast<std::size_t>(left)));
      } catch (const EReadError&) {
        n = 0;
      }
    } else {
      std::memcpy(out, session.Data.data() + session.Position, static_cast<std::size_t>(left));
      n = left;
    }
  }
  if (n < wanted) session.Truncated = true;
  session.Position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  TTiffSession& session = SessionOf(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = session.Position;
  if (whence == SEEK_END) base = session.Size;
  const std::uint64_t to = base + offset;
  if (to < base) return static_cast<toff_t>(-1);
  session.Position = to;
  return to;
}

int OnClose(thandle_t) {
  return 0;
}

toff_t OnSize(thandle_t handle) {
  return SessionOf(handle).Size;
}

int OnMap(thandle_t, void**, toff_t*) {
  return 0;
}

void OnUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  TTiffSession& session = *static_cast<TTiffSession*>(user);
  if (session.Message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    session.Message = text;
    if (module != nullptr && module[0] != '\0' && std::strcmp(module, "TIFF") != 0) {
      session.Message = std::string(module) + ": " + session.Message;
    }
    if (session.Message.empty()) session.Message = "?";
  }
  return 1;  // handled: nothing goes to libtiff's global handlers
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// libtiff's global handlers print to standard error; a message that libtiff gives without a
// handle (there are a few) would go there. They are silenced once for the process.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

[[noreturn]] void ThrowFailure(const TTiffSession& session) {
  if (session.Truncated) throw EReadError(kMsgStreamRead);
  throw EInvalidGraphic(kMsgTiffInvalid, session.Message.empty() ? "?" : session.Message);
}

[[noreturn]] void Unsupported(const std::string& what) {
  throw EInvalidGraphic(kMsgTiffUnsupported, what);
}

// Opens the handle on the session's bytes, at page `page` (from 1).
void OpenTiff(TTiffSession& session, int page) {
  SilenceGlobalHandlers();
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
  if (!options) throw EOutOfMemory(kMsgOutOfMemory);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &session);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &session);
  session.Tiff = TIFFClientOpenExt("TIFF", "rm", &session, OnRead, OnWrite, OnSeek, OnClose, OnSize,
                                   OnMap, OnUnmap, options.get());
  if (session.Tiff == nullptr) ThrowFailure(session);
  if (page <= 1) return;
  if (TIFFSetDirectory(session.Tiff, static_cast<tdir_t>(page - 1)) == 1) return;
  // Beyond the last page, or a page that cannot be read: the count says which. The chain is
  // walked as far as the page asked for at most, which --page bounds.
  const bool truncated = session.Truncated;
  const std::string message = session.Message;
  const tdir_t count = TIFFNumberOfDirectories(session.Tiff);
  if (count < static_cast<tdir_t>(page)) {
    if (count <= 1) throw EInvalidGraphic(kMsgSinglePage);
    throw EInvalidGraphic(kMsgPageCount, std::to_string(count));
  }
  session.Truncated = truncated;
  session.Message = message;
  ThrowFailure(session);
}

template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  if (TIFFGetFieldDefaulted(tiff, tag, &value) != 1) return fallback;
  return value;
}

// The page's layout, or the kind refused.
TLayout ReadLayout(TTiffSession& session) {
  TIFF* tiff = session.Tiff;
  TLayout l;
  l.Width = Field<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  l.Height = Field<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  if (l.Width == 0 || l.Height == 0) {
    throw EInvalidGraphic(kMsgTiffInvalid, "ImageWidth " + std::to_string(l.Width) +
                                               ", ImageLength " + std::to_string(l.Height));
  }
  l.Bits = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  l.Samples = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto format = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto planar = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const auto compression = Field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  std::uint16_t photometric = 0;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    Unsupported("PhotometricInterpretation");
  }
  if (format != SAMPLEFORMAT_UINT) Unsupported("SampleFormat " + std::to_string(format));
  if (l.Bits != 1 && l.Bits != 2 && l.Bits != 4 && l.Bits != 8 && l.Bits != 16) {
    Unsupported("BitsPerSample " + std::to_string(l.Bits));
  }
  unsigned colours = 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      l.White = true;
      break;
    case PHOTOMETRIC_MINISBLACK:
      break;
    case PHOTOMETRIC_RGB:
      l.Kind = TColorKind::Rgb;
      colours = 3;
      break;
    case PHOTOMETRIC_PALETTE: {
      l.Kind = TColorKind::Palette;
      if (l.Bits > 8) Unsupported("PhotometricInterpretation 3, BitsPerSample 16");
      std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
          green == nullptr || blue == nullptr) {
        throw EInvalidGraphic(kMsgTiffInvalid, "ColorMap");
      }
      l.Map[0] = red, l.Map[1] = green, l.Map[2] = blue;
      break;
    }
    case PHOTOMETRIC_SEPARATED:
      if (Field<std::uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK || l.Bits != 8) {
        Unsupported("PhotometricInterpretation 5, BitsPerSample " + std::to_string(l.Bits));
      }
      l.Kind = TColorKind::Cmyk;
      colours = 4;
      break;
    case PHOTOMETRIC_YCBCR:
      // libtiff's JPEG codec gives RGB (as Pillow reads such files); no other codec does.
      if (compression != COMPRESSION_JPEG || l.Bits != 8) {
        Unsupported("PhotometricInterpretation 6, Compression " + std::to_string(compression));
      }
      if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) ThrowFailure(session);
      l.Kind = TColorKind::Rgb;
      colours = 3;
      break;
    default:
      Unsupported("PhotometricInterpretation " + std::to_string(photometric));
  }
  if (l.Samples < colours) {
    throw EInvalidGraphic(kMsgTiffInvalid, "SamplesPerPixel " + std::to_string(l.Samples));
  }
  // Alpha: the first extra sample that says it is alpha; an extra sample without ExtraSamples
  // is unassociated alpha, as Pillow takes it.
  if (l.Samples > colours) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && kinds != nullptr) {
      for (unsigned i = 0; i < count && colours + i < l.Samples; ++i) {
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
          l.Alpha = static_cast<int>(colours + i);
          l.Associated = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
          break;
        }
      }
    } else {
      l.Alpha = static_cast<int>(colours);
    }
  }
  l.Planes = planar == PLANARCONFIG_SEPARATE ? l.Samples : 1;
  const std::uint64_t perPixel = std::uint64_t{l.Bits} * (l.Planes == 1 ? l.Samples : 1);
  l.RowBytes = (std::uint64_t{l.Width} * perPixel + 7) / 8;
  if (TIFFScanlineSize64(tiff) != l.RowBytes) {
    throw EInvalidGraphic(kMsgTiffInvalid, "ScanlineSize " + std::to_string(TIFFScanlineSize64(tiff)));
  }
  l.Tiled = TIFFIsTiled(tiff) != 0;
  if (l.Tiled) {
    l.TileWidth = Field<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
    l.BandRows = Field<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
    if (l.TileWidth == 0 || l.BandRows == 0 || (std::uint64_t{l.TileWidth} * perPixel) % 8 != 0) {
      throw EInvalidGraphic(kMsgTiffInvalid, "TileWidth " + std::to_string(l.TileWidth) +
                                                 ", TileLength " + std::to_string(l.BandRows));
    }
    l.TileRowBytes = std::uint64_t{l.TileWidth} * perPixel / 8;
    l.TileBytes = TIFFTileSize64(tiff);
    if (l.TileBytes != l.TileRowBytes * l.BandRows) {
      throw EInvalidGraphic(kMsgTiffInvalid, "TileSize " + std::to_string(l.TileBytes));
    }
  } else {
    l.BandRows = Field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, l.Height);
    if (l.BandRows == 0 || l.BandRows > l.Height) l.BandRows = l.Height;
  }
  return l;
}

// The samples' values: v of maxval M as v x N / M rounded to the nearest, halves to even.
std::uint32_t Scale(std::uint32_t v, std::uint32_t max, std::uint32_t to) noexcept {
  const std::uint64_t product = std::uint64_t{v} * to;
  std::uint64_t q = product / max;
  const std::uint64_t r = product % max;
  if (2 * r > max || (2 * r == max && (q & 1) != 0)) ++q;
  return static_cast<std::uint32_t>(q);
}

// R = (255 - K) - C x (255 - K) / 255, the product rounded, as Pillow converts CMYK.
std::uint8_t InkToLight(unsigned ink, unsigned black) noexcept {
  const unsigned nk = 255 - black;
  const unsigned t = ink * nk + 128;
  return static_cast<std::uint8_t>(nk - (((t >> 8) + t) >> 8));
}

// A page's rows, read one strip or one row of tiles at a time, and turned into 24-bit colours or
// 16-bit samples.
class TTiffRows {
 public:
  TTiffRows(std::unique_ptr<TTiffSession> session, const TLayout& layout)
      : session_(std::move(session)), l_(layout) {
    // One strip or one row of tiles of every plane, held to the raster limits before anything
    // is allocated.
    CheckRasterSize(l_.Width, l_.BandRows, l_.RowBytes * l_.Planes);
    if (l_.Tiled) CheckRasterSize(l_.TileWidth, l_.BandRows, l_.TileRowBytes);
    try {
      band_.resize(static_cast<std::size_t>(l_.RowBytes * l_.BandRows * l_.Planes));
      if (l_.Tiled) tile_.resize(static_cast<std::size_t>(l_.TileBytes));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(kMsgOutOfMemory);
    }
    planes_.resize(l_.Planes);
  }

  int Width() const noexcept { return static_cast<int>(l_.Width); }
  // 8 where every sample is an 8-bit value x 257: depths up to 8 but a palette's map, which
  // holds 16-bit colours, and CMYK, whose samples are its colours'.
  int SampleBits() const noexcept {
    return l_.Kind != TColorKind::Palette && (l_.Bits <= 8 || l_.Kind == TColorKind::Cmyk) ? 8 : 16;
  }
  int Height() const noexcept { return static_cast<int>(l_.Height); }

  // The next row as blue, green, red.
  void NextBgr(std::uint8_t* out) {
    const std::uint8_t* const* p = Advance();
    const std::uint32_t max = l_.Max();
    for (std::uint32_t x = 0; x < l_.Width; ++x, out += 3) {
      std::uint32_t c[4] = {};
      Colour(p, x, c);
      if (l_.Kind == TColorKind::Palette) {
        // The colour map's high byte, as Pillow and libtiff's own RGBA reading take it.
        out[0] = static_cast<std::uint8_t>(l_.Map[2][c[0]] >> 8);
        out[1] = static_cast<std::uint8_t>(l_.Map[1][c[0]] >> 8);
        out[2] = static_cast<std::uint8_t>(l_.Map[0][c[0]] >> 8);
      } else if (l_.Kind == TColorKind::Cmyk) {
        out[0] = InkToLight(c[2], c[3]);
        out[1] = InkToLight(c[1], c[3]);
        out[2] = InkToLight(c[0], c[3]);
      } else if (l_.Kind == TColorKind::Grey) {
        out[0] = out[1] = out[2] = static_cast<std::uint8_t>(Scale(c[0], max, 255));
      } else {
        out[0] = static_cast<std::uint8_t>(Scale(c[2], max, 255));
        out[1] = static_cast<std::uint8_t>(Scale(c[1], max, 255));
        out[2] = static_cast<std::uint8_t>(Scale(c[0], max, 255));
      }
    }
  }

  // The next row as 16-bit samples.
  void NextSamples(TSample16* out) {
    const std::uint8_t* const* p = Advance();
    const std::uint32_t max = l_.Max();
    for (std::uint32_t x = 0; x < l_.Width; ++x, ++out) {
      std::uint32_t c[4] = {};
      Colour(p, x, c);
      if (l_.Kind == TColorKind::Palette) {
        out->Red = l_.Map[0][c[0]], out->Green = l_.Map[1][c[0]], out->Blue = l_.Map[2][c[0]];
      } else if (l_.Kind == TColorKind::Cmyk) {
        out->Red = static_cast<std::uint16_t>(InkToLight(c[0], c[3]) * 257);
        out->Green = static_cast<std::uint16_t>(InkToLight(c[1], c[3]) * 257);
        out->Blue = static_cast<std::uint16_t>(InkToLight(c[2], c[3]) * 257);
      } else if (l_.Kind == TColorKind::Grey) {
        out->Red = out->Green = out->Blue = static_cast<std::uint16_t>(Scale(c[0], max, 65535));
      } else {
        out->Red = static_cast<std::uint16_t>(Scale(c[0], max, 65535));
        out->Green = static_cast<std::uint16_t>(Scale(c[1], max, 65535));
        out->Blue = static_cast<std::uint16_t>(Scale(c[2], max, 65535));
      }
      out->Alpha = l_.Alpha < 0 ? std::uint16_t{65535}
                                : static_cast<std::uint16_t>(
                                      Scale(Sample(p, x, static_cast<unsigned>(l_.Alpha)), max, 65535));
    }
  }

 private:
  std::uint32_t Sample(const std::uint8_t* const* p, std::uint32_t x, unsigned s) const noexcept {
    const std::uint8_t* row = l_.Planes == 1 ? p[0] : p[s];
    const std::uint64_t index = l_.Planes == 1 ? std::uint64_t{x} * l_.Samples + s : x;
    switch (l_.Bits) {
      case 8:
        return row[index];
      case 16: {
        std::uint16_t v = 0;  // libtiff hands out 16-bit samples in the machine's order
        std::memcpy(&v, row + 2 * index, 2);
        return v;
      }
      default: {
        const std::uint64_t bit = index * l_.Bits;
        const unsigned shift = 8 - l_.Bits - static_cast<unsigned>(bit & 7);
        return (row[bit >> 3] >> shift) & l_.Max();
      }
    }
  }

  // The colour samples of pixel x at the file's depth: grey inverted where white is 0, colours
  // with associated alpha divided by it as Pillow does (v x M / alpha, cut at M; 0 where alpha
  // is 0).
  void Colour(const std::uint8_t* const* p, std::uint32_t x, std::uint32_t* c) const noexcept {
    const unsigned n = l_.Kind == TColorKind::Rgb ? 3 : l_.Kind == TColorKind::Cmyk ? 4 : 1;
    for (unsigned s = 0; s < n; ++s) c[s] = Sample(p, x, s);
    if (l_.White) c[0] = l_.Max() - c[0];
    if (l_.Associated && l_.Kind != TColorKind::Palette) {
      const std::uint32_t alpha = Sample(p, x, static_cast<unsigned>(l_.Alpha));
      const std::uint32_t max = l_.Max();
      if (alpha != max) {
        for (unsigned s = 0; s < n; ++s) {
          c[s] = alpha == 0 ? 0 : std::min<std::uint32_t>(max, c[s] * max / alpha);
        }
      }
    }
  }

  // Row next_ of every plane, its band read where it starts there.
  const std::uint8_t* const* Advance() {
    if (next_ >= l_.Height) throw EInvalidGraphic(kMsgTiffInvalid, "ImageLength");
    const std::uint32_t inBand = next_ % l_.BandRows;
    if (inBand == 0) ReadBand(next_);
    for (unsigned p = 0; p < l_.Planes; ++p) {
      planes_[p] = band_.data() + (std::size_t{p} * l_.BandRows + inBand) * l_.RowBytes;
    }
    ++next_;
    return planes_.data();
  }

  void ReadBand(std::uint32_t first) {
    TIFF* tiff = session_->Tiff;
    const std::uint32_t rows = std::min(l_.BandRows, l_.Height - first);
    for (unsigned p = 0; p < l_.Planes; ++p) {
      std::uint8_t* plane = band_.data() + std::size_t{p} * l_.BandRows * l_.RowBytes;
      if (!l_.Tiled) {
        const std::uint32_t strip = TIFFComputeStrip(tiff, first, static_cast<std::uint16_t>(p));
        const auto bytes = static_cast<tmsize_t>(std::uint64_t{rows} * l_.RowBytes);
        if (TIFFReadEncodedStrip(tiff, strip, plane, bytes) != bytes) Fail();
        continue;
      }
      for (std::uint32_t x = 0; x < l_.Width; x += l_.TileWidth) {
        const std::uint32_t tile = TIFFComputeTile(tiff, x, first, 0, static_cast<std::uint16_t>(p));
        const auto bytes = static_cast<tmsize_t>(l_.TileBytes);
        if (TIFFReadEncodedTile(tiff, tile, tile_.data(), bytes) != bytes) Fail();
        const std::uint64_t at = std::uint64_t{x / l_.TileWidth} * l_.TileRowBytes;
        const std::uint64_t length = std::min(l_.TileRowBytes, l_.RowBytes - at);
        for (std::uint32_t r = 0; r < rows; ++r) {
          std::memcpy(plane + r * l_.RowBytes + at, tile_.data() + r * l_.TileRowBytes,
                      static_cast<std::size_t>(length));
        }
      }
    }
  }

  [[noreturn]] void Fail() {
    if (session_->Message.empty() && !session_->Truncated) {
      session_->Message = "row " + std::to_string(next_);
    }
    ThrowFailure(*session_);
  }

  std::unique_ptr<TTiffSession> session_;
  TLayout l_;
  std::vector<std::uint8_t> band_;  // BandRows rows of each plane, one plane after the other
  std::vector<std::uint8_t> tile_;
  std::vector<const std::uint8_t*> planes_;
  std::uint32_t next_ = 0;
};

// Opens the page and reads its layout; the session reads `file` or `data`.
std::unique_ptr<TTiffRows> OpenRows(std::unique_ptr<TPositionedFile> owned,
                                    const TPositionedFile* file, std::span<const std::uint8_t> data,
                                    int page, bool checkRaster) {
  auto session = std::make_unique<TTiffSession>();
  session->OwnedFile = std::move(owned);
  session->File = session->OwnedFile ? session->OwnedFile.get() : file;
  session->Data = data;
  session->Size = session->File != nullptr ? session->File->Size() : data.size();
  OpenTiff(*session, page);
  const TLayout layout = ReadLayout(*session);
  if (checkRaster || layout.Width > INT_MAX || layout.Height > INT_MAX) {
    CheckRasterSize(layout.Width, layout.Height, DibRowBytes(layout.Width, 24));
  }
  return std::make_unique<TTiffRows>(std::move(session), layout);
}

TBitmap ReadWhole(TTiffRows& rows) {
  std::unique_ptr<TRaster> raster = MakeRgbRaster(static_cast<std::uint64_t>(rows.Width()),
                                                  static_cast<std::uint64_t>(rows.Height()));
  for (int y = 0; y < rows.Height(); ++y) rows.NextBgr(raster->Row(y).data());
  return TBitmap(std::move(raster));
}

class TTiffDecoder : public TRowDecoder {
 public:
  explicit TTiffDecoder(std::unique_ptr<TTiffRows> rows) : rows_(std::move(rows)) {}
  int Width() const override { return rows_->Width(); }
  int Height() const override { return rows_->Height(); }
  void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) override {
    const int count = static_cast<int>(out.size() / stride);
    for (done = 0; done < count; ++done) {
      rows_->NextBgr(out.data() + static_cast<std::size_t>(done) * stride);
    }
  }

 private:
  std::unique_ptr<TTiffRows> rows_;
};

class TTiffSamples : public TSampleRows {
 public:
  explicit TTiffSamples(std::unique_ptr<TTiffRows> rows) : rows_(std::move(rows)) {}
  int Width() const override { return rows_->Width(); }
  int Height() const override { return rows_->Height(); }
  int SampleBits() const override { return rows_->SampleBits(); }
  void NextRows(std::span<TSample16> out, int& done) override {
    const auto width = static_cast<std::size_t>(rows_->Width());
    const int count = static_cast<int>(out.size() / width);
    for (done = 0; done < count; ++done) {
      rows_->NextSamples(out.data() + static_cast<std::size_t>(done) * width);
    }
  }

 private:
  std::unique_ptr<TTiffRows> rows_;
};

}  // namespace

TBitmap ReadTiff(std::span<const std::uint8_t> data, int page) {
  const std::unique_ptr<TTiffRows> rows = OpenRows(nullptr, nullptr, data, page, true);
  return ReadWhole(*rows);
}

TBitmap ReadTiffFile(const TPositionedFile& file, int page) {
  const std::unique_ptr<TTiffRows> rows = OpenRows(nullptr, &file, {}, page, true);
  return ReadWhole(*rows);
}

std::unique_ptr<TPictureRaster> OpenTiffStream(std::unique_ptr<TPositionedFile> file, int page) {
  if (!file) return nullptr;
  return OrderedStream(
      std::make_unique<TTiffDecoder>(OpenRows(std::move(file), nullptr, {}, page, false)));
}

std::unique_ptr<TSampleRows> OpenTiffSamples(std::unique_ptr<TPositionedFile> file, int page) {
  if (!file) return nullptr;
  return std::make_unique<TTiffSamples>(OpenRows(std::move(file), nullptr, {}, page, false));
}

std::unique_ptr<TSampleRows> OpenTiffSamples(std::span<const std::uint8_t> data, int page) {
  return std::make_unique<TTiffSamples>(OpenRows(nullptr, nullptr, data, page, false));
}

}  // namespace karvelin
