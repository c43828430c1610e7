// Writes the fuzzer's seed corpus: one valid file of every kind and variant the readers know.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/picture_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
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
