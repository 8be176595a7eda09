#!/usr/bin/env bash
# Screenshots of vuzuzod-toolbox-sim.exe under Wine in each of the program's
# languages, chosen as an owner's Windows chooses it: by the user's locale
# (LC_ALL for Wine; the pseudo-language through VUZUZOD_LANGUAGE). For each,
# the main dialog and the question that "Erase All User Data" asks, for a
# person to look at: every text whole, nothing cut, nothing in English.
# Writes PNGs named <language>-main-dialog[-DPI].png and
# <language>-erase-question[-DPI].png into the output folder (under the
# build folder; never committed).
#   scripts/windows-language-screenshots.sh [build folder] [DPI] [language ...]
#   (defaults: build/windows, 96, and en nl de es fr it ca pseudo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
dpi=${2:-96}
shift $(($# < 2 ? $# : 2))
languages=("$@")
[ ${#languages[@]} -ne 0 ] || languages=(en nl de es fr it ca pseudo)
suffix=""
[ "$dpi" = 96 ] || suffix="-$dpi"

cmake --build "$build" -j"$(nproc)" --target vuzuzod-toolbox-sim >/dev/null
program=$(cd "$build" && pwd)/vuzuzod-toolbox-sim.exe
out=$(cd "$build" && pwd)/language-screenshots
mkdir -p "$out"

# shellcheck source=tests/windows/wine-env.sh
source tests/windows/wine-env.sh
vz_wine_session 1600x1000
"$VZ_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
# Wine reads the resolution when its server starts.
"$VZ_WINESERVER" -k 2>/dev/null || true
"$VZ_WINESERVER" -w 2>/dev/null || true
pid=
cleanup_program() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  "$VZ_WINESERVER" -k 2>/dev/null || true
  "$VZ_WINESERVER" -w 2>/dev/null || true
  pid=
}
trap 'cleanup_program; "$VZ_WINESERVER" -k 2>/dev/null || true; [ -z "$vz_xvfb_pid" ] || kill "$vz_xvfb_pid" 2>/dev/null || true; rm -rf "$vz_scratch"' EXIT

for language in "${languages[@]}"; do
  case $language in
    en) locale=C.UTF-8 ;;
    pseudo) locale=C.UTF-8 ;;
    ca) locale=ca_ES.UTF-8 ;;
    *) locale=${language}_$(tr '[:lower:]' '[:upper:]' <<<"$language").UTF-8 ;;
  esac
  if [ "$language" = pseudo ]; then
    LC_ALL=$locale VUZUZOD_LANGUAGE=pseudo "$VZ_WINE" "$program" >/dev/null 2>&1 &
  else
    (unset VUZUZOD_LANGUAGE LANGUAGE; LC_ALL=$locale LANG=$locale exec "$VZ_WINE" "$program" >/dev/null 2>&1) &
  fi
  pid=$!
  main=""
  for ((i = 0; i < 150; i++)); do
    main=$(xdotool search --onlyvisible --name 'Korvante|KORVANTE|⟪' 2>/dev/null | head -1 || true)
    [ -n "$main" ] && break
    sleep 0.2
  done
  [ -n "$main" ] || { echo "no window in $language" >&2; exit 1; }
  sleep 1.5
  import -window root -crop "$(xdotool getwindowgeometry --shell "$main" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}/^X/{x=$2}/^Y/{y=$2}END{print w"x"h"+"x"+"y}')" \
    "$out/$language-main-dialog$suffix.png"
  # The focus starts on the first job button: four Tabs reach Erase All User Data.
  xdotool windowfocus --sync "$main" key Tab Tab Tab Tab space
  sleep 2
  import -window root "$out/$language-erase-question$suffix.png"
  cleanup_program
  echo "$out/$language-main-dialog$suffix.png $out/$language-erase-question$suffix.png"
done
