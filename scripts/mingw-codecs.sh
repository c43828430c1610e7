#!/usr/bin/env bash
# Builds libpng and libjpeg-turbo for the Windows cross build (MinGW-w64), as static libraries,
# from Debian's own source packages: the same code, with Debian's patches, as the native build's
# libpng16-16 and libjpeg62-turbo, so that every platform decodes to the same pixels. zlib is
# Debian's libz-mingw-w64-dev.
#   scripts/mingw-codecs.sh        prints the path of a CMake initial-cache file (cmake -C FILE)
#                                  that points the cross build at the libraries
# Each library is built once per source version into the cache folder,
# ${KARVELIN_CACHE:-~/.cache/karvelin}/mingw-codecs, and reused while that version stays.
# Needs a deb-src entry for Debian's suites (scripts/deps.sh adds one), dpkg-dev and nasm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KARVELIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/karvelin}/mingw-codecs
# Bumped whenever the way of building below changes, so that old builds are not reused.
recipe=1
toolchain=$root/cmake/toolchains/x86_64-w64-mingw32.cmake
mingw=/usr/x86_64-w64-mingw32
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source versions to try, best first: the one the native library was built from, then the
# others that the archive lists, newest first (a security update's source can lag behind its
# binaries on a mirror).
candidates() {  # SOURCE_PACKAGE NATIVE_BINARY_PACKAGE
  dpkg-query -W -f='${source:Version}\n' "$2" 2>/dev/null || true
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

# Sets $prefix to the cached build of SOURCE_PACKAGE, building it first where it is missing.
# BUILD_FUNCTION SOURCE_DIR PREFIX builds and installs it.
provide() {  # SOURCE_PACKAGE NATIVE_BINARY_PACKAGE BUILD_FUNCTION
  local version seen=" "
  for version in $(candidates "$1" "$2"); do
    case "$seen" in *" $version "*) continue ;; esac
    seen="$seen$version "
    prefix=$cache/$1-${version//:/_}-r$recipe
    [ -f "$prefix/done" ] && return 0
    mkdir -p "$work/$1"
    if (cd "$work/$1" && apt-get source -qq --download-only "$1=$version" >/dev/null 2>&1); then
      echo "== building $1 $version for MinGW-w64 (once; kept in $prefix) ==" >&2
      dpkg-source -x "$work/$1"/*.dsc "$work/$1/src" >/dev/null 2>&1
      rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
      "$3" "$work/$1/src" "$prefix" >"$work/$1.log" 2>&1 || {
        cat "$work/$1.log" >&2
        echo "building $1 $version failed" >&2
        exit 1
      }
      echo "$1 $version" >"$prefix/done"
      return 0
    fi
    rm -rf "${work:?}/$1"
  done
  echo "no source of $1 to be had: scripts/deps.sh adds the deb-src entry it needs" >&2
  exit 1
}

# Only the static library, none of the projects' tools, tests or documentation. -O2 as
# Debian builds them.
configure() {  # SOURCE_DIR BUILD_DIR CMAKE_ARGUMENTS...
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$work/unused" "$@"
}

build_png() {  # SOURCE_DIR PREFIX
  configure "$1" "$1/build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw/include"
  cmake --build "$1/build" -j "$jobs" --target png_static
  cp "$1/png.h" "$1/pngconf.h" "$1/build/pnglibconf.h" "$2/include/"
  cp "$1/build/libpng16.a" "$2/lib/libpng16.a"
}

build_jpeg() {  # SOURCE_DIR PREFIX
  # SIMD as in Debian's amd64 package (nasm); its decoder output equals the plain C code's.
  configure "$1" "$1/build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  cmake --build "$1/build" -j "$jobs" --target jpeg-static
  cp "$1/jpeglib.h" "$1/jmorecfg.h" "$1/jerror.h" "$1/build/jconfig.h" "$2/include/"
  cp "$1/build/libjpeg.a" "$2/lib/libjpeg.a"
}

provide libpng1.6 libpng-dev build_png
png=$prefix
provide libjpeg-turbo libjpeg62-turbo-dev build_jpeg
jpeg=$prefix

# The cross build's cache: static libraries only (zlib's import library would make the tool
# depend on zlib1.dll).
hints=$cache/codecs-$(basename "$png")-$(basename "$jpeg").cmake
cat >"$hints.tmp" <<EOF
# Made by scripts/mingw-codecs.sh: $(cat "$png/done"), $(cat "$jpeg/done")
set(PNG_LIBRARY "$png/lib/libpng16.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "$png/include" CACHE PATH "" FORCE)
set(JPEG_LIBRARY "$jpeg/lib/libjpeg.a" CACHE FILEPATH "" FORCE)
set(JPEG_INCLUDE_DIR "$jpeg/include" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY "$mingw/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "$mingw/include" CACHE PATH "" FORCE)
EOF
mv "$hints.tmp" "$hints"
echo "$hints"
