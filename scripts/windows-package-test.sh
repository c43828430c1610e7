#!/usr/bin/env bash
# Builds the Windows zip and installer in a MinGW cross build and tries them out in a fresh Wine
# prefix: the zip's tools turn a PNG into a matrix and back; for the current user and for all
# users, a silent install (/S) puts the files,
# the Start-menu entry and the Apps entry (the Uninstall key) in place, the installed
# karvelin-matrix.exe runs and the installed karvelin.exe shows its window; the silent uninstall
# removes all of it again, and after a restart (which deletes the uninstaller's copy of itself in
# the temporary folder, as on Windows) nothing of ours is left in the prefix.
#   scripts/windows-package-test.sh [BUILD_DIR]      (default: build-mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-mingw}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/karvelin-$version-windows-x86_64.zip
installer=$build/karvelin-$version-windows-x86_64-setup.exe

echo "== Windows packages =="
rm -f "$zip" "$installer"
(cd "$build" && cpack -G ZIP >/dev/null)
cmake --build "$build" --target windows-installer >/dev/null
window=false
[ -f "$build/packaging/windows/stage/karvelin.exe" ] && window=true

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=$((failed + 1))
}

# The zip: one folder with the programs, the licence and the read-me, the texts with CR LF.
expected="LICENSE.txt README.txt karvelin-bitmap.exe karvelin-matrix.exe"
$window && expected="$expected karvelin.exe"
listed=$(unzip -Z1 "$zip" | sed "s|^karvelin-$version-windows-x86_64/||" | sort | xargs)
[ "$listed" = "$(echo "$expected" | tr ' ' '\n' | sort | xargs)" ] || fail "zip holds: $listed"
for text in README.txt LICENSE.txt; do
  unzip -p "$zip" "karvelin-$version-windows-x86_64/$text" | grep -qv $'\r$' &&
    fail "$text in the zip has lines without CR LF"
done

# The licence carries those of the libraries built into the tools, the sentence about the
# Independent JPEG Group among them.
licence=$(unzip -p "$zip" "karvelin-$version-windows-x86_64/LICENSE.txt" | tr -d '\r')
IFS=';' read -r -a libraries <<<"$(sed -n 's/^KARVELIN_LIBRARY_LICENSES:STRING=//p' "$build/CMakeCache.txt")"
[ ${#libraries[@]} -gt 0 ] || fail "the build names no licences of libraries"
for library in "${libraries[@]}"; do
  grep -qxF "$(head -n 1 "$library")" <<<"$licence" || fail "LICENSE.txt lacks $library"
done
grep -q "based in part on the work of the Independent JPEG" <<<"$licence" ||
  fail "LICENSE.txt lacks the Independent JPEG Group"

# Every program carries the icon and its version, as windres reads them back.
for exe in "$build/packaging/windows/stage"/*.exe; do
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  grep -q "RT_GROUP_ICON" <<<"$resources" || fail "$(basename "$exe") has no icon"
  grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
    fail "$(basename "$exe") has no version information"
done

work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all
# No Gecko or Mono prompts, and no menu entries on this machine for what the installer links.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot --init >/dev/null 2>&1
wineserver -w
drive=$WINEPREFIX/drive_c
find "$drive" | sort >"$work/before.txt"

# The registry as Wine saves it: "[KEY]" sections, "NAME"="VALUE" lines.
registry_value() {  # HIVE_FILE NAME
  awk -v name="\"$2\"" '
    /^\[/ { inside = index($0, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Karvelin]") == 1 }
    inside && index($0, name "=") == 1 { print substr($0, length(name) + 2) }' "$1"
}

try_mode() {  # MODE(CurrentUser|AllUsers) HIVE_FILE FOLDER START_MENU
  local mode=$1 hive=$2 folder=$3 menu=$4
  echo "== installer, $mode =="
  wine "$installer" /S "/$mode"
  wineserver -w
  for file in $expected Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$mode: $file not installed in $folder"
  done
  if $window; then
    [ -f "$menu/Karvelin.lnk" ] || fail "$mode: no Start-menu entry"
  fi
  local name
  for name in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString; do
    [ -n "$(registry_value "$hive" "$name")" ] || fail "$mode: Uninstall key without $name"
  done
  [ "$(registry_value "$hive" DisplayVersion)" = "\"$version\"" ] ||
    fail "$mode: DisplayVersion $(registry_value "$hive" DisplayVersion)"

  local shown
  shown=$(wine "$folder/karvelin-matrix.exe" --version | tr -d '\r' | head -1)
  echo "installed: $shown"
  case "$shown" in *" $version"*) ;; *) fail "$mode: karvelin-matrix.exe --version said: $shown" ;; esac

  if $window; then
    # The window under a virtual X server; Wine names its X windows' class after the program.
    if xvfb-run -a sh -c '
        wine "$1" >/dev/null 2>&1 &
        timeout 60 xdotool search --sync --onlyvisible --class karvelin.exe >/dev/null
        status=$?
        wineserver -k
        exit $status' sh "$folder/karvelin.exe" </dev/null; then
      echo "installed karvelin.exe showed its window"
    else
      fail "$mode: karvelin.exe showed no window"
    fi
    wineserver -w
  fi

  if $window && [ "$mode" = CurrentUser ]; then
    # While karvelin.exe runs, the silent uninstaller removes nothing and fails (run in place,
    # _?=, so that its own exit status is the one seen).
    local status
    status=$(xvfb-run -a sh -c '
        wine "$1/karvelin.exe" >/dev/null 2>&1 &
        timeout 60 xdotool search --sync --onlyvisible --class karvelin.exe >/dev/null
        wine "$1/Uninstall.exe" /S "_?=$(winepath -w "$1")" >/dev/null 2>&1
        echo $?
        wineserver -k' sh "$folder" </dev/null | tail -1)
    wineserver -w
    [ "$status" = 2 ] || fail "$mode: the uninstaller beside a running karvelin.exe ended with $status"
    for file in $expected Uninstall.exe; do
      [ -f "$folder/$file" ] || fail "$mode: $file removed while karvelin.exe ran"
    done
    [ -f "$menu/Karvelin.lnk" ] || fail "$mode: Start-menu entry removed while karvelin.exe ran"
    grep -qF '\\Uninstall\\Karvelin]' "$hive" || fail "$mode: Uninstall key removed while karvelin.exe ran"
    # A second install into another folder replaces the first: one key, one link, one folder.
    local other=$drive/Karvelin-other
    wine "$installer" /S "/$mode" "/D=C:\\Karvelin-other"
    wineserver -w
    [ ! -e "$folder" ] || fail "$mode: the first installation stayed beside the second: $(ls -A "$folder" | xargs)"
    [ -f "$other/Uninstall.exe" ] || fail "$mode: the second installation is missing"
    [ "$(registry_value "$hive" InstallLocation)" = '"C:\\Karvelin-other"' ] ||
      fail "$mode: the Uninstall key names $(registry_value "$hive" InstallLocation)"
    echo "a second install into another folder replaced the first"
    folder=$other
  fi
  echo "== uninstaller, $mode =="
  wine "$folder/Uninstall.exe" /S
  wineserver -w
  [ ! -e "$folder" ] || fail "$mode: $folder left: $(ls -A "$folder" | xargs)"
  [ ! -e "$menu/Karvelin.lnk" ] || fail "$mode: Start-menu entry left"
  grep -qF '\\Uninstall\\Karvelin]' "$hive" && fail "$mode: Uninstall key left"
  return 0
}

# The portable zip, unzipped: its tools turn a PNG picture into a matrix and the matrix back
# into a picture of the same pixels.
echo "== the zip =="
unzip -q "$zip" -d "$work/zip"
portable=$work/zip/karvelin-$version-windows-x86_64
convert -size 7x5 gradient:red-blue "$work/picture.png"
if (cd "$work" && wine "$portable/karvelin-matrix.exe" --form=winrgb -o first.txt picture.png &&
  wine "$portable/karvelin-bitmap.exe" -o back.bmp first.txt &&
  wine "$portable/karvelin-matrix.exe" --form=winrgb -o second.txt back.bmp &&
  cmp -s first.txt second.txt && [ -s first.txt ]); then
  echo "the zip's karvelin-matrix.exe and karvelin-bitmap.exe: PNG to matrix and back"
else
  fail "the zip's tools did not turn a PNG into a matrix and back"
fi

user=$(ls "$drive/users" | grep -vx Public | head -1)
try_mode CurrentUser "$WINEPREFIX/user.reg" "$drive/users/$user/AppData/Local/Programs/Karvelin" \
  "$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
try_mode AllUsers "$WINEPREFIX/system.reg" "$drive/Program Files/Karvelin" \
  "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"

# The uninstaller ran from a copy of itself in the temporary folder, which Windows deletes at the
# next restart. NSIS names that folder ~nsuN.tmp; Wine's restart leaves it empty.
wineboot --restart >/dev/null 2>&1
wineserver -w
find "$drive" | sort >"$work/after.txt"
left=$(comm -13 "$work/before.txt" "$work/after.txt" | grep -v '/Temp/~nsu[0-9A-Z]*\.tmp$' || true)
[ -z "$left" ] || fail "left in the prefix: $left"
grep -il karvelin "$WINEPREFIX"/*.reg && fail "Karvelin left in the registry"

echo "== zip $(stat -c %s "$zip") bytes, installer $(stat -c %s "$installer") bytes," \
  "$failed failed =="
[ "$failed" -eq 0 ]
