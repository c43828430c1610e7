#!/usr/bin/env bash
# Builds Karvelin and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target karvelin karvelin-matrix karvelin-bitmap
exec build/window/karvelin "$@"
