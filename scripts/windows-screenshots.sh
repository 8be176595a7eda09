#!/usr/bin/env bash
# Screenshots of the Windows build under Wine: the Win32 dialogs of
# vuzuzod-toolbox-sim.exe against the simulated VUZUZOD, and the unlinked
# dialog of vuzuzod-toolbox.exe, in a Wine desktop window (which draws the
# title bars) on a virtual display. Writes PNGs into the output folder; at
# a resolution other than 96 DPI (Windows' 100 %; 144 DPI is 150 %) their
# names end in -DPI.
#   scripts/windows-screenshots.sh [build folder] [output folder] [DPI]
#   (defaults: build/windows, build/windows/screenshots and 96)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
out=${2:-$build/screenshots}
dpi=${3:-96}
mkdir -p "$out"
out=$(cd "$out" && pwd)
suffix=""
[ "$dpi" = 96 ] || suffix="-$dpi"

cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j"$(nproc)" --target vuzuzod-toolbox vuzuzod-toolbox-sim dialog_probe >/dev/null

# shellcheck source=tests/windows/wine-env.sh
source tests/windows/wine-env.sh
size=$((640 * dpi / 96))x$((420 * dpi / 96))
vz_wine_session "$size"
# What Windows' display settings call the scale, as Wine keeps it.
"$VZ_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1

caption="Korvante PC software Ver 3.1"
sim_caption="$caption (simulated)"
desktop="vuzuzod,$size"

# probe CAPTION: where the dialog's client area is on the Wine desktop (see
# tests/windows/dialog_probe.cpp); run inside that desktop to find it, and
# only once the desktop is up (else its explorer would stay).
probe() {
  "$VZ_WINE" explorer /desktop=$desktop "$build/tests/windows/dialog_probe.exe" "$1" 2>/dev/null |
    tr -d '\r' | awk -F'\t' '$1 == "client"'
}

# wait_for CAPTION: waits until the dialog is up and has painted. The
# dialogs in the Wine desktop are X windows of their own.
wait_for() {
  local name
  name="^$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')\$"
  for ((i = 0; i < 300; i++)); do
    xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 && { sleep 1.5; return 0; }
    sleep 0.2
  done
  echo "no window \"$1\"" >&2
  exit 1
}

# click CAPTION DIALOG_W DIALOG_H X Y W H: the middle of a control given in
# dialog units (the desktop window lies at the display's origin).
click() {
  local client x y w h
  client=$(probe "$1")
  read -r _ x y w h <<<"$client"
  xdotool mousemove $((x + (2 * $4 + $6) * w / (2 * $2))) $((y + (2 * $5 + $7) * h / (2 * $3)))
  sleep 0.3
  xdotool click 1
}

shot() {
  local name="${1%.png}$suffix.png"
  import -window root "$out/$name"
  echo "$out/$name"
}

"$VZ_WINE" explorer /desktop=$desktop "$build/vuzuzod-toolbox-sim.exe" &
wait_for "$sim_caption"
shot windows-main-linked.png

click "$sim_caption" 312 185 111 18 80 19            # Read User Data
wait_for "Save User Data As"
shot windows-save-user-data-as.png

click "Save User Data As" 178 88 30 57 50 14     # Save As
wait_for "Save As"
# The save dialog's file types (its combo box 1136), opened as a click would.
"$VZ_WINE" explorer /desktop=$desktop "$build/tests/windows/dialog_probe.exe" --dropdown "Save As" 1136 2>/dev/null
sleep 1
shot windows-save-as-file-types.png
"$VZ_WINE" explorer /desktop=$desktop "$build/tests/windows/dialog_probe.exe" --cancel "Save As" 2>/dev/null
sleep 1.5
shot windows-main-after-read.png

click "$sim_caption" 312 185 204 13 101 23           # EXIT
for ((i = 0; i < 100; i++)); do
  xdotool search --onlyvisible --name "^${caption} .simulated.\$" >/dev/null 2>&1 || break
  sleep 0.2
done

"$VZ_WINE" explorer /desktop=$desktop "$build/vuzuzod-toolbox.exe" &
wait_for "$caption"
shot windows-main-unlinked.png
click "$caption" 312 185 204 13 101 23
sleep 1
