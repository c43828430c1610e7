#!/usr/bin/env bash
# Builds the Debian package the way a distribution would (no tests, Debian's hardening flags),
# checks it with lintian when lintian is there, installs it with apt-get, runs both programs from
# the installed package and removes it again. The install needs root or sudo (without either the
# script stops after the checks); scripts/deps.sh installs every package this needs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-pkg
jobs=$(nproc 2>/dev/null || echo 2)
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

# Debian's flags, as dh would pass them, with every hardening feature (bindnow too); CMake reads
# CXXFLAGS and LDFLAGS at the first configure. What they warn about (-Wunused-result with
# _FORTIFY_SOURCE) is an error here, as in the other builds.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DKARVELIN_BENCH=OFF -DKARVELIN_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/karvelin_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/karvelin_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb --contents "$deb" | awk '{print $6}' >"$dir/contents.txt"
for path in usr/bin/karvelin usr/bin/karvelin-matrix usr/bin/karvelin-bitmap \
  usr/share/man/man1/karvelin.1.gz usr/share/man/man1/karvelin-matrix.1.gz \
  usr/share/man/man1/karvelin-bitmap.1.gz usr/share/applications/org.karvelin.Karvelin.desktop \
  usr/share/bash-completion/completions/karvelin-matrix \
  usr/share/bash-completion/completions/karvelin-bitmap \
  usr/share/zsh/vendor-completions/_karvelin-matrix usr/share/zsh/vendor-completions/_karvelin-bitmap \
  usr/share/metainfo/org.karvelin.Karvelin.metainfo.xml \
  usr/share/icons/hicolor/16x16/apps/org.karvelin.Karvelin.png \
  usr/share/icons/hicolor/scalable/apps/org.karvelin.Karvelin.svg \
  usr/share/doc/karvelin/copyright usr/share/doc/karvelin/changelog.gz; do
  grep -qx "\./$path" "$dir/contents.txt" || { echo "package-test: $path missing from $deb" >&2; exit 1; }
done

if command -v lintian >/dev/null; then
  echo "== lintian"
  # Errors fail; warnings and the informational tags are shown.
  lintian --fail-on error --display-info "$deb"
else
  echo "== lintian is not installed: the package is not checked (scripts/deps.sh installs it)"
fi

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
  echo "== neither root nor sudo: the package is built and checked, but not installed and run"
  exit 0
fi

echo "== installing"
keep=0
if dpkg-query -W -f='${Status}' karvelin 2>/dev/null | grep -q 'ok installed'; then
  echo "karvelin was installed before this test: the new package stays installed afterwards"
  keep=1
fi
remove() {
  if [ "$keep" -eq 0 ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq karvelin >/dev/null
  fi
}
trap remove EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "$PWD/$deb" >/dev/null

version=$(dpkg-deb --field "$deb" Version)
shown=$(/usr/bin/karvelin-matrix --version)
echo "$shown"
case "$shown" in
  "karvelin-matrix $version" | "karvelin-matrix $version "*) ;;
  *) echo "package-test: --version does not name version $version" >&2; exit 1 ;;
esac
man -w karvelin-matrix karvelin-bitmap karvelin >/dev/null

# A 2 x 1 picture, 24 bits per pixel: blue then white.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; remove' EXIT
printf 'BM\x3e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\xff\xff\xff\0\0' \
  >"$scratch/two.bmp"
/usr/bin/karvelin-matrix --form winrgb "$scratch/two.bmp" >"$scratch/two.txt"
printf '16711680\t16777215\t\r\n' | cmp - "$scratch/two.txt"
# And back: the same 24-bit file, byte for byte.
/usr/bin/karvelin-bitmap -o "$scratch/back.bmp" "$scratch/two.txt"
cmp "$scratch/two.bmp" "$scratch/back.bmp"

echo "== starting the installed window under xvfb-run"
# It must still be running after a few seconds: a missing library or platform plugin ends it.
env -u QT_QPA_PLATFORM xvfb-run -a bash -c '
  /usr/bin/karvelin & pid=$!
  sleep 3
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; exit 0; fi
  wait "$pid"; echo "karvelin ended early with status $?" >&2; exit 1'
echo "== package test passed"
