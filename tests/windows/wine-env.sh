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
      "$VZ_WINESERVER" -w
      # Wine does not find its own fonts until they are in the prefix.
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
      cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
      touch "$WINEPREFIX/.vuzuzod-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
