#!/usr/bin/env bash
# Benchmark of karvelin.exe's output area under Wine in a virtual X server (not a test): a Win RGB
# run over a 2048 x 2048 picture until the matrix is on the screen, then Ctrl+End, Ctrl+Home,
# PageDown and a typed key, each until the area has painted it. The times come from the
# program's event log and the driver's clock (both the system's performance counter).
#   bench/win32/area_wine.sh BUILD_DIR [RUNS]   (BUILD_DIR: the MinGW build, default build-mingw)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-mingw}
runs=${2:-3}
exe=$build/win32/karvelin.exe
driver=$build/win32/window_driver.exe
work=$PWD/$build/bench-area
mkdir -p "$work"
log=$work/events.log
. tests/win32/wine_session.sh
wine_session_start "$work"
[ -f "$work/big.bmp" ] || python3 tests/win32/make_bmp.py "$work/big.bmp" 2048 2048

# The time of the first line matching the pattern after line $mark, waiting at most 120 s.
mark=0
at() {
  local line=
  for _ in $(seq 1 2400); do
    line=$(tail -n +"$((mark + 1))" "$log" | grep -m1 -E "$1" || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  [ -n "$line" ] || { echo "no '$1' in the log" >&2; exit 1; }
  echo "${line%% *}"
}
set_mark() { mark=$(wc -l <"$log"); }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

: >"$log"
KARVELIN_EVENT_LOG=$(winpath "$log") wine "$exe" >/dev/null 2>&1 &
at ' ready' >/dev/null
set_mark
wine "$driver" click btnLoad
at 'dialog-shown' >/dev/null
wine "$driver" file "$(winpath "$work/big.bmp")"
at 'load-ok' >/dev/null
wine "$driver" click RadioButton1

for run in $(seq 1 "$runs"); do
  set_mark
  wine "$driver" click btnConvert
  start=$(at 'convert-start')
  # The run shows its lines before it ends (the area paints them at once).
  mark=$(grep -n -m1 -F "$start convert-start" "$log" | cut -d: -f1)
  shown=$(at 'area-painted')
  end=$(at 'convert-end')
  echo "run $run: run to shown $(ms "$start" "$shown") ms (the run itself $(ms "$start" "$end") ms)"
  wine "$driver" focus txtOut
  for keys in ctrl+end ctrl+home next 7; do
    set_mark
    sent=$(wine "$driver" keys "$keys" | sed -n 's/^sent //p')
    handled=$(at 'area-key')
    painted=$(at 'area-painted')
    echo "run $run: $keys $(ms "$sent" "$painted") ms from the key to the screen" \
      "($(ms "$handled" "$painted") ms painting)"
  done
done
wine "$driver" close
