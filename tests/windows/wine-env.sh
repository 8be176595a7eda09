# Wine for the Windows build's tests: a prefix of our own with fonts, no
# debug output and no downloads of .NET or HTML engines. Sourced.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/vuzuzod-wine-$(id -u)}"
export WINEARCH=win64
# Debian installs wine64 off the PATH when wine32 is absent.
if [ -x /usr/lib/wine/wine64 ]; then VZ_WINE=/usr/lib/wine/wine64; else VZ_WINE=$(command -v wine64 || command -v wine); fi
if [ -x /usr/lib/wine/wineserver64 ]; then VZ_WINESERVER=/usr/lib/wine/wineserver64; else VZ_WINESERVER=$(command -v wineserver); fi
export VZ_WINE VZ_WINESERVER

# Makes the prefix once (several tests may ask at the same time).
vz_wine_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vuzuzod-ready" ]; then
      DISPLAY= "$VZ_WINE" wineboot --init >/dev/null 2>&1 || true
      # With no window manager on the display, Wine waits 2 s for each
      # window it hides to be let go by one; the box tests close many.
      # Their windows are left to Wine alone, as no manager is there anyway.
      DISPLAY= "$VZ_WINE" reg add 'HKCU\Software\Wine\AppDefaults\win32_boxes_test.exe\X11 Driver' \
        /v Managed /d N /f >/dev/null 2>&1 || true
      "$VZ_WINESERVER" -w
      # Wine does not find its own fonts until they are in the prefix.
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
      cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
      touch "$WINEPREFIX/.vuzuzod-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# vz_wine_session SIZE: a prefix of its own in a scratch folder, an Xvfb
# display of SIZE (WxH) without a window manager, Wine's server started;
# all of it removed when the calling script exits. Sets DISPLAY, WINEPREFIX
# and vz_scratch.
vz_wine_session() {
  vz_scratch=$(mktemp -d)
  export WINEPREFIX="$vz_scratch/wine"
  vz_xvfb_pid=""
  trap '"$VZ_WINESERVER" -k 2>/dev/null || true; [ -z "$vz_xvfb_pid" ] || kill "$vz_xvfb_pid" 2>/dev/null || true; rm -rf "$vz_scratch"' EXIT
  Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$vz_scratch/display" 2>/dev/null &
  vz_xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$vz_scratch/display" ] && break
    sleep 0.1
  done
  [ -s "$vz_scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$vz_scratch/display")"
  vz_wine_prefix
  "$VZ_WINESERVER" -p
}
