#!/usr/bin/env bash
# The window without a display: --version and --help answer on standard output, in the user's
# language; a start without a display, or on one it cannot reach, ends with exit status 1 and a
# message that names what is missing, never with Qt's abort (134).
# usage: without_display.sh KARVELIN
set -uo pipefail
karvelin=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

out=$(bare LC_ALL=C "$karvelin" --version 2>&1); status=$?
[[ $status -eq 0 && $out =~ ^karvelin\ [0-9]+\.[0-9]+ && $out != *$'\n'* ]] ||
  fail "--version: status $status, '$out'"
out=$(bare LC_ALL=C "$karvelin" --help 2>&1); status=$?
[[ $status -eq 0 && $out == "Usage: karvelin "* && $out == *"xvfb-run -a karvelin"* ]] ||
  fail "--help: status $status, '$out'"
out=$(bare LC_ALL=de_DE.UTF-8 "$karvelin" --help 2>/dev/null); status=$?
[[ $status -eq 0 && $out == "Aufruf: karvelin "* ]] || fail "--help in German: status $status"
out=$(bare LC_ALL=C "$karvelin" 2>&1 >/dev/null); status=$?
[[ $status -eq 1 && $out == "karvelin: no graphical display found"*"xvfb-run -a karvelin" ]] ||
  fail "no display: status $status, '$out'"
# A display that is named but cannot be reached: Qt's own reason, then ours.
out=$(bare DISPLAY=:77 LC_ALL=C timeout 20 "$karvelin" 2>&1 >/dev/null); status=$?
[[ $status -eq 1 && $out == *"could not connect to display"* &&
  $out == *"karvelin: the window cannot start on this display"* ]] ||
  fail "unreachable display: status $status, '$out'"
exit $((failures > 0))
