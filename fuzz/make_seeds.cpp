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
