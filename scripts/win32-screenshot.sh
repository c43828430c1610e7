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
. tests/win32/wine_session.sh
wine_session_start "$work"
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
