// Netpbm files: PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4, P5, P6), and PAM (P7). Only
// the first picture of a file is read, whole or, for the command-line tool, row by row from the
// file (raw rows by positioned reads, plain ones as their tokens come). Every number of a header is
// bounded before it is used, and every sample is checked against the file's end.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "errors.h"
#include "format_messages.h"
#include "ordered_stream.h"
#include "picture_formats.h"
#include "picture_samples.h"
#include "positioned_file.h"
#include "rgb_raster.h"

namespace karvelin {
namespace {

// A side beyond this is refused as a bad number rather than as a size: the raster limits
// (checked next) assume sides that fit in 31 bits.
constexpr std::uint64_t kMaxSide = (std::uint64_t{1} << 31) - 1;
constexpr std::uint64_t kMaxMaxval = 65535;

[[noreturn]] void Refuse(const TMessage& reason, std::string token = {}) {
  throw EInvalidGraphic(kMsgNetpbmInvalid, reason, std::move(token));
}

bool IsSpace(std::uint8_t c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(std::uint8_t c) noexcept {
  return c >= '0' && c <= '9';
}

// A token's text for a message: at most 20 characters, printable ASCII, others as '?'.
std::string Shown(std::span<const std::uint8_t> token) {
  std::string text;
  for (std::size_t i = 0; i < token.size() && i < 20; ++i) {
    text += token[i] >= 0x20 && token[i] < 0x7F ? static_cast<char>(token[i]) : '?';
  }
  if (token.size() > 20) text += "...";
  return text;
}

class TNetpbmReader {
 public:
  explicit TNetpbmReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}

  std::size_t Position() const noexcept { return pos_; }
  bool AtEnd() const noexcept { return pos_ >= data_.size(); }
  std::uint8_t Peek() const noexcept { return data_[pos_]; }

  // Passes over white space and comments ("#" to the end of the line).
  void SkipSpace() noexcept {
    while (pos_ < data_.size()) {
      if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else if (IsSpace(data_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // The next run of bytes up to white space (or a comment).
  std::span<const std::uint8_t> Token() {
    SkipSpace();
    if (AtEnd()) throw EReadError(kMsgStreamRead);
    const std::size_t start = pos_;
    while (pos_ < data_.size() && !IsSpace(data_[pos_]) && data_[pos_] != '#') ++pos_;
    return data_.subspan(start, pos_ - start);
  }

  // A decimal number of at most `limit`; `field` names it in the message otherwise, its "%s"
  // the token, after `word` (a PAM header's own name of the field) if there is one.
  std::uint64_t Number(const TMessage& field, std::uint64_t limit, std::string_view word = {}) {
    const auto token = Token();
    std::uint64_t value = 0;
    for (const std::uint8_t c : token) {
      // Refused as soon as it passes the limit, so that 10^30 cannot wrap round.
      if (!IsDigit(c) || (value = value * 10 + (c - '0')) > limit) {
        Refuse(field, word.empty() ? Shown(token) : std::string(word) + " " + Shown(token));
      }
    }
    return value;
  }

  // The raster's `count` bytes from here on.
  std::span<const std::uint8_t> Bytes(std::uint64_t count) {
    if (count > data_.size() - pos_) throw EReadError(kMsgStreamRead);
    const auto bytes = data_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += bytes.size();
    return bytes;
  }

  // Raw data starts after exactly one white-space byte behind the header's last number.
  void EndOfHeader() {
    if (AtEnd()) throw EReadError(kMsgStreamRead);
    if (!IsSpace(data_[pos_])) Refuse(kMsgNetpbmHeaderEnd);
    ++pos_;
  }

  // A header line of PAM: its words, without the line end.
  std::string_view Line() {
    if (AtEnd()) throw EReadError(kMsgStreamRead);
    const std::size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
    const std::size_t end = pos_;
    if (pos_ < data_.size()) ++pos_;
    return std::string_view(reinterpret_cast<const char*>(data_.data()) + start, end - start);
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

enum class TTuple { BlackAndWhite, Gray, Rgb };

struct TNetpbmHeader {
  std::uint64_t Width = 0;
  std::uint64_t Height = 0;
  std::uint64_t Maxval = 1;
  std::uint64_t Depth = 1;  // samples per pixel, alpha included
  TTuple Tuple = TTuple::Gray;
  bool Plain = false;
  bool Bits = false;  // PBM: one bit (P4) or one digit (P1) a pixel, 1 black
};

// Sample value to level: v x 255 / maxval rounded, halves to even; values above the maxval
// (which only raw data can hold) become 255.
std::vector<std::uint8_t> LevelTable(std::uint64_t maxval) {
  std::vector<std::uint8_t> table(maxval < 256 ? 256 : 65536, 255);
  for (std::uint64_t v = 0; v <= maxval; ++v) {
    const std::uint64_t twice = 510 * v + maxval;  // 2 x (v x 255 / maxval + 1/2) x maxval
    std::uint64_t level = twice / (2 * maxval);
    if (twice % (2 * maxval) == 0 && (level & 1) != 0) --level;  // a half: to even
    table[v] = static_cast<std::uint8_t>(level);
  }
  return table;
}

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.back()))) text.remove_suffix(1);
  return text;
}

// A PAM header's number; the message names the line in the file's own words.
std::uint64_t PamNumber(std::string_view field, std::string_view text, std::uint64_t limit) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  TNetpbmReader reader(bytes);
  const std::uint64_t value = reader.Number(kMsgNetpbmField, limit, field);
  reader.SkipSpace();
  if (!reader.AtEnd()) Refuse(kMsgNetpbmField, std::string(field) + " " + Shown(bytes));
  return value;
}

TNetpbmHeader ReadPamHeader(TNetpbmReader& reader) {
  TNetpbmHeader h;
  bool width = false, height = false, depth = false, maxval = false;
  std::string tuple;
  reader.EndOfHeader();  // the line end behind "P7"
  for (;;) {
    const std::string_view line = Trim(reader.Line());
    if (line.empty() || line.front() == '#') continue;
    const std::size_t gap = line.find_first_of(" \t\v\f\r");
    const std::string_view key = line.substr(0, gap);
    const std::string_view value = gap == std::string_view::npos ? "" : Trim(line.substr(gap));
    if (key == "ENDHDR") break;
    if (key == "WIDTH") {
      h.Width = PamNumber("WIDTH", value, kMaxSide), width = true;
    } else if (key == "HEIGHT") {
      h.Height = PamNumber("HEIGHT", value, kMaxSide), height = true;
    } else if (key == "DEPTH") {
      h.Depth = PamNumber("DEPTH", value, 4), depth = true;
    } else if (key == "MAXVAL") {
      h.Maxval = PamNumber("MAXVAL", value, kMaxMaxval), maxval = true;
    } else if (key == "TUPLTYPE") {
      if (!tuple.empty()) tuple += ' ';
      tuple += value.substr(0, 40);
    } else {
      Refuse(kMsgNetpbmField,
             Shown(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
    }
  }
  if (!width) Refuse(kMsgNetpbmField, "WIDTH");
  if (!height) Refuse(kMsgNetpbmField, "HEIGHT");
  if (!depth || h.Depth == 0) Refuse(kMsgNetpbmField, "DEPTH");
  if (!maxval || h.Maxval == 0) Refuse(kMsgNetpbmField, "MAXVAL");
  struct TKnown {
    std::string_view Name;
    TTuple Tuple;
    std::uint64_t Depth;
  };
  static constexpr std::array<TKnown, 6> kKnown{{{"BLACKANDWHITE", TTuple::BlackAndWhite, 1},
                                                 {"BLACKANDWHITE_ALPHA", TTuple::BlackAndWhite, 2},
                                                 {"GRAYSCALE", TTuple::Gray, 1},
                                                 {"GRAYSCALE_ALPHA", TTuple::Gray, 2},
                                                 {"RGB", TTuple::Rgb, 3},
                                                 {"RGB_ALPHA", TTuple::Rgb, 4}}};
  if (tuple.empty()) {
    // Without a tuple type the depth says it: grey or colour, with or without alpha.
    h.Tuple = h.Depth <= 2 ? TTuple::Gray : TTuple::Rgb;
    return h;
  }
  for (const TKnown& known : kKnown) {
    if (tuple == known.Name) {
      if (h.Depth != known.Depth)
        Refuse(kMsgNetpbmField, "DEPTH " + std::to_string(h.Depth) + " " + tuple);
      if (known.Tuple == TTuple::BlackAndWhite && h.Maxval != 1)
        Refuse(kMsgNetpbmField, "MAXVAL " + tuple);
      h.Tuple = known.Tuple;
      return h;
    }
  }
  Refuse(kMsgNetpbmField, "TUPLTYPE " + tuple);
}

TNetpbmHeader ReadHeader(TNetpbmReader& reader) {
  const auto magic = reader.Bytes(2);
  if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') Refuse(kMsgNetpbmMagic);
  const int kind = magic[1] - '0';
  if (kind == 7) return ReadPamHeader(reader);
  TNetpbmHeader h;
  h.Plain = kind <= 3;
  h.Bits = kind == 1 || kind == 4;
  h.Tuple = kind % 3 == 0 ? TTuple::Rgb : TTuple::Gray;
  h.Depth = h.Tuple == TTuple::Rgb ? 3 : 1;
  h.Width = reader.Number(kMsgNetpbmWidth, kMaxSide);
  h.Height = reader.Number(kMsgNetpbmHeight, kMaxSide);
  if (!h.Bits) {
    h.Maxval = reader.Number(kMsgNetpbmMaxval, kMaxMaxval);
    if (h.Maxval == 0) Refuse(kMsgNetpbmMaxval, "0");
  }
  if (!h.Plain) reader.EndOfHeader();
  return h;
}

// One raw PBM row into 24-bit pixels: 1 is black.
void RawBitsRow(const TNetpbmHeader& h, std::span<const std::uint8_t> row, std::uint8_t* out) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(h.Width); ++x, out += 3) {
    const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
    std::memset(out, black ? 0 : 255, 3);
  }
}

// One raw row of samples into 24-bit pixels.
void RawSamplesRow(const TNetpbmHeader& h, const std::vector<std::uint8_t>& level,
                   std::span<const std::uint8_t> row, std::uint8_t* out) {
  const std::size_t depth = static_cast<std::size_t>(h.Depth);
  const bool wide = h.Maxval >= 256;
  std::array<std::uint8_t, 4> pixel{};
  for (std::size_t x = 0; x < static_cast<std::size_t>(h.Width); ++x, out += 3) {
    for (std::size_t s = 0; s < depth; ++s) {
      const std::size_t at = x * depth + s;
      const std::size_t value = wide ? std::size_t{row[2 * at]} << 8 | row[2 * at + 1] : row[at];
      pixel[s] = level[value];
    }
    if (h.Tuple == TTuple::Rgb) {
      out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0];
    } else {
      std::memset(out, pixel[0], 3);
    }
  }
}

// The bytes of one raw row.
std::uint64_t RawRowBytes(const TNetpbmHeader& h) noexcept {
  return h.Bits ? (h.Width + 7) / 8 : h.Width * h.Depth * (h.Maxval < 256 ? 1 : 2);
}

// One plain PBM row: a digit a pixel, white space between them optional; 1 is black. `Reader`
// is the whole file's reader or the stream's (TPlainText).
template <class Reader>
void PlainBitsRow(Reader& reader, const TNetpbmHeader& h, std::uint8_t* out) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(h.Width); ++x, out += 3) {
    reader.SkipSpace();
    const auto digit = reader.Bytes(1)[0];
    if (digit != '0' && digit != '1') Refuse(kMsgNetpbmSample, Shown(std::span(&digit, 1)));
    std::memset(out, digit == '1' ? 0 : 255, 3);
  }
}

// A plain row whose last number ends the file while rows follow it is cut short: that number
// may be the start of a longer one, so the row fails with the file's end rather than pass on a
// value that the file never held.
template <class Reader>
void CheckRowNotCut(Reader& reader, bool lastRow) {
  if (!lastRow && reader.AtEnd()) throw EReadError(kMsgStreamRead);
}

// One plain row of samples, a decimal number each.
template <class Reader>
void PlainSamplesRow(Reader& reader, const TNetpbmHeader& h, const std::vector<std::uint8_t>& level,
                     std::uint8_t* out, bool lastRow) {
  const std::size_t depth = static_cast<std::size_t>(h.Depth);
  std::array<std::uint8_t, 4> pixel{};
  for (std::size_t x = 0; x < static_cast<std::size_t>(h.Width); ++x, out += 3) {
    for (std::size_t s = 0; s < depth; ++s) {
      const std::uint64_t value = reader.Number(kMsgNetpbmSample, h.Maxval);
      pixel[s] = level[static_cast<std::size_t>(value)];
    }
    if (h.Tuple == TTuple::Rgb) {
      out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0];
    } else {
      std::memset(out, pixel[0], 3);
    }
  }
  CheckRowNotCut(reader, lastRow);
}

// Fills the raster from PBM data: 1 is black.
void ReadBits(TNetpbmReader& reader, const TNetpbmHeader& h, TRaster& raster) {
  for (int y = 0; y < raster.Height(); ++y) {
    std::uint8_t* out = raster.Row(y).data();
    if (h.Plain) {
      PlainBitsRow(reader, h, out);
    } else {
      RawBitsRow(h, reader.Bytes(RawRowBytes(h)), out);
    }
  }
}

void ReadSamples(TNetpbmReader& reader, const TNetpbmHeader& h, TRaster& raster) {
  const std::vector<std::uint8_t> level = LevelTable(h.Maxval);
  const std::size_t width = static_cast<std::size_t>(h.Width);
  const std::size_t depth = static_cast<std::size_t>(h.Depth);
  const std::size_t sampleBytes = h.Maxval < 256 ? 1 : 2;
  for (int y = 0; y < raster.Height(); ++y) {
    std::uint8_t* out = raster.Row(y).data();
    if (!h.Plain) {
      // A raw row at once: width x depth x 2 is below 2^35 for a side that passed the limits.
      RawSamplesRow(h, level, reader.Bytes(std::uint64_t{width} * depth * sampleBytes), out);
      continue;
    }
    PlainSamplesRow(reader, h, level, out, y + 1 == raster.Height());
  }
}

// A tiny file that declares a large picture is refused before the raster is allocated: the
// data must at least have room for the declared samples. Raw samples take 1 or 2 bytes, raw
// bits a row of bytes; a plain sample at least a digit, and all but PBM's a space after it.
void CheckRoom(const TNetpbmHeader& h, std::uint64_t available) {
  // Below 2^31 after the raster check; below 2^64 for sides of 31 bits and a depth of 4.
  const std::uint64_t samples = h.Width * h.Height * h.Depth;
  std::uint64_t least = 0;
  if (h.Plain) {
    least = h.Bits ? samples : samples * 2 - (samples > 0 ? 1 : 0);
  } else {
    least = RawRowBytes(h) * h.Height;
  }
  if (least > available) throw EReadError(kMsgStreamRead);
}

// A plain file's text from a position on, read from the file in chunks as TNetpbmReader reads
// it in memory: the same tokens, the same messages. The file's end is its size when it was
// opened; a file that has fewer bytes by then fails as one that ends there.
class TPlainText {
 public:
  TPlainText(const TPositionedFile& file, std::uint64_t at) : file_(file), at_(at) {}

  void SkipSpace() {
    while (Fill(1)) {
      const std::uint8_t c = buffer_[pos_];
      if (c == '#') {
        while (Fill(1) && buffer_[pos_] != '\n' && buffer_[pos_] != '\r') ++pos_;
      } else if (IsSpace(c)) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  bool AtEnd() { return !Fill(1); }

  std::span<const std::uint8_t> Bytes(std::size_t count) {
    if (!Fill(count)) throw EReadError(kMsgStreamRead);
    const auto bytes = std::span<const std::uint8_t>(buffer_).subspan(pos_, count);
    pos_ += count;
    return bytes;
  }

  // As TNetpbmReader::Number: a token of any length, of which the message shows the start.
  std::uint64_t Number(const TMessage& field, std::uint64_t limit) {
    SkipSpace();
    if (!Fill(1)) throw EReadError(kMsgStreamRead);
    std::array<std::uint8_t, 21> shown{};
    std::size_t length = 0;
    std::uint64_t value = 0;
    bool bad = false;
    while (Fill(1)) {
      const std::uint8_t c = buffer_[pos_];
      if (IsSpace(c) || c == '#') break;
      ++pos_;
      if (length < shown.size()) shown[length++] = c;
      if (!bad && (!IsDigit(c) || (value = value * 10 + (c - '0')) > limit)) bad = true;
      if (bad && length == shown.size()) break;  // enough of it for the message
    }
    if (bad) Refuse(field, Shown(std::span(shown.data(), length)));
    return value;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  // Whether `n` bytes are there from the position on, reading on as needed.
  bool Fill(std::size_t n) {
    if (buffer_.size() - pos_ >= n) return true;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
    while (buffer_.size() < n && at_ < file_.Size()) {
      const std::size_t have = buffer_.size();
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, file_.Size() - at_));
      buffer_.resize(have + want);
      if (file_.ReadAt(at_, std::span(buffer_.data() + have, want)) != want)
        throw EReadError(kMsgStreamRead);
      at_ += want;
    }
    return buffer_.size() >= n;
  }

  const TPositionedFile& file_;
  std::uint64_t at_;  // the file's next byte to read
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
};

// A plain file's rows, one after the other as the tokens come: what ReadNetpbm gives, row for
// row, and its failures at the row where they happen.
class TPlainRows : public TRowDecoder {
 public:
  TPlainRows(std::unique_ptr<TPositionedFile> file, const TNetpbmHeader& h, std::uint64_t start)
      : file_(std::move(file)), text_(*file_, start), h_(h), level_(LevelTable(h.Maxval)) {}

  int Width() const override { return static_cast<int>(h_.Width); }
  int Height() const override { return static_cast<int>(h_.Height); }
  void NextRows(std::span<std::uint8_t> out, std::size_t stride, int& done) override {
    const std::size_t rows = out.size() / stride;
    for (done = 0; static_cast<std::size_t>(done) < rows; ++done) {
      std::uint8_t* row = out.data() + static_cast<std::size_t>(done) * stride;
      if (h_.Bits) {
        PlainBitsRow(text_, h_, row);
      } else {
        PlainSamplesRow(text_, h_, level_, row, next_ + 1 == h_.Height);
      }
      ++next_;
    }
  }

 private:
  std::unique_ptr<TPositionedFile> file_;
  std::uint64_t next_ = 0;  // the next row's index
  TPlainText text_;
  TNetpbmHeader h_;
  std::vector<std::uint8_t> level_;
};

// A raw file's rows read as they are needed: each reader takes a chunk of rows at once.
class TNetpbmStream : public TStreamedPicture {
 public:
  TNetpbmStream(std::unique_ptr<TPositionedFile> file, const TNetpbmHeader& h, std::uint64_t start)
      : file_(std::move(file)), h_(h), start_(start), level_(LevelTable(h.Maxval)) {}

  int Width() const override { return static_cast<int>(h_.Width); }
  int Height() const override { return static_cast<int>(h_.Height); }
  // The rows are 24-bit, which hold a grey colour as it is (the base's GrayAsRead).
  std::unique_ptr<TRowReader> RowReader() const override;

  class TReader : public TRowReader {
   public:
    explicit TReader(const TNetpbmStream& stream) : s_(stream) {}
    void Band(int first, int rows) override {
      bandEnd_ = first + rows;
      count_ = 0;
    }
    void Row(int x, int y, std::span<TColor> out) override {
      if (y < first_ || y >= first_ + count_) Read(y);
      window_.ReadRow(x, y - first_, out);
      if (s_.Gray()) {
        for (TColor& c : out) c = ColorToGray(c);
      }
    }

   private:
    void Read(int y) {
      const std::uint64_t rowBytes = RawRowBytes(s_.h_);
      const std::uint64_t rows =
          std::clamp<std::uint64_t>((std::uint64_t{1} << 18) / std::max<std::uint64_t>(rowBytes, 1),
                                    1, static_cast<std::uint64_t>(std::max(bandEnd_ - y, 1)));
      first_ = y;
      count_ = 0;
      raw_.resize(static_cast<std::size_t>(rowBytes * rows));
      const std::uint64_t at = s_.start_ + static_cast<std::uint64_t>(y) * rowBytes;
      const std::size_t got = s_.file_->ReadAt(at, raw_);
      // A file that shrank since it was opened: the rows it still has, then the failure.
      const int whole = static_cast<int>(got / std::max<std::uint64_t>(rowBytes, 1));
      const int kept = std::min<int>(whole, static_cast<int>(rows));
      const std::span<std::uint8_t> pixels =
          window_.Window(s_.h_.Width, static_cast<std::uint64_t>(std::max(kept, 1)),
                         DibRowBytes(s_.h_.Width, 24), true);
      for (int i = 0; i < kept; ++i) {
        const auto row = std::span<const std::uint8_t>(raw_).subspan(
            static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(i),
            static_cast<std::size_t>(rowBytes));
        std::uint8_t* out =
            pixels.data() + static_cast<std::size_t>(i) * DibRowBytes(s_.h_.Width, 24);
        if (s_.h_.Bits) {
          RawBitsRow(s_.h_, row, out);
        } else {
          RawSamplesRow(s_.h_, s_.level_, row, out);
        }
      }
      count_ = kept;
      if (kept == 0) throw EReadError(kMsgStreamRead);
    }

    const TNetpbmStream& s_;
    TRaster window_;
    std::vector<std::uint8_t> raw_;
    int bandEnd_ = 0;
    int first_ = 0;
    int count_ = 0;
  };

 private:
  std::unique_ptr<TPositionedFile> file_;
  TNetpbmHeader h_;
  std::uint64_t start_;  // where the samples begin
  std::vector<std::uint8_t> level_;
};

std::unique_ptr<TRowReader> TNetpbmStream::RowReader() const {
  return std::make_unique<TReader>(*this);
}

}  // namespace

std::unique_ptr<TPictureRaster> OpenNetpbmStream(std::unique_ptr<TPositionedFile> file) {
  if (!file) return nullptr;
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), std::uint64_t{1} << 16)));
  if (file->ReadAt(0, head) != head.size()) return nullptr;
  TNetpbmReader reader(head);
  TNetpbmHeader h;
  try {
    h = ReadHeader(reader);
  } catch (const EReadError&) {
    // The header goes on past the bytes read: the whole file tells.
    if (head.size() < file->Size()) return nullptr;
    throw;
  }
  // A side of 31 bits fits the run's rows and columns.
  if (h.Plain) {
    // The head may end inside the header's last number: the whole file tells.
    if (reader.Position() >= head.size() && head.size() < file->Size()) return nullptr;
    CheckRoom(h, file->Size() - reader.Position());
    const std::uint64_t start = reader.Position();
    return OrderedStream(std::make_unique<TPlainRows>(std::move(file), h, start));
  }
  CheckRoom(h, file->Size() - reader.Position());
  return std::make_unique<TNetpbmStream>(std::move(file), h, reader.Position());
}

TBitmap ReadNetpbm(std::span<const std::uint8_t> data) {
  TNetpbmReader reader(data);
  const TNetpbmHeader h = ReadHeader(reader);
  CheckRasterSize(h.Width, h.Height, DibRowBytes(h.Width, 24));
  CheckRoom(h, data.size() - reader.Position());
  std::unique_ptr<TRaster> raster = MakeRgbRaster(h.Width, h.Height);
  if (h.Bits) {
    ReadBits(reader, h, *raster);
  } else {
    // PAM's BLACKANDWHITE too: maxval 1, and there 1 is white.
    ReadSamples(reader, h, *raster);
  }
  return TBitmap(std::move(raster));
}

}  // namespace karvelin

// --- Samples at the file's own precision ------------------------------------------------------

namespace karvelin {
namespace {

// Sample value to 16-bit sample: v x 65535 / maxval rounded, halves to even; values above the
// maxval (raw data only) become 65535.
std::vector<std::uint16_t> SampleTable(std::uint64_t maxval) {
  std::vector<std::uint16_t> table(maxval < 256 ? 256 : 65536, 65535);
  for (std::uint64_t v = 0; v <= maxval; ++v) {
    const std::uint64_t twice = 2 * 65535 * v + maxval;
    std::uint64_t sample = twice / (2 * maxval);
    if (twice % (2 * maxval) == 0 && (sample & 1) != 0) --sample;  // a half: to even
    table[v] = static_cast<std::uint16_t>(sample);
  }
  return table;
}

// One pixel's samples, `s` as the file holds them (through the table): grey or colour, and the
// last one alpha where PAM's depth is 2 or 4.
TSample16 PixelSamples(const TNetpbmHeader& h, const std::uint16_t* s) noexcept {
  const bool alpha = h.Depth == 2 || h.Depth == 4;
  const std::uint16_t a = alpha ? s[h.Depth - 1] : 65535;
  if (h.Tuple == TTuple::Rgb) return TSample16{s[0], s[1], s[2], a};
  return TSample16{s[0], s[0], s[0], a};
}

// A Netpbm file's samples: raw rows read from the file in chunks as they are asked for, or
// from the bytes in memory, plain ones parsed sample by sample; a row that the data does not
// hold whole fails there.
class TNetpbmSamples : public TSampleRows {
 public:
  TNetpbmSamples(std::unique_ptr<TPositionedFile> file, TByteBuffer data, const TNetpbmHeader& h,
                 std::uint64_t start)
      : file_(std::move(file)),
        data_(std::move(data)),
        reader_(std::span<const std::uint8_t>(data_.data(), data_.size())),
        h_(h),
        start_(start),
        table_(SampleTable(h.Maxval)) {
    // The reader of the bytes in memory goes on behind the header.
    if (!file_) {
      TNetpbmReader header(std::span<const std::uint8_t>(data_.data(), data_.size()));
      ReadHeader(header);
      reader_ = header;
    }
  }

  int Width() const override { return static_cast<int>(h_.Width); }
  int Height() const override { return static_cast<int>(h_.Height); }
  int SampleBits() const override { return h_.Bits || 255 % h_.Maxval == 0 ? 8 : 16; }

  void NextRows(std::span<TSample16> out, int& done) override {
    done = 0;
    const std::size_t width = static_cast<std::size_t>(h_.Width);
    if (width == 0) return;
    const int rows = static_cast<int>(
        std::min<std::uint64_t>(out.size() / width, h_.Height - static_cast<std::uint64_t>(next_)));
    while (done < rows) {
      TSample16* at = out.data() + static_cast<std::size_t>(done) * width;
      if (file_) {
        done += ReadRawRows(at, rows - done);
      } else {
        if (h_.Plain) {
          PlainRow(at);
        } else {
          RawRow(reader_.Bytes(RawRowBytes(h_)), at);
        }
        ++done, ++next_;
      }
    }
  }

 private:
  void RawRow(std::span<const std::uint8_t> row, TSample16* out) const {
    const std::size_t width = static_cast<std::size_t>(h_.Width);
    if (h_.Bits) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint16_t v = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 65535;
        out[x] = TSample16{v, v, v, 65535};
      }
      return;
    }
    const std::size_t depth = static_cast<std::size_t>(h_.Depth);
    const bool wide = h_.Maxval >= 256;
    std::uint16_t s[4] = {};
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < depth; ++c) {
        const std::size_t i = x * depth + c;
        s[c] = table_[wide ? std::size_t{row[2 * i]} << 8 | row[2 * i + 1] : row[i]];
      }
      out[x] = PixelSamples(h_, s);
    }
  }

  void PlainRow(TSample16* out) {
    const std::size_t width = static_cast<std::size_t>(h_.Width);
    const std::size_t depth = static_cast<std::size_t>(h_.Depth);
    std::uint16_t s[4] = {};
    for (std::size_t x = 0; x < width; ++x) {
      if (h_.Bits) {
        reader_.SkipSpace();
        const auto digit = reader_.Bytes(1)[0];
        if (digit != '0' && digit != '1') Refuse(kMsgNetpbmSample, Shown(std::span(&digit, 1)));
        const std::uint16_t v = digit == '1' ? 0 : 65535;
        out[x] = TSample16{v, v, v, 65535};
        continue;
      }
      for (std::size_t c = 0; c < depth; ++c) {
        s[c] = table_[static_cast<std::size_t>(reader_.Number(kMsgNetpbmSample, h_.Maxval))];
      }
      out[x] = PixelSamples(h_, s);
    }
    if (!h_.Bits) CheckRowNotCut(reader_, static_cast<std::uint64_t>(next_) + 1 == h_.Height);
  }

  // Up to `rows` raw rows from the file at once, at most about 256 KiB of them; the rows read.
  int ReadRawRows(TSample16* out, int rows) {
    const std::uint64_t rowBytes = std::max<std::uint64_t>(RawRowBytes(h_), 1);
    const int count = static_cast<int>(std::clamp<std::uint64_t>(
        (std::uint64_t{1} << 18) / rowBytes, 1, static_cast<std::uint64_t>(rows)));
    raw_.resize(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(count)));
    const std::size_t got =
        file_->ReadAt(start_ + static_cast<std::uint64_t>(next_) * rowBytes, raw_);
    // A file that shrank since it was opened: the rows it still has, then the failure.
    const int whole = static_cast<int>(
        std::min<std::uint64_t>(got / rowBytes, static_cast<std::uint64_t>(count)));
    const std::size_t width = static_cast<std::size_t>(h_.Width);
    for (int i = 0; i < whole; ++i) {
      RawRow(std::span<const std::uint8_t>(raw_).subspan(
                 static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(i),
                 static_cast<std::size_t>(rowBytes)),
             out + static_cast<std::size_t>(i) * width);
      ++next_;
    }
    if (whole < count) throw EReadError(kMsgStreamRead);
    return whole;
  }

  std::unique_ptr<TPositionedFile> file_;
  TByteBuffer data_;
  TNetpbmReader reader_;  // over data_, behind the samples read so far
  TNetpbmHeader h_;
  std::uint64_t start_;  // where a file's raw samples begin
  std::vector<std::uint16_t> table_;
  TByteBuffer raw_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<TSampleRows> OpenNetpbmSamples(std::unique_ptr<TPositionedFile> file,
                                               TByteBuffer data) {
  if (file) {
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), std::uint64_t{1} << 16)));
    bool whole = file->ReadAt(0, head) != head.size();
    TNetpbmReader reader(head);
    TNetpbmHeader h;
    if (!whole) {
      try {
        h = ReadHeader(reader);
      } catch (const EReadError&) {
        // The header goes on past the bytes read: the whole file tells.
        if (head.size() == file->Size()) throw;
        whole = true;
      }
    }
    if (!whole && !h.Plain) {
      CheckRasterSize(h.Width, 1, h.Width * 16);
      CheckRoom(h, file->Size() - reader.Position());
      return std::make_unique<TNetpbmSamples>(std::move(file), TByteBuffer(), h, reader.Position());
    }
    data = ReadAllOf(*file);
  }
  TNetpbmReader reader(std::span<const std::uint8_t>(data.data(), data.size()));
  const TNetpbmHeader h = ReadHeader(reader);
  // One row of samples is held at a time; the data is in memory already.
  CheckRasterSize(h.Width, 1, h.Width * 16);
  CheckRoom(h, data.size() - reader.Position());
  return std::make_unique<TNetpbmSamples>(nullptr, std::move(data), h, reader.Position());
}

}  // namespace karvelin
