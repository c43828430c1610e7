// JPEG files through libjpeg-turbo. Like libpng, the library ends on an error without
// returning, here through our error_exit; it jumps back to the one function that holds the
// setjmp, which has no object with a destructor, and the error becomes an exception after it
// has returned.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "errors.h"
#include "format_messages.h"
#include "ordered_stream.h"
#include "picture_formats.h"
#include "positioned_file.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

// A progressive file may repeat its scans without end, each one a pass over the whole
// coefficient buffer: beyond this many the file is refused (libjpeg-turbo's own tools draw the
// line at the same count).
constexpr int kMaxScans = 500;
// The work of all scans together, in passes over every coefficient of every block: a file with
// libjpeg's own progression takes between two and three, one that refines every coefficient
// bit by bit about a dozen. Beyond this the file is refused before its first scan is decoded.
constexpr std::uint64_t kMaxCoefficientPasses = 8;
// What a scan costs per block beside its band of coefficients: finding the block, its DC value.
constexpr std::uint64_t kBlockVisitCost = 8;

struct TJpegSession {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Error{};
  jpeg_progress_mgr Progress{};
  std::jmp_buf Jump{};
  char Message[JMSG_LENGTH_MAX] = {};
  bool Truncated = false;
  bool Created = false;
  // One row of CMYK samples, for the files that have four components.
  std::vector<JSAMPLE> Cmyk;
  // A streamed file is read from here as libjpeg asks for its bytes, through Source.
  const TPositionedFile* File = nullptr;
  std::uint64_t Position = 0;
  std::vector<JOCTET> Bytes;
  jpeg_source_mgr Source{};

  ~TJpegSession() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

TJpegSession& SessionOf(j_common_ptr info) {
  return *static_cast<TJpegSession*>(info->client_data);
}

[[noreturn]] void Fail(TJpegSession& session) {
  std::longjmp(session.Jump, 1);
}

[[noreturn]] void OnErrorExit(j_common_ptr info) {
  TJpegSession& session = SessionOf(info);
  if (session.Message[0] == '\0') info->err->format_message(info, session.Message);
  Fail(session);
}

// Warnings are passed over, like libjpeg's own default, except data that ends too early, in the
// file or inside a scan: libjpeg would fill the rest of the picture with grey and call it
// decoded, and a few hundred bytes would pass for a picture of 16000 x 16000 pixels.
void OnMessage(j_common_ptr info, int level) {
  if (level == -1 &&
      (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
    TJpegSession& session = SessionOf(info);
    session.Truncated = true;
    Fail(session);
  }
}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    TJpegSession& session = SessionOf(info);
    std::snprintf(session.Message, sizeof session.Message, "more than %d scans", kMaxScans);
    Fail(session);
  }
}

// A progressive file keeps the whole picture's coefficients, 128 bytes a block of 8 x 8 samples
// of each component, beside the raster: they are held to the same byte limit as the raster.
// max_memory_to_use says the same, but not every libjpeg-turbo honours it without a backing
// store.
void CheckCoefficientSize(const jpeg_decompress_struct& info) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& component = info.comp_info[i];
    // Rounded up to whole rows of blocks per sampling unit, as libjpeg allocates them.
    const std::uint64_t rows =
        (std::uint64_t{component.height_in_blocks} + component.v_samp_factor - 1) /
        component.v_samp_factor * component.v_samp_factor;
    bytes += std::uint64_t{component.width_in_blocks} * rows * 128;  // below 2^40
  }
  if (bytes > kMaxBitmapBytes) CheckRasterSize(info.image_width, info.image_height, bytes);
}

// The decoding work of all scans of the file, counted from its markers: per scan, the blocks of
// its components times the band of coefficients that it carries (plus the cost of a visit);
// and the same for one pass over every coefficient. Entropy-coded data is skipped, never decoded.
struct TScanWork {
  std::uint64_t Scans = 0;
  std::uint64_t Work = 0;
  std::uint64_t Pass = 0;
};

TScanWork CountScanWork(std::span<const std::uint8_t> data, const jpeg_decompress_struct& info) {
  TScanWork work;
  const auto blocksOf = [&](int id) -> std::uint64_t {
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& component = info.comp_info[i];
      if (component.component_id == id) {
        return std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
      }
    }
    return 0;
  };
  for (int i = 0; i < info.num_components; ++i) {
    work.Pass += blocksOf(info.comp_info[i].component_id) * (DCTSIZE2 + kBlockVisitCost);
  }
  const std::size_t n = data.size();
  std::size_t at = 2;  // behind SOI
  while (at + 4 <= n) {
    if (data[at] != 0xFF || data[at + 1] == 0xFF) {
      ++at;  // bytes between markers, fill bytes
      continue;
    }
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xD9) break;  // EOI
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;  // no length follows
      continue;
    }
    const std::size_t end = at + 2 + (std::size_t{data[at + 2]} << 8 | data[at + 3]);
    if (marker != 0xDA) {
      at = end;
      continue;
    }
    // SOS: component count, the component selectors, then Ss and Se.
    ++work.Scans;
    const std::size_t count = at + 4 < n ? data[at + 4] : 0;
    if (at + 7 + 2 * count > n) break;
    const unsigned first = data[at + 5 + 2 * count];
    const unsigned last = std::min<unsigned>(data[at + 6 + 2 * count], DCTSIZE2 - 1);
    const std::uint64_t band = first <= last ? last - first + 1 : 1;
    for (std::size_t c = 0; c < count; ++c) {
      work.Work += blocksOf(data[at + 5 + 2 * c]) * (band + kBlockVisitCost);  // below 2^40
    }
    // The entropy-coded data runs up to the next marker other than a stuffed 0 or a restart.
    for (at = end; at + 1 < n; ++at) {
      if (data[at] == 0xFF && data[at + 1] != 0x00 && (data[at + 1] < 0xD0 || data[at + 1] > 0xD7))
        break;
    }
  }
  return work;
}

// Pillow's CMYK to RGB: each channel (255 - k) - c x (255 - k) / 255, the product rounded.
void CmykToBgr(const JSAMPLE* in, std::uint8_t* out, std::size_t width) noexcept {
  for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
    // Adobe's files store the inks inverted; libjpeg hands them on as stored.
    const int c = 255 - in[0], m = 255 - in[1], yellow = 255 - in[2], k = 255 - in[3];
    const int nk = 255 - k;
    const auto channel = [nk](int ink) {
      const int t = ink * nk + 128;
      return static_cast<std::uint8_t>(nk - (((t >> 8) + t) >> 8));
    };
    out[0] = channel(yellow), out[1] = channel(m), out[2] = channel(c);
  }
}

// Makes the session's decompressor, with our error and progress handlers and the memory limit.
// libjpeg reports a failure here by a jump to the caller's setjmp.
void CreateDecompress(TJpegSession& session) {
  jpeg_decompress_struct& info = session.Info;
  info.err = jpeg_std_error(&session.Error);
  session.Error.error_exit = OnErrorExit;
  session.Error.emit_message = OnMessage;
  jpeg_create_decompress(&info);
  session.Created = true;
  info.client_data = &session;
  // The buffers libjpeg needs beside the raster (a progressive file's coefficients) are held to
  // the raster's byte limit.
  info.mem->max_memory_to_use = static_cast<long>(kMaxBitmapBytes);
  session.Progress.progress_monitor = OnProgress;
  info.progress = &session.Progress;
}

// Decodes into `raster`; false after libjpeg reported an error. The raster is allocated here,
// after the header has been read; a size refusal is thrown from this frame, never through
// libjpeg's.
bool DecodeJpeg(TJpegSession& session, std::span<const std::uint8_t> data,
                std::unique_ptr<TRaster>& raster) {
  if (setjmp(session.Jump)) return false;
  jpeg_decompress_struct& info = session.Info;
  CreateDecompress(session);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.num_components == 4;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  CheckRasterSize(info.image_width, info.image_height, DibRowBytes(info.image_width, 24));
  if (info.progressive_mode) CheckCoefficientSize(info);
  // libjpeg decodes every scan of a progressive file within jpeg_start_decompress; their work is
  // bounded before it begins.
  const TScanWork work = CountScanWork(data, info);
  if (work.Scans > kMaxScans) {
    std::snprintf(session.Message, sizeof session.Message, "more than %d scans", kMaxScans);
    return false;
  }
  if (work.Work > kMaxCoefficientPasses * work.Pass) {
    std::snprintf(session.Message, sizeof session.Message,
                  "scans that take more than %d passes over the coefficients",
                  static_cast<int>(kMaxCoefficientPasses));
    return false;
  }
  jpeg_start_decompress(&info);
  raster = MakeRgbRaster(info.output_width, info.output_height);
  if (cmyk) session.Cmyk.resize(std::size_t{info.output_width} * 4);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* row = raster->Row(static_cast<int>(info.output_scanline)).data();
    JSAMPROW target = cmyk ? session.Cmyk.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      session.Truncated = true;
      return false;
    }
    if (cmyk) CmykToBgr(session.Cmyk.data(), row, info.output_width);
  }
  return true;
}

// The file's bytes for libjpeg, read in pieces where it stands. At its end the source does what
// libjpeg's own memory source does: it warns of the early end (OnMessage fails on that) and
// hands out an end marker.
void OnInitSource(j_decompress_ptr) {}
void OnTermSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr info) {
  TJpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(info));
  std::size_t n = 0;
  bool failed = false;
  // No exception may pass through libjpeg: a failing read ends the reading like a short file.
  try {
    n = session.File->ReadAt(session.Position, session.Bytes);
  } catch (const EReadError&) {
    failed = true;
  }
  if (failed) {
    session.Truncated = true;
    Fail(session);
  }
  if (n == 0) {
    static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEnd;
    info->src->bytes_in_buffer = sizeof kEnd;
    return TRUE;
  }
  session.Position += n;
  info->src->next_input_byte = session.Bytes.data();
  info->src->bytes_in_buffer = n;
  return TRUE;
}

void OnSkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  const auto skip = static_cast<std::size_t>(count);
  if (skip <= source.bytes_in_buffer) {
    source.next_input_byte += skip;
    source.bytes_in_buffer -= skip;
    return;
  }
  TJpegSession& session = SessionOf(reinterpret_cast<j_common_ptr>(info));
  session.Position += skip - source.bytes_in_buffer;
  source.bytes_in_buffer = 0;
}

// Reads the header; `streams` says whether the file has a single scan, whose rows libjpeg decodes
// as they are asked for (a progressive file, or one with a scan per component, is decoded whole
// within jpeg_start_decompress: nothing more is set up then). False after an error.
bool StartJpeg(TJpegSession& session, bool& streams) {
  if (setjmp(session.Jump)) return false;
  jpeg_decompress_struct& info = session.Info;
  CreateDecompress(session);
  session.Source.init_source = OnInitSource;
  session.Source.fill_input_buffer = OnFillInput;
  session.Source.skip_input_data = OnSkipInput;
  session.Source.resync_to_restart = jpeg_resync_to_restart;
  session.Source.term_source = OnTermSource;
  info.src = &session.Source;
  jpeg_read_header(&info, TRUE);
  streams = !info.progressive_mode && !jpeg_has_multiple_scans(&info);
  if (!streams) return true;
  const bool cmyk = info.num_components == 4;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  return true;
}

// The next `rows` rows, `stride` bytes apart; `done` counts those stored. False after an error.
bool NextJpegRows(TJpegSession& session, std::uint8_t* out, std::size_t stride, int rows,
                  int& done) {
  if (setjmp(session.Jump)) return false;
  jpeg_decompress_struct& info = session.Info;
  const bool cmyk = !session.Cmyk.empty();
  for (; done < rows; ++done) {
    std::uint8_t* row = out + static_cast<std::size_t>(done) * stride;
    JSAMPROW target = cmyk ? session.Cmyk.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      session.Truncated = true;
      return false;
    }
    if (cmyk) CmykToBgr(session.Cmyk.data(), row, info.output_width);
  }
  return true;
}

[[noreturn]] void ThrowJpegFailure(const TJpegSession& session) {
  if (session.Truncated) throw EReadError(kMsgStreamRead);
  throw EInvalidGraphic(kMsgJpegInvalid, session.Message);
}

class TJpegDecoder : public TRowDecoder {
 public:
  TJpegDecoder(std::unique_ptr<TPositionedFile> file, std::unique_ptr<TJpegSession> session)
      : file_(std::move(file)), session_(std::move(session)) {}
  int Width() const override { return static_cast<int>(session_->Info.output_width); }
  int Height() const override { return static_cast<int>(session_->Info.output_height); }
  void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) override {
    done = 0;
    if (!NextJpegRows(*session_, out.data(), stride, static_cast<int>(out.size() / stride), done)) {
      ThrowJpegFailure(*session_);
    }
  }

 private:
  std::unique_ptr<TPositionedFile> file_;
  std::unique_ptr<TJpegSession> session_;  // reads file_
};

}  // namespace

std::unique_ptr<TPictureRaster> OpenJpegStream(std::unique_ptr<TPositionedFile> file) {
  if (!file) return nullptr;
  auto session = std::make_unique<TJpegSession>();
  session->File = file.get();
  session->Bytes.resize(std::size_t{1} << 16);
  bool streams = false;
  if (!StartJpeg(*session, streams)) ThrowJpegFailure(*session);
  if (!streams) return nullptr;
  if (session->Info.out_color_space == JCS_CMYK) {
    session->Cmyk.resize(std::size_t{session->Info.output_width} * 4);
  }
  return OrderedStream(std::make_unique<TJpegDecoder>(std::move(file), std::move(session)));
}

std::unique_ptr<TSampleRows> OpenJpegSamples(std::unique_ptr<TPositionedFile> file,
                                             TByteBuffer data) {
  if (file) {
    auto session = std::make_unique<TJpegSession>();
    session->File = file.get();
    session->Bytes.resize(std::size_t{1} << 16);
    bool streams = false;
    if (!StartJpeg(*session, streams)) ThrowJpegFailure(*session);
    if (streams) {
      if (session->Info.out_color_space == JCS_CMYK) {
        session->Cmyk.resize(std::size_t{session->Info.output_width} * 4);
      }
      return SamplesOf(
          OrderedStream(std::make_unique<TJpegDecoder>(std::move(file), std::move(session))));
    }
    session.reset();
    data = ReadAllOf(*file);
  }
  // JPEG's samples are its 8-bit colours.
  auto picture = std::make_unique<TPicture>();
  picture->Assign(std::make_unique<TBitmap>(ReadJpeg(data)));
  return SamplesOf(std::move(picture));
}

TBitmap ReadJpeg(std::span<const std::uint8_t> data) {
  TJpegSession session;
  std::unique_ptr<TRaster> raster;
  if (!DecodeJpeg(session, data, raster)) {
    if (session.Truncated) throw EReadError(kMsgStreamRead);
    throw EInvalidGraphic(kMsgJpegInvalid, session.Message);
  }
  return TBitmap(std::move(raster));
}

}  // namespace karvelin
