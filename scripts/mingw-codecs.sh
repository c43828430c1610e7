#!/usr/bin/env bash
# Builds libpng, libjpeg-turbo, libtiff, giflib and libwebp for the Windows cross build (MinGW-w64),
# as static libraries, from Debian's own source packages: the same code, with Debian's patches, as
# the native build's libpng16-16, libjpeg62-turbo, libtiff6, libgif7 and libwebp7, so that every
# platform decodes to the same pixels. zlib is Debian's libz-mingw-w64-dev.
#   scripts/mingw-codecs.sh        prints the path of a CMake initial-cache file (cmake -C FILE)
#                                  that points the cross build at the libraries
# Each library is built once per source version into the cache folder,
# ${KARVELIN_CACHE:-~/.cache/karvelin}/mingw-codecs, and reused while that version stays.
# A library built against another one here (libtiff against libjpeg-turbo and libwebp) is rebuilt
# when that one changes. Needs a deb-src entry for Debian's suites (scripts/deps.sh adds one),
# dpkg-dev (with make, for giflib) and nasm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KARVELIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/karvelin}/mingw-codecs
# Bumped whenever the way of building below changes, so that old builds are not reused.
recipe=3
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
# BUILD_FUNCTION SOURCE_DIR PREFIX builds and installs it, and puts the library's licence, which
# the Windows programs carry, into PREFIX/LICENSE; BUILT_AGAINST names the builds here that it
# compiles against (their prefixes), part of the cache's name.
provide() {  # SOURCE_PACKAGE NATIVE_BINARY_PACKAGE BUILD_FUNCTION [BUILT_AGAINST...]
  local version seen=" " names="" against="" dependency
  for dependency in "${@:4}"; do names="$names $(basename "$dependency")"; done
  if [ -n "$names" ]; then against=-on-$(echo "$names" | sha256sum | cut -c 1-8); fi
  for version in $(candidates "$1" "$2"); do
    case "$seen" in *" $version "*) continue ;; esac
    seen="$seen$version "
    prefix=$cache/$1-${version//:/_}-r$recipe$against
    [ -f "$prefix/done" ] && return 0
    mkdir -p "$work/$1"
    if (cd "$work/$1" && apt-get source -qq --download-only "$1=$version" >/dev/null 2>&1); then
      echo "== building $1 $version for MinGW-w64 (once; kept in $prefix) ==" >&2
      local start=$SECONDS
      dpkg-source -x "$work/$1"/*.dsc "$work/$1/src" >/dev/null 2>&1
      rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
      "$3" "$work/$1/src" "$prefix" >"$work/$1.log" 2>&1 || {
        cat "$work/$1.log" >&2
        echo "building $1 $version failed" >&2
        exit 1
      }
      sed -i "1i From Debian's source package $1 $version:\\n" "$prefix/LICENSE"
      echo "$1 $version${names:+ (on$names)}" >"$prefix/done"
      echo "== $1 built in $((SECONDS - start)) s ==" >&2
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
  cp "$1/LICENSE" "$2/LICENSE"
}

build_jpeg() {  # SOURCE_DIR PREFIX
  # SIMD as in Debian's amd64 package (nasm); its decoder output equals the plain C code's.
  configure "$1" "$1/build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  cmake --build "$1/build" -j "$jobs" --target jpeg-static
  cp "$1/jpeglib.h" "$1/jmorecfg.h" "$1/jerror.h" "$1/build/jconfig.h" "$2/include/"
  cp "$1/build/libjpeg.a" "$2/lib/libjpeg.a"
  # With the sentence about the Independent JPEG Group that a program built with it must carry.
  cp "$1/LICENSE.md" "$2/LICENSE"
}

build_gif() {  # SOURCE_DIR PREFIX
  # giflib has only a Makefile; of it just the static library.
  make -C "$1" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    OFLAGS="-O2 -DNDEBUG" libgif.a
  cp "$1/gif_lib.h" "$2/include/"
  cp "$1/libgif.a" "$2/lib/libgif.a"
  cp "$1/COPYING" "$2/LICENSE"
}

build_webp() {  # SOURCE_DIR PREFIX
  # The whole library, the encoder too, as libtiff's WebP codec uses both. SIMD as in Debian's
  # package (chosen at run time; the decoder's output equals the plain C code's).
  configure "$1" "$1/build" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
  # libwebpdemux too: an animation's first frame.
  cmake --build "$1/build" -j "$jobs" --target webp webpdemux
  mkdir -p "$2/include/webp"
  cp "$1/src/webp/decode.h" "$1/src/webp/encode.h" "$1/src/webp/types.h" \
    "$1/src/webp/demux.h" "$1/src/webp/mux_types.h" "$2/include/webp/"
  cp "$1/build/libwebp.a" "$2/lib/libwebp.a"
  cp "$1/build/libwebpdemux.a" "$2/lib/libwebpdemux.a"
  cp "$1/COPYING" "$2/LICENSE"
}

build_tiff() {  # SOURCE_DIR PREFIX
  # The codecs of Debian's libtiff6 that have a Windows library here: Deflate and Adobe Deflate
  # (zlib; Debian's libtiff6 has libdeflate too, which only makes it faster), JPEG and old-style
  # JPEG (the libjpeg-turbo above), WebP (the libwebp above), and the built-in ones: LZW,
  # PackBits, CCITT fax, ThunderScan, NeXT, LogLuv, PixarLog. The Linux and 64-bit ARM builds
  # (Debian's libtiff6) also decode JBIG, LZMA, ZSTD and LERC; Debian has none of those libraries
  # for MinGW-w64, so the Windows build refuses such files as of an unknown compression.
  configure "$1" "$1/build" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
    -Dzlib=ON -DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw/include" \
    -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" \
    -DJPEG_INCLUDE_DIR="$jpeg/include" \
    -Dwebp=ON -DWebP_LIBRARY="$webp/lib/libwebp.a" -DWebP_INCLUDE_DIR="$webp/include" \
    -Dlibdeflate=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dlerc=OFF
  cmake --build "$1/build" -j "$jobs" --target tiff
  cp "$1/libtiff/tiff.h" "$1/libtiff/tiffio.h" "$1/libtiff/tiffvers.h" \
    "$1/build/libtiff/tiffconf.h" "$2/include/"
  cp "$1/build/libtiff/libtiff.a" "$2/lib/libtiff.a"
  cp "$1/LICENSE.md" "$2/LICENSE"
}

provide libpng1.6 libpng-dev build_png
png=$prefix
provide libjpeg-turbo libjpeg62-turbo-dev build_jpeg
jpeg=$prefix
provide giflib libgif-dev build_gif
gif=$prefix
provide libwebp libwebp-dev build_webp
webp=$prefix
provide tiff libtiff-dev build_tiff "$jpeg" "$webp"
tiff=$prefix

# zlib's licence, from the head of its zlib.h.
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
zlib=$cache/libz-mingw-w64-${zlib_version//:/_}.txt
if [ ! -f "$zlib" ]; then
  { echo "From Debian's libz-mingw-w64-dev $zlib_version (zlib.h):"; echo
    sed -n '1,/\*\//p' "$mingw/include/zlib.h"; } >"$zlib.tmp"
  mv "$zlib.tmp" "$zlib"
fi

# The cross build's cache: static libraries only (zlib's import library would make the tool
# depend on zlib1.dll). A static libtiff does not name the libraries it needs: they follow it
# (TIFF_EXTRA_LIBRARIES, which formats/CMakeLists.txt links after it). KARVELIN_LIBRARY_LICENSES:
# the licences that packaging/windows adds to the programs' LICENSE.txt. The file's name changes
# with any of the builds.
builds=$(for p in "$png" "$jpeg" "$tiff" "$gif" "$webp" "$zlib"; do basename "$p"; done)
hints=$cache/codecs-$(echo "$builds" | sha256sum | cut -c 1-16).cmake
cat >"$hints.tmp" <<END
# Made by scripts/mingw-codecs.sh: $(cat "$png/done"), $(cat "$jpeg/done"), $(cat "$tiff/done"),
# $(cat "$gif/done"), $(cat "$webp/done")
set(PNG_LIBRARY "$png/lib/libpng16.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "$png/include" CACHE PATH "" FORCE)
set(JPEG_LIBRARY "$jpeg/lib/libjpeg.a" CACHE FILEPATH "" FORCE)
set(JPEG_INCLUDE_DIR "$jpeg/include" CACHE PATH "" FORCE)
set(TIFF_LIBRARY "$tiff/lib/libtiff.a" CACHE FILEPATH "" FORCE)
set(TIFF_INCLUDE_DIR "$tiff/include" CACHE PATH "" FORCE)
set(TIFF_EXTRA_LIBRARIES "$webp/lib/libwebp.a;$jpeg/lib/libjpeg.a;$mingw/lib/libz.a" CACHE STRING "" FORCE)
set(GIF_LIBRARY "$gif/lib/libgif.a" CACHE FILEPATH "" FORCE)
set(GIF_INCLUDE_DIR "$gif/include" CACHE PATH "" FORCE)
set(WEBP_LIBRARY "$webp/lib/libwebp.a" CACHE FILEPATH "" FORCE)
set(WEBP_INCLUDE_DIR "$webp/include" CACHE PATH "" FORCE)
set(WEBPDEMUX_LIBRARY "$webp/lib/libwebpdemux.a" CACHE FILEPATH "" FORCE)
set(ZLIB_LIBRARY "$mingw/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "$mingw/include" CACHE PATH "" FORCE)
set(KARVELIN_LIBRARY_LICENSES "$png/LICENSE;$jpeg/LICENSE;$tiff/LICENSE;$gif/LICENSE;$webp/LICENSE;$zlib" CACHE STRING "" FORCE)
END
mv "$hints.tmp" "$hints"
echo "$hints"
