#!/usr/bin/env bash
# Builds the core, karvelin-matrix and their tests for 64-bit Windows (MinGW-w64, run under Wine)
# and for 64-bit ARM Linux (run under qemu-user), runs the tests there through CTest, and
# compares the tools' output with the native build's byte for byte (scripts/cross-compare.sh).
# The Qt window stays a native build (Debian has no Qt for MinGW); the Windows build has its own
# Win32 window, karvelin.exe, whose end-to-end test runs under Wine in Xvfb with the other tests.
# For Windows it then builds the zip and the installer and tries them out
# (scripts/windows-package-test.sh). Needs scripts/deps.sh.
#   scripts/cross-test.sh [--native DIR] [mingw|aarch64]...   (both when none is named)
# DIR is the native build whose karvelin-matrix is the reference (default: build); the tool is
# built there when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
native=build
if [ "${1:-}" = --native ]; then
  native=$2
  shift 2
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(mingw aarch64)

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

if [ ! -x "$native/cli/karvelin-matrix" ] || [ ! -x "$native/cli/karvelin-bitmap" ]; then
  echo "== native karvelin-matrix and karvelin-bitmap for the comparison =="
  [ -f "$native/CMakeCache.txt" ] ||
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELIN_WERROR=ON \
      "${launcher[@]}" -DKARVELIN_WINDOW=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target karvelin-matrix karvelin-bitmap
fi

for target in "${targets[@]}"; do
  case "$target" in
    mingw) toolchain=cmake/toolchains/x86_64-w64-mingw32.cmake ;;
    aarch64) toolchain=cmake/toolchains/aarch64-linux-gnu.cmake ;;
    *) echo "unknown target: $target (mingw, aarch64)" >&2; exit 2 ;;
  esac
  dir=build-$target
  echo "== $target: build =="
  start=$SECONDS
  # The picture libraries (libpng, libjpeg-turbo, libtiff, giflib, libwebp): Debian's arm64
  # packages; for Windows built once from Debian's sources.
  codecs=()
  if [ "$target" = mingw ]; then codecs=(-C "$(scripts/mingw-codecs.sh)"); fi
  # The native build's optimisation without its debug information, which only costs time here.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DKARVELIN_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" "${codecs[@]}" \
    -DKARVELIN_WINDOW=OFF -DKARVELIN_CLI=ON -DKARVELIN_BENCH=OFF \
    -DKARVELIN_GTEST_FROM_SOURCE=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  built=$SECONDS
  echo "== $target: tests =="
  # Wine keeps its settings in a prefix of its own, made on first use.
  export WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all
  # Made once before the tests start Wine in parallel.
  if [ "$target" = mingw ]; then wine wineboot --init >/dev/null 2>&1 || true; fi
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  tested=$SECONDS
  echo "== $target: the fractional form's integer path against the extended steps (a sample) =="
  case "$target" in
    # Bounded, so that a program that hangs under the emulator fails the stage instead of
    # stalling it.
    mingw) timeout 300 wine "$dir/bench/karvelin-prove-fraction.exe" --sample 521 ;;
    # As the toolchain file's emulator: the cross compiler's C library, not Debian's arm64 one
    # (mixed with the cross loader, threads never start).
    aarch64)
      timeout 300 qemu-aarch64 -L /usr/aarch64-linux-gnu \
        -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:/usr/lib/aarch64-linux-gnu \
        "$dir/bench/karvelin-prove-fraction" --sample 521
      ;;
  esac
  scripts/cross-compare.sh "$native" "$dir" "$target"
  compared=$SECONDS
  # The zip and the installer, tried out in a fresh Wine prefix.
  if [ "$target" = mingw ]; then scripts/windows-package-test.sh "$dir"; fi
  echo "== $target: built in $((built - start)) s, tested in $((tested - built)) s," \
    "compared in $((compared - tested)) s, packaged in $((SECONDS - compared)) s =="
done
