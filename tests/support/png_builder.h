#pragma once

// Small PNG files for the tests, written here without a library: the image data in stored
// deflate blocks, rows unfiltered, Adam7 interlacing on request.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelin::test {

struct TPngLayout {
  std::uint32_t Width = 1;
  std::uint32_t Height = 1;
  std::uint8_t Depth = 8;      // bits per sample
  std::uint8_t ColorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool Interlaced = false;
  // The samples of every pixel, row by row, as many per pixel as the colour type has (one
  // index for a palette), each below 2^Depth.
  std::vector<std::uint16_t> Samples;
  std::vector<std::uint8_t> Palette;       // PLTE: r, g, b of each entry
  std::vector<std::uint8_t> Transparency;  // tRNS as the file holds it
};

inline std::uint32_t PngCrc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void PutBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void PngChunk(std::string& png, std::string_view type, std::string_view data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  png += body;
  PutBe32(png, PngCrc(body));
}

// The zlib stream of `raw` in stored blocks.
inline std::string StoredZlib(std::string_view raw) {
  std::string z = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z += static_cast<char>(at + n == raw.size() ? 1 : 0);
    z += static_cast<char>(n & 0xFF), z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF), z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, b << 16 | a);
  return z;
}

inline std::string BuildPng(const TPngLayout& l) {
  const int channels = l.ColorType == 2 ? 3 : l.ColorType == 4 ? 2 : l.ColorType == 6 ? 4 : 1;
  // The unfiltered rows of the pixels of a sub-image: every `dx`-th column from `x0`, every
  // `dy`-th row from `y0`.
  const auto rows = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    std::string raw;
    if (x0 >= l.Width) return raw;
    for (std::uint32_t y = y0; y < l.Height; y += dy) {
      raw += '\0';
      std::uint32_t bits = 0, held = 0;
      for (std::uint32_t x = x0; x < l.Width; x += dx) {
        for (int c = 0; c < channels; ++c) {
          const std::uint16_t v = l.Samples[(std::size_t{y} * l.Width + x) * channels + c];
          if (l.Depth == 16) {
            raw += static_cast<char>(v >> 8), raw += static_cast<char>(v & 0xFF);
            continue;
          }
          held = held << l.Depth | v;
          bits += l.Depth;
          if (bits == 8) raw += static_cast<char>(held), bits = 0, held = 0;
        }
      }
      if (bits != 0) raw += static_cast<char>(held << (8 - bits));
    }
    return raw;
  };
  std::string raw;
  if (l.Interlaced) {
    static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                    {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                    {0, 1, 1, 2}};
    for (const auto& p : kPasses) raw += rows(p[0], p[1], p[2], p[3]);
  } else {
    raw = rows(0, 0, 1, 1);
  }
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  PutBe32(header, l.Width);
  PutBe32(header, l.Height);
  header += static_cast<char>(l.Depth), header += static_cast<char>(l.ColorType);
  header += '\0', header += '\0', header += static_cast<char>(l.Interlaced ? 1 : 0);
  PngChunk(png, "IHDR", header);
  if (!l.Palette.empty()) {
    PngChunk(png, "PLTE", std::string(l.Palette.begin(), l.Palette.end()));
  }
  if (!l.Transparency.empty()) {
    PngChunk(png, "tRNS", std::string(l.Transparency.begin(), l.Transparency.end()));
  }
  PngChunk(png, "IDAT", StoredZlib(raw));
  PngChunk(png, "IEND", "");
  return png;
}

}  // namespace karvelin::test
