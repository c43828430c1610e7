#!/bin/sh
# What reaches the window system, which the offscreen tests cannot see: the titles of the main
# window and of the open dialog, and where both are placed, on a bare X server and under a window
# manager (openbox), in English and in German. Run inside an X server of 1024 x 768:
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/window/xvfb_window_system.sh build/window/karvelin
set -u
karvelin=$1
screen_w=1024
screen_h=768
failures=0
pid=

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Prints "left top width height" of the window's outer rectangle: the frame where the window
# manager drew one, the window itself where none did.
outer_geometry() {
  info=$(xwininfo -id "$1")
  x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(echo "$info" | sed -n 's/.*Width: *//p')
  h=$(echo "$info" | sed -n 's/.*Height: *//p')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  if [ -n "$extents" ]; then
    l=$(echo "$extents" | cut -d, -f1)
    r=$(echo "$extents" | cut -d, -f2)
    t=$(echo "$extents" | cut -d, -f3)
    b=$(echo "$extents" | cut -d, -f4)
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
  else
    echo "$x $y $w $h"
  fi
}

title_of() {
  xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# Waits up to ten seconds for the window's outer rectangle to stand where `expect` (a function
# of its size) puts it; the placement by the frame follows the frame's arrival.
check_place() { # window label divisor-for-top
  i=0
  while :; do
    set -- "$1" "$2" "$3" $(outer_geometry "$1")
    want_x=$(((screen_w - $6) / 2))
    want_y=$(((screen_h - $7) / $3))
    [ "$4" = "$want_x" ] && [ "$5" = "$want_y" ] && return 0
    i=$((i + 1))
    if [ $i -ge 100 ]; then
      fail "$2 at $4,$5 (outer $6 x $7), expected $want_x,$want_y"
      return 1
    fi
    sleep 0.1
  done
}

run_case() { # label language expected-dialog-title
  LANG=$2 LC_ALL=$2 LANGUAGE= "$karvelin" >/dev/null 2>&1 &
  pid=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Karvelin$' | head -n 1)
  if [ -z "$main" ]; then
    fail "$1: no window named Karvelin"
    kill "$pid" 2>/dev/null
    return
  fi
  title=$(title_of "$main")
  [ "$title" = "Karvelin" ] || fail "$1: main window title '$title'"
  check_place "$main" "$1: main window" 2

  xdotool key --window "$main" alt+l
  dialog=
  i=0
  while [ -z "$dialog" ] && [ $i -lt 100 ]; do
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      [ "$w" != "$main" ] && [ -n "$(title_of "$w")" ] && [ "$(title_of "$w")" != "Karvelin" ] &&
        dialog=$w
    done
    i=$((i + 1))
    sleep 0.1
  done
  if [ -z "$dialog" ]; then
    fail "$1: Alt+L opened no dialog"
  else
    title=$(title_of "$dialog")
    [ "$title" = "$3" ] || fail "$1: open dialog title '$title', expected '$3'"
    check_place "$dialog" "$1: open dialog" 3
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

run_case "bare X server" C "Open"
run_case "bare X server, German" de_DE.UTF-8 "Öffnen"
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  run_case "openbox" C "Open"
  kill "$wm" 2>/dev/null
else
  fail "openbox is not installed (scripts/deps.sh installs it)"
fi

[ $failures -eq 0 ] && echo "all window-system checks passed"
exit $((failures != 0))
