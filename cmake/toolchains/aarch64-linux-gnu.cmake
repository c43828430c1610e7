# Cross build for 64-bit ARM Linux with Debian's cross compiler (package g++-aarch64-linux-gnu),
# the tests run under qemu-user with the target's libraries from /usr/aarch64-linux-gnu. libpng,
# libjpeg-turbo, libtiff, giflib, libwebp and zlib are Debian's arm64 packages, installed beside
# the native ones (multiarch: /usr/lib/aarch64-linux-gnu, which the cross compiler searches too,
# and where the loader below finds them and what libtiff loads in turn: libjbig, liblzma, libzstd,
# libdeflate, libLerc, libwebp, libjpeg).
#   cmake -S . -B build-aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#     -DKARVELIN_WINDOW=OFF -DKARVELIN_CLI=OFF -DKARVELIN_BENCH=OFF -DKARVELIN_GTEST_FROM_SOURCE=ON

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KARVELIN_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
# The C library beside the cross compiler's loader: with Debian's arm64 libc6 installed too (it
# comes with those libraries), the loader would otherwise take that one from the host's
# ld.so.cache, and the two do not match.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KARVELIN_QEMU} -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu)
