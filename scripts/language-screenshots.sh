#!/usr/bin/env bash
# Runs vuzuzod-toolbox-sim under Xvfb once in each of the program's
# languages and the pseudo-language, and saves a screenshot of the main
# dialog and of the question that "Erase All User Data" asks, for a person
# to look at: every text whole, nothing cut. Prints the folder the pictures
# are in (under the build folder; they are never committed).
#   scripts/language-screenshots.sh [language ...]   (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside" ]; then
  # VZ_BUILD_DIR picks another build folder (default build/normal, shared with scripts/test.sh).
  build=${VZ_BUILD_DIR:-build/normal}
  cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vuzuzod-toolbox-sim >/dev/null
  build=$(cd "$build" && pwd)
  shots="$build/language-screenshots"
  rm -rf "$shots"
  mkdir -p "$shots"
  languages=("$@")
  [ ${#languages[@]} -ne 0 ] || languages=(en nl de es fr it ca pseudo)
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside "$build/platform/qt/vuzuzod-toolbox-sim" "$shots" \
    "${languages[@]}"
  echo "Screenshots in $shots:"
  ls -1 "$shots"/*.png
  exit 0
fi

# --- inside Xvfb --------------------------------------------------------------
program=$2
shots=$3
shift 3
pid=
cleanup() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; }
trap cleanup EXIT

# The program's first visible window, once it is shown.
first_window() { timeout 20 xdotool search --sync --onlyvisible --pid "$1" | head -1; }

for language in "$@"; do
  VUZUZOD_LANGUAGE=$language "$program" 2>/dev/null &
  pid=$!
  main=$(first_window "$pid")
  [ -n "$main" ] || { echo "no window in $language" >&2; exit 1; }
  sleep 1
  import -window root "$shots/$language-main-dialog.png"
  # The focus starts on the first job button: four Tabs reach Erase All User Data.
  xdotool windowfocus --sync "$main" key Tab Tab Tab Tab space
  sleep 1
  import -window root "$shots/$language-erase-question.png"
  # Cancel, then away with the program.
  xdotool key Escape
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
