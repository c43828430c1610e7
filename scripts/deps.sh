#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging Karvelin need, when missing.
#   scripts/deps.sh                the build, the tests, the manual pages, the .deb check and the
#                                  cross builds for Windows and 64-bit ARM (scripts/cross-test.sh)
#   scripts/deps.sh --with-tools   also bench/compare's netpbm and GNU time, rsvg-convert
#                                  for scripts/render-icons.sh, and vips (libvips-tools), one
#                                  of the README's peers for 16-bit samples (vips csvsave)
# As root it runs apt-get itself, otherwise through sudo; without either it prints the command.
set -euo pipefail

packages=(
  # building; libpng, libjpeg-turbo, libtiff, giflib and libwebp for karvelin-matrix's PNG,
  # JPEG, TIFF, GIF and WebP input
  cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libpng-dev libjpeg-dev
  libtiff-dev libgif-dev libwebp-dev
  # running the window and its tests: the window's font, Qt's own translations
  qt6-qpa-plugins fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
  # tests and benchmarks; the German locale for the command-line tool's tests
  libgtest-dev libgmock-dev libbenchmark-dev util-linux locales libc-l10n
  # the shell completion's test runs the scripts
  bash-completion zsh
  # the picture formats' comparison with Pillow, on files that ImageMagick and Pillow make
  python3 python3-numpy python3-pil imagemagick
  # window tests under a virtual X server with a window manager
  xvfb xauth xdotool x11-utils openbox
  # the output area read through the accessibility bus (AT-SPI) in a D-Bus session of its own
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
  # the test that numpy, Python's csv and Octave read the command-line tool's matrices, and
  # the README's and the manual pages' examples, which run Octave too (octave-cli)
  python3 python3-numpy octave
  # manual pages, desktop entry and metainfo checks
  help2man groff-base man-db desktop-file-utils appstream
  # scripts/package-test.sh: dpkg-shlibdeps, CPack's file check, lintian
  dpkg-dev file lintian
  # the sanitizer stage of scripts/test.sh and the fuzzers: Clang with its sanitizer runtimes
  clang libclang-rt-14-dev
  # scripts/cross-test.sh: Windows under Wine, 64-bit ARM under qemu, GoogleTest's sources;
  # Wine's own fonts for the Windows window's test ("MS Sans Serif", "Small Fonts")
  g++-mingw-w64-x86-64-posix wine wine64 qemu-user g++-aarch64-linux-gnu googletest fonts-wine
  # their picture libraries: Debian's arm64 ones (multiarch), and for Windows zlib and what
  # scripts/mingw-codecs.sh builds libpng, libjpeg-turbo, libtiff, giflib and libwebp from
  # Debian's sources with; the Windows installer
  libpng-dev:arm64 libjpeg62-turbo-dev:arm64 zlib1g-dev:arm64 libz-mingw-w64-dev nasm nsis
  libtiff-dev:arm64 libgif-dev:arm64 libwebp-dev:arm64
)
for option in "$@"; do
  case "$option" in
    --with-tools)
      packages+=(netpbm time librsvg2-bin libvips-tools)
      ;;
    --with-cross)  # in the default set now; kept for older instructions
      ;;
    *)
      echo "usage: scripts/deps.sh [--with-tools] [--with-cross]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  # One line per architecture where a package is installed for several.
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
# Before those: the arm64 architecture, and a deb-src entry for the suites in use, from which
# scripts/mingw-codecs.sh takes its sources.
setup=()
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  setup+=("dpkg --add-architecture arm64")
fi
if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    setup+=("sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/karvelin-src.sources")
  else
    setup+=("sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/karvelin-src.list")
  fi
fi
[ ${#missing[@]} -eq 0 ] && [ ${#setup[@]} -eq 0 ] && exit 0

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "There is no sudo here; install them as root, then run this again:" >&2
  for command in "${setup[@]}"; do echo "  su -c \"$command\"" >&2; done
  echo "  su -c 'apt-get update && ${install[*]}'" >&2
  exit 1
fi
for command in "${setup[@]}"; do
  echo "Setting up: $command"
  "${as_root[@]}" sh -c "$command"
done
"${as_root[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
