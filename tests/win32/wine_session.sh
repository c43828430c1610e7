# A Wine session for karvelin.exe in a virtual X server of its own; sourced by the end-to-end
# test, the area's benchmark and the screenshot script.
#   wine_session_start WORK_DIR [fresh]   sets WINEPREFIX (WORK_DIR/prefix) and DISPLAY; with
#                                         "fresh" the prefix is made anew; the screen's size is
#                                         $wine_session_screen (default 1024x768x24)
#   wine_session_stop                     ends the Wine server and the X server (an EXIT trap)
#   winpath PATH                          the Windows name of a path (Z: is the root)

winpath() { printf 'Z:%s' "${1//\//\\}"; }

wine_session_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "${wine_session_xvfb:-}" ]; then kill "$wine_session_xvfb" 2>/dev/null || true; fi
  wine_session_xvfb=
}

wine_session_start() {
  local work=$1 fresh=${2:-}
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A display number nobody holds: the server names the one it took.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${wine_session_screen:-1024x768x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  wine_session_xvfb=$!
  trap wine_session_stop EXIT
  local waited=0
  until [ -s "$work/display" ]; do
    [ "$waited" -ge 200 ] && { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=:$(head -n 1 "$work/display")
  [ "$fresh" = fresh ] && rm -rf "$WINEPREFIX"
  if [ ! -d "$WINEPREFIX/drive_c" ]; then
    wine wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; return 1; }
    # Wine's own fonts, "MS Sans Serif" and "Small Fonts" among them, which Debian's Wine does
    # not load by itself (package fonts-wine).
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
    # Without a window manager, Wine's managed windows stall on every hide; unmanaged ones,
    # whose frames and focus Wine handles itself, do not.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  fi
}
