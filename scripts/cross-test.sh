#!/usr/bin/env bash
# Builds the core and its tests for 64-bit Windows (MinGW-w64, run under Wine) and for 64-bit
# ARM Linux (run under qemu-user), and runs the tests there through CTest. The window and the
# command-line tool are left out. Needs: scripts/deps.sh --with-cross.
#   scripts/cross-test.sh [mingw|aarch64]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(mingw aarch64)

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

for target in "${targets[@]}"; do
  case "$target" in
    mingw) toolchain=cmake/toolchains/x86_64-w64-mingw32.cmake ;;
    aarch64) toolchain=cmake/toolchains/aarch64-linux-gnu.cmake ;;
    *) echo "unknown target: $target (mingw, aarch64)" >&2; exit 2 ;;
  esac
  dir=build-$target
  echo "== $target: build =="
  start=$SECONDS
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELIN_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
    -DKARVELIN_WINDOW=OFF -DKARVELIN_CLI=OFF -DKARVELIN_BENCH=OFF \
    -DKARVELIN_GTEST_FROM_SOURCE=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  built=$SECONDS
  echo "== $target: tests =="
  # Wine keeps its settings in a prefix of its own, made on first use.
  WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  echo "== $target: built in $((built - start)) s, tested in $((SECONDS - built)) s =="
done
