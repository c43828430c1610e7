#pragma once

// A picture's samples as the file stores them, at 16 bits: red, green, blue and alpha of every
// pixel, 0 to 65535, for the matrices that keep a 16-bit picture's precision and its alpha
// (karvelin-matrix --depth=16, --channel=alpha). The 24-bit colours of the conversion run stay
// what they are; this is a second way to the same pixels.
//
// The conventions:
// - a 16-bit sample stays as it is; a sample v of maxval M (2^depth - 1, or Netpbm's maxval)
//   becomes v x 65535 / M rounded to the nearest, halves to even, so that an 8-bit sample
//   becomes v x 257;
// - grey g becomes (g, g, g), a palette entry its colour;
// - alpha is the file's alpha (PNG's tRNS, TIFF's extra sample, GIF's transparent index, WebP's
//   alpha); a picture without alpha has 65535 everywhere.
// - rows come in order, top row first, each once: a reader that streams its file gives the
//   rows as it decodes them, and what it holds at once stays within its own bounded window.

#include <cstdint>
#include <memory>
#include <span>

namespace karvelin {

class TPicture;
class TPictureRaster;

struct TSample16 {
  std::uint16_t Red = 0;
  std::uint16_t Green = 0;
  std::uint16_t Blue = 0;
  std::uint16_t Alpha = 65535;
};

// The rows of a picture's samples, top row first, each read once.
class TSampleRows {
 public:
  virtual ~TSampleRows() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The next rows, as many whole rows of Width() samples as `out` holds. Throws at the row that
  // cannot be read, after the rows before it were stored; `done` then says how many.
  virtual void NextRows(std::span<TSample16> out, int& done) = 0;
  // 8 when every sample is an 8-bit value v stored as v x 257 (8-bit and lower depths whose
  // maxval divides 255, palettes, JPEG, GIF, WebP, 24-bit rasters): the grey level of such a
  // picture is then its 8-bit grey level x 257, exactly what the 24-bit matrices give. 16 for
  // any other (16-bit samples, or a maxval such as 1000 or 100).
  virtual int SampleBits() const { return 16; }
};

// The samples of a picture of 24-bit colours (a BMP, an icon, a metafile, or a reader's raster):
// v x 257 for every channel, alpha 65535. The raster must outlive the rows.
std::unique_ptr<TSampleRows> SamplesOf(const TPictureRaster& raster);
// The same, holding the raster (a stream's) for as long as the rows live.
std::unique_ptr<TSampleRows> SamplesOf(std::unique_ptr<TPictureRaster> raster);
// The samples of a picture loaded whole (its bitmap's pixels), held for as long as the rows live.
std::unique_ptr<TSampleRows> SamplesOf(std::unique_ptr<TPicture> picture);

}  // namespace karvelin
