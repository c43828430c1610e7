// Writes the fuzzers' seed corpora: one valid file of every kind and variant the picture readers
// know; with --matrices, matrices of every form, separator and encoding for the matrix reader,
// each behind the layout bytes that fuzz_matrix.cpp reads first.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/picture_seeds.h"

namespace {

struct TMatrixSeed {
  const char* Name;
  std::string Bytes;
};

// Layout byte 0: form (0 auto, 1 winrgb, 2 hex, 3 normalized) | encoding << 2 | given << 4 |
// decimal << 5 (0 ".", 1 ",", 2 "·") | 0x80 for 16-bit samples; bytes 1 and 2: the range, less
// one, little-endian.
std::string Layout(int form, int encoding, bool given, int decimal, int range,
                   const std::string& separator = {}) {
  std::string head;
  head += static_cast<char>(form | encoding << 2 | (given ? 0x10 : 0) | decimal << 5);
  head += static_cast<char>((range - 1) & 0xFF);
  head += static_cast<char>((range - 1) >> 8);
  if (given) {
    head += static_cast<char>(separator.size());
    head += separator;
  }
  return head;
}

std::vector<TMatrixSeed> MatrixSeeds() {
  return {
      {"winrgb-tab.txt", Layout(0, 0, false, 0, 255) + "0\t255\t65280\t\r\n16711680\t1\t2\t\r\n"},
      {"winrgb-semicolon-lf.txt", Layout(1, 0, false, 0, 255) + "0;255\n65280;16777215"},
      {"hex-comma.txt",
       Layout(0, 0, false, 0, 255) + "#FF0000, #00ff00, \r\n#0000FF, #000000, \r\n"},
      {"hex-together.txt", Layout(2, 0, true, 0, 255, "") + "#FF0000#00FF00\r\n#0000FF#123456\r\n"},
      {"gray-fraction.txt",
       Layout(3, 0, false, 1, 255) + "0,5\t1,51991853236667E-5\t255\r\n128\t0\t7\r\n"},
      {"gray-range.txt", Layout(3, 0, false, 0, 32767) + "0 32767 16383.5\n1E2 2.5e-3 7\n"},
      {"utf8-section.txt", Layout(0, 2, true, 0, 255, "\xA7") + "1\xC2\xA7"
                                                                "2\xC2\xA7\n3\xC2\xA7"
                                                                "4\xC2\xA7\n"},
      {"cp1252-section.txt", Layout(0, 1, true, 0, 255, "\xA7") + "1\xA7"
                                                                  "2\xA7\r\n3\xA7"
                                                                  "4\xA7\r\n"},
      {"utf8-bom.txt", Layout(0, 0, false, 0, 255) + "\xEF\xBB\xBF"
                                                     "1\t2\r\n3\t4\r\n"},
      {"utf8-decimal-line2.txt", Layout(3, 0, false, 2, 255) + "0\t1\n1\xC2\xB7"
                                                               "5\t2\n"},
      {"one-column.txt", Layout(0, 0, false, 0, 255) + "5\r\n6\r\n\r\n"},
      // 16-bit samples: the form's bits unused, a comma a separator beside the decimal comma.
      {"samples16-comma.txt", Layout(0x80, 0, false, 1, 255) + "0,1,255\n256,32768,65535\n"},
      {"samples16-faults.txt", Layout(0x80, 0, false, 0, 255) + "0 65536\n-1 1.5\n"},
  };
}

// Hostile TIFFs beside the valid ones of the formats' tests: a strip of 100000 x 100000 pixels, a
// billion strips whose arrays the file lacks, a directory that is its own next page, tiles of
// 65536 x 65536 in a picture of 16 x 16. Little-endian, one directory at offset 8, every value
// in its entry (count 1), the strip's few bytes after the directory.
std::string HostileTiff(std::vector<std::pair<std::uint16_t, std::uint32_t>> entries,
                        std::uint32_t counts = 1, std::uint32_t next = 0) {
  std::string out("II*\0\x08\0\0\0", 8);
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  };
  const auto dataAt = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
  put(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, value] : entries) {
    const bool array = tag == 273 || tag == 279 || tag == 324 || tag == 325;
    put(tag, 2);
    put(4, 2);  // LONG
    put(array ? counts : 1, 4);
    put(tag == 273 || tag == 324 ? dataAt : value, 4);
  }
  put(next, 4);
  out += std::string("\x78\x9c\x03\x00", 4);  // an empty deflate stream
  return out;
}

struct TFileSeed {
  const char* Name;
  std::string Bytes;
};

std::vector<TFileSeed> HostileTiffSeeds() {
  using TEntries = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
  const auto rgb = [](std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
    return TEntries{{256, width}, {257, height}, {258, 8},  {259, 8}, {262, 1},
                    {273, 0},     {277, 1},      {278, rows}, {279, 4}};
  };
  TEntries tiles = {{256, 16}, {257, 16}, {258, 8}, {259, 1}, {262, 1}, {277, 1},
                    {322, 65536}, {323, 65536}, {324, 0}, {325, 4}};
  return {
      {"hostile-huge-strip.tif", HostileTiff(rgb(100000, 100000, 100000))},
      {"hostile-billion-strips.tif", HostileTiff(rgb(1, 1u << 30, 1), 1u << 30)},
      {"hostile-page-loop.tif", HostileTiff(rgb(1, 1, 1), 1, 8)},
      {"hostile-huge-tile.tif", HostileTiff(tiles)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--matrices") == 0) {
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    for (const TMatrixSeed& seed : MatrixSeeds()) {
      std::ofstream out(folder / seed.Name, std::ios::binary);
      out << seed.Bytes;
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / seed.Name).c_str());
        return 1;
      }
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n       %s --matrices <corpus folder>\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
#if defined(KARVELIN_FORMAT_SEEDS_DIR)
  // The small PNG, JPEG, TIFF and Netpbm files of the formats' tests.
  for (const auto& entry : std::filesystem::directory_iterator(KARVELIN_FORMAT_SEEDS_DIR)) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
#endif
  for (const TFileSeed& seed : HostileTiffSeeds()) {
    std::ofstream(folder / seed.Name, std::ios::binary) << seed.Bytes;
  }
  for (const auto& seed : karvelin::test::PictureSeeds()) {
    std::ofstream out(folder / seed.Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.Bytes.data()),
              static_cast<std::streamsize>(seed.Bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / seed.Name).c_str());
      return 1;
    }
  }
  return 0;
}
