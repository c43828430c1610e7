#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: karvelin.exe under Wine in a virtual X server, after a run
# over the sample, cut to the window's frame. Needs the MinGW build and scripts/deps.sh's packages.
#   scripts/win32-screenshot.sh [BUILD_DIR]   (default build-mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-mingw}
work=$PWD/$build/screenshot
mkdir -p "$work"
log=$work/events.log
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
read -r -t 20 display <&3
xvfb=$(pgrep -n -x Xvfb)
export DISPLAY=:$display
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wine wineboot -i >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fi
wait_log() {
  for _ in $(seq 1 600); do grep -q -E "$1" "$log" && return; sleep 0.05; done
  echo "no '$1' in the log" >&2
  exit 1
}
: >"$log"
KARVELIN_EVENT_LOG=$(winpath "$log") wine "$build/win32/karvelin.exe" >/dev/null 2>&1 &
wait_log ' ready'
wine "$build/win32/window_driver.exe" click btnConvert
wait_log 'convert-end'
sleep 1  # the last repaints
# The window's frame from the logged layout: outer=LEFT,TOP,WIDTHxHEIGHT.
geometry=$(sed -n 's/.*outer=\([0-9]*\),\([0-9]*\),\([0-9]*\)x\([0-9]*\).*/\3x\4+\1+\2/p' "$log")
import -window root -crop "$geometry" +repage docs/screenshot-windows.png
wine "$build/win32/window_driver.exe" close
echo "docs/screenshot-windows.png ($geometry)"
