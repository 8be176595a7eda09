#!/usr/bin/env bash
# Runs vuzuzod-toolbox-sim under Xvfb and saves screenshots of the main
# dialog, of "Save User Data As" (dialog 116), of what the user sees after
# a cancelled firmware upgrade, a junk point file and a picture given as a
# database, and of a download in progress and the question EXIT asks then,
# driving the program with xdotool as a user would. Prints the folder the
# pictures are in.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside" ]; then
  scripts/install-deps.sh
  # VZ_BUILD_DIR picks another build folder (default build/normal, shared with scripts/test.sh).
  build=${VZ_BUILD_DIR:-build/normal}
  cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vuzuzod-toolbox-sim >/dev/null
  build=$(cd "$build" && pwd)
  shots="$build/screenshots"
  rm -rf "$shots"
  mkdir -p "$shots"
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$build/platform/qt/vuzuzod-toolbox-sim" "$shots"
  echo "Screenshots in $shots:"
  ls -1 "$shots"/*.png
  exit 0
fi

# --- inside Xvfb --------------------------------------------------------------
program=$2
shots=$3
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The window with this title, once it is shown.
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1; }

# Clicks a point given in the dialog units of a window whose size in
# dialog units is known, whatever the font made of it in pixels.
click_dlu() {  # window, width in units, height in units, x, y
  local id=$1 w=$2 h=$3 x=$4 y=$5 pw ph
  eval "$(xdotool getwindowgeometry --shell "$id")"
  pw=$WIDTH ph=$HEIGHT
  xdotool mousemove --window "$id" $((x * pw / w)) $((y * ph / h)) click 1
}

press() {  # window title, key
  local id
  id=$(window "$1")
  xdotool windowfocus "$id"
  sleep 0.2
  xdotool key "$2"
}

shot() {  # name, window id or "root"
  sleep 0.5
  import -window "$2" "$shots/$1.png"
}

# A point database in text form: a header and 3,000 records.
database="$work/points.txt"
{
  echo "00112233240315120000"
  for i in $(seq 0 2999); do printf '48%02X%04X45%06X01%02X\n' $((i % 256)) "$i" $((i * 7)) $((i % 100)); done
} >"$database"

"$program" & pid=$!

main=$(window "^Korvante PC software")
shot main-dialog root
shot main-dialog-window "$main"

# "Read User Data" (its button's centre in dialog units), then dialog 116.
click_dlu "$main" 312 185 151 27
save=$(window "^Save User Data As")
shot save-user-data-as root
shot save-user-data-as-window "$save"
# "Save As" in dialog 116, then the file types of the save dialog, opened.
xdotool key Return
files=$(window "^Save")
xdotool windowfocus "$files"
sleep 0.5
xdotool key Tab
sleep 0.2
xdotool key alt+Down
shot save-as-file-types root
xdotool key Escape
sleep 0.2
xdotool key Escape
timeout 10 bash -c "while xdotool search --onlyvisible --name '^Save\$' >/dev/null; do sleep 0.1; done"

timeout 10 bash -c "while xdotool search --onlyvisible --name '^Save User Data As' >/dev/null; do sleep 0.1; done"
sleep 0.5

# Types a path into the open file dialog and opens it.
open_file() {  # path
  local files
  files=$(window "^Open")
  xdotool windowfocus "$files"
  sleep 0.5
  xdotool type --delay 5 "$1"
  xdotool key Return
}
gone() {  # window title: waits until no such window is shown
  timeout 10 bash -c "while xdotool search --onlyvisible --name '$1' >/dev/null; do sleep 0.1; done"
}

# A good write leaves "Finished !"; the next job, a firmware upgrade
# cancelled in its file dialog, must not show it, nor change the mode.
printf '480409C048DF64660A3C\n' >"$work/good.txt"
click_dlu "$main" 312 185 151 51
open_file "$work/good.txt"
sleep 1
shot write-user-data-finished-window "$main"
click_dlu "$main" 312 185 53 27
files=$(window "^Open")
xdotool windowfocus "$files"
sleep 0.3
xdotool key Escape
gone "^Open"
shot cancelled-firmware-upgrade-window "$main"

# A picture named as a point file: refused before anything is sent.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$work/junk.txt"
click_dlu "$main" 312 185 151 51
open_file "$work/junk.txt"
window "^Error" >/dev/null
shot junk-point-file root
press "^Error" Return
gone "^Error"

# The same picture named as a database: refused by name, nothing sent.
cp "$work/junk.txt" "$work/picture.MDB"
click_dlu "$main" 312 185 53 51
open_file "$work/picture.MDB"
press "^IMPORTANT REMARK" Return
window "^Error" >/dev/null
shot refused-database-file root
press "^Error" Return
gone "^Error"
shot after-refused-database-file-window "$main"

# "System Data": choose the database, confirm both boxes, and catch the download.
click_dlu "$main" 312 185 53 51
files=$(window "^Open")
xdotool windowfocus "$files"
sleep 0.5
xdotool type --delay 5 "$database"
xdotool key Return
press "^IMPORTANT REMARK" Return
press "^Upgrade System Data" Return
sleep 1.5
shot download-in-progress root
shot download-in-progress-window "$main"

# EXIT during the download asks first; going on is the default. Once the
# download has ended, EXIT ends the program.
click_dlu "$main" 312 185 254 24
window "^Exit" >/dev/null
shot exit-during-download root
press "^Exit" Escape
timeout 60 bash -c "until xdotool search --onlyvisible --name '^Korvante' >/dev/null && [ -z \"\$(xdotool search --onlyvisible --name '^Exit' 2>/dev/null)\" ]; do sleep 0.2; done"
sleep 8
click_dlu "$main" 312 185 254 24
# Should it still run, stop it: OK is one Shift+Tab away from the default.
if timeout 2 xdotool search --sync --onlyvisible --name "^Exit" >/dev/null 2>&1; then
  press "^Exit" shift+Tab
  xdotool key space
  press "^Error" Return
fi
wait "$pid" || true
pid=
