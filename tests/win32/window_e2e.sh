#!/usr/bin/env bash
# End-to-end test of karvelin.exe under Wine in a virtual X server, from a fresh Wine prefix:
# the layout, a run over the sample, loading through the open dialog, a run and a save through
# the save dialog in every number form (each file byte for byte what karvelin-matrix writes for the
# same choices), the output area through its IAccessible, the font dialog, Alt+L and Alt+S, and a
# failed load. The program logs its events (KARVELIN_EVENT_LOG); every wait on them is bounded.
#   window_e2e.sh KARVELIN_EXE DRIVER_EXE MATRIX_EXE WORK_DIR
set -euo pipefail
exe=$1 driver=$2 matrix=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
log=$work/events.log
# shellcheck source=wine_session.sh
. "$here/wine_session.sh"

fail() {
  echo "FAILED: $*" >&2
  echo "--- event log ---" >&2
  cat "$log" >&2 || true
  exit 1
}

# Waits until the event log has a line matching the pattern after line $mark.
mark=0
wait_log() {
  local pattern=$1 limit=${2:-30} start=$SECONDS
  until tail -n +"$((mark + 1))" "$log" 2>/dev/null | grep -q -E "$pattern"; do
    [ $((SECONDS - start)) -ge "$limit" ] && fail "no '$pattern' in the log within $limit s"
    sleep 0.05
  done
}
set_mark() { mark=$(wc -l <"$log" 2>/dev/null || echo 0); }
drv() { wine "$driver" "$@" || fail "driver: $*"; }

start=$SECONDS
wine_session_start "$work" fresh || fail "no Wine session"
echo "prefix ready in $((SECONDS - start)) s"

python3 "$here/make_bmp.py" "$work/colours.bmp" 37 23
printf 'not a picture at all' >"$work/broken.bmp"

: >"$log"
KARVELIN_EVENT_LOG=$(winpath "$log") wine "$exe" >"$work/karvelin.out" 2>&1 &
karvelin=$!
wait_log '^[0-9.]+ ready' 30

# The window, its controls at their places (the form's table at 96 dpi, exactly), centred, its
# captions whole, its icon.
drv layout
drv captions
grep -q 'layout .* icons=1' "$log" || fail "the window has no icon of its own"
# The range's first digit is txtNorm's: the radio button before it ends where it begins. Its top
# border is txtNorm's too, not the last row of the radio button above.
drv hit txtNorm 1 5
drv hit txtNorm 10 0
# Every control by its name for a screen reader, the up-down and the bar with their values.
drv names

# The tab order from the first tab stop, "Bitmap laden": the disabled controls (btnSave, txtSep)
# skipped, of the radio buttons only the checked one, then the range's up-down.
order=$(drv tab-order 10 | tr -d '\r')
[ "$order" = "btnConvert chkGray RadioButton3 UpDown1 CheckBox1 chkRound Button1 txtOut btnLoad btnConvert" ] ||
  fail "tab order: $order"
# Up and Down step the range on the up-down; txtNorm shows it.
order=$(drv tab-order 3 | tr -d '\r')
[ "$order" = "chkGray RadioButton3 UpDown1" ] || fail "to the up-down: $order"
drv keys up
drv keys up
drv keys down
drv text txtNorm 256
drv keys down
drv text txtNorm 255
drv focused UpDown1

# The splitter stops at a picture area of 30 pixels and at the client width less 48.
set_mark
drv drag Splitter1 -400
wait_log 'splitter 30'
drv width pnlLeft 30
set_mark
drv drag Splitter1 800
wait_log 'splitter 453'
drv width pnlRight 30
set_mark
drv drag Splitter1 -204
wait_log 'splitter 249'

# Resizing: the option box keeps its height and its controls their places, the picture area its
# width; the output area takes the change.
drv resize 601 596
drv rect pnlOption 0 413 601 183
drv rect pnlLeft 0 0 249 413
drv rect pnlRight 267 0 334 413
drv rect btnSave 16 88 113 25
drv resize 501 496
drv rect pnlRight 267 0 234 313

# A run over the sample: 145 lines of 140 values; its end announced to screen readers as an
# alert.
set_mark
drv convert-announced || fail "the end of the run was not announced"
wait_log 'convert-end lines=145'
drv enabled btnSave

# Saves through the save dialog: save NAME.
save() {
  set_mark
  drv click btnSave
  wait_log 'dialog-shown'
  drv file "$(winpath "$work/$1")"
  wait_log 'save-ok|beep'
  grep -q save-ok <(tail -n +"$((mark + 1))" "$log") || fail "saving $1"
}
save sample.txt
drv focused btnSave || fail "no focus after the save dialog"
awk -F'\t' 'BEGIN { RS = "\r\n" } NF != 141 { bad = 1 } END { exit bad || NR != 145 }' \
  "$work/sample.txt" || fail "the sample's matrix is not 145 lines of 140 values"

# Loading a picture through the open dialog; the focus is back on the button.
set_mark
drv click btnLoad
wait_log 'dialog-shown'
drv file "$(winpath "$work/colours.bmp")"
wait_log 'load-ok|load-failed'
grep -q load-ok <(tail -n +"$((mark + 1))" "$log") || fail "loading colours.bmp"
drv enabled btnConvert
drv focused btnLoad || fail "no focus after the open dialog"

# Every number form, each saved file against karvelin-matrix's for the same choices:
# NAME RADIO ROUND GRAY MATRIX-OPTIONS...
convert_and_compare() {
  local name=$1 radio=$2 round=$3 gray=$4
  shift 4
  drv click "$radio"
  drv check chkRound "$round"
  drv check chkGray "$gray"
  set_mark
  drv click btnConvert
  wait_log 'convert-end lines=23'
  save "$name.txt"
  wine "$matrix" -q "$@" -o "$(winpath "$work/$name.expected")" "$(winpath "$work/colours.bmp")" \
    || fail "karvelin-matrix $*"
  cmp "$work/$name.txt" "$work/$name.expected" || fail "$name.txt differs from karvelin-matrix's"
}
convert_and_compare winrgb RadioButton1 1 0 --form winrgb
convert_and_compare hex RadioButton2 1 0 --form hex
convert_and_compare rounded RadioButton3 1 0 --form normalized
convert_and_compare fraction RadioButton3 0 0 --form normalized --fraction
# The grey pass turns the picture itself grey: the last run.
convert_and_compare gray RadioButton3 1 1 --form normalized --gray

# The output area for screen readers: its value is the text the file holds.
drv accessible "$(winpath "$work/accessible.txt")"
cmp "$work/accessible.txt" "$work/gray.txt" || fail "the accessible value differs from the text"

# Editing in the area: all of it to the clipboard (CR LF breaks), a typed character, its undo.
drv focus txtOut
drv empty-clipboard
set_mark
drv keys ctrl+a
wait_log 'area-key'
drv keys ctrl+c
drv clipboard "$(winpath "$work/clipboard.txt")"
cmp "$work/clipboard.txt" "$work/gray.txt" || fail "the clipboard differs from the text"
set_mark
drv keys ctrl+home
wait_log 'area-key'
set_mark
drv keys x
wait_log 'area-key'
drv accessible "$(winpath "$work/typed.txt")"
cmp "$work/typed.txt" <(printf x; cat "$work/gray.txt") || fail "the typed character is not in"
set_mark
drv keys ctrl+z
wait_log 'area-key'
drv accessible "$(winpath "$work/undone.txt")"
cmp "$work/undone.txt" "$work/gray.txt" || fail "undo did not take the typed character back"

# The font dialog opens, in its place, and cancels.
set_mark
drv click Button1
wait_log 'font-dialog-open'
  wait_log 'dialog-shown'
drv cancel
wait_log 'font-dialog-end cancelled'
drv focused Button1 || fail "no focus after the font dialog"

# The accelerators press their buttons without moving the focus: pressed while editing, the
# caret is in the output area again when the dialog closes.
drv focus txtOut
for accelerator in l s; do
  set_mark
  drv keys "alt+$accelerator"
  wait_log "accelerator btn(Load|Save)"
  wait_log 'dialog-shown'
  drv cancel
  wait_log '(open|save)-dialog-end cancelled'
  drv focused txtOut || fail "no focus in the output area after alt+$accelerator"
done

# A failed load beeps, empties the picture and disables "Konvertieren".
set_mark
drv click btnLoad
wait_log 'dialog-shown'
drv file "$(winpath "$work/broken.bmp")"
wait_log 'load-failed'
wait_log 'beep'
if wine "$driver" enabled btnConvert; then fail "Konvertieren stays enabled after a failed load"; fi

# An icon loads, but a run cannot convert it: the error box; when it closes, the focus is on the
# button again.
cp "$here/../../data/icons/windows/karvelin.ico" "$work/icon.ico"
set_mark
drv click btnLoad
wait_log 'dialog-shown'
drv file "$(winpath "$work/icon.ico")"
wait_log 'load-ok|load-failed'
grep -q load-ok <(tail -n +"$((mark + 1))" "$log") || fail "loading icon.ico"
set_mark
drv click btnConvert
wait_log 'error-box'
drv close-box
wait_log 'error-box-end'
drv focused btnConvert || fail "no focus after the error box"

drv close
for _ in $(seq 1 200); do kill -0 "$karvelin" 2>/dev/null || break; sleep 0.05; done
kill -0 "$karvelin" 2>/dev/null && fail "the program did not end when its window closed"

# At 144 dpi (display scaling 150 %), on a screen large enough for the window: the client area
# and every control at 1.5 times the form's figures (within a pixel), every caption whole.
wine_session_stop
wine_session_screen=1600x1200x24 wine_session_start "$work" || fail "no Wine session"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
: >"$log"
mark=0
KARVELIN_EVENT_LOG=$(winpath "$log") wine "$exe" >"$work/karvelin-144.out" 2>&1 &
karvelin=$!
wait_log '^[0-9.]+ ready' 30
grep -q 'dpi=144' "$log" || fail "the window is not at 144 dpi"
drv layout
drv captions
drv hit txtNorm 1 5
drv hit txtNorm 10 0
drv close
for _ in $(seq 1 200); do kill -0 "$karvelin" 2>/dev/null || break; sleep 0.05; done
echo "window end-to-end test passed in $SECONDS s"
