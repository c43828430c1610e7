// Writes the fuzzers' seed corpora: one valid file of every kind and variant the picture readers
// know; with --matrices, matrices of every form, separator and encoding for the matrix reader,
// each behind the layout bytes that fuzz_matrix.cpp reads first.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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
  // The small PNG, JPEG and Netpbm files of the formats' tests.
  for (const auto& entry : std::filesystem::directory_iterator(KARVELIN_FORMAT_SEEDS_DIR)) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
#endif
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
