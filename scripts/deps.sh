#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Karvelin need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev qt6-qpa-plugins fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  util-linux
)
for option in "$@"; do
  case "$option" in
    --with-tools)
      packages+=(clang libclang-rt-14-dev xvfb xauth imagemagick netpbm python3-numpy python3-pil) ;;
    --with-cross)  # scripts/cross-test.sh: Windows under Wine, 64-bit ARM under qemu
      packages+=(g++-mingw-w64-x86-64-posix wine wine64 qemu-user g++-aarch64-linux-gnu googletest) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
