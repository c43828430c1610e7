#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build (benchmarks included, so that
# they keep compiling); then builds the Debian package, installs it and runs it
# (scripts/package-test.sh); then the core and karvelin-matrix for Windows under Wine and for
# 64-bit ARM under qemu, with their output compared with this build's (scripts/cross-test.sh);
# last the tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, built with Clang
# (which compiles them in about half the CPU time that GCC takes, and checks that everything
# builds with the second compiler too), so that the run ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELIN_WERROR=ON -DKARVELIN_BENCH=ON \
  >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# Every colour of every range of the table, the fractional form's integer path against the
# extended steps: a program rather than a test, so that the test suite stays quick.
build/bench/karvelin-prove-fraction

echo "== the Debian package =="
scripts/package-test.sh

echo "== Windows (Wine) and 64-bit ARM (qemu) =="
scripts/cross-test.sh --native build

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (Clang) =="
cmake -S . -B build-asan-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKARVELIN_SANITIZE=ON -DKARVELIN_WERROR=ON -DKARVELIN_BENCH=OFF \
  >/dev/null
cmake --build build-asan-clang -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan-clang --output-on-failure -j "$jobs"
