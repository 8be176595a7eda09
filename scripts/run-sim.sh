#!/usr/bin/env bash
# The README's run command: installs what the build needs, builds, and
# starts vuzuzod-toolbox-sim, the real dialog against a simulated VUZUZOD.
# Without a display it runs the program under Xvfb for a few seconds and
# saves a screenshot instead, and says how to run it with a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# VZ_BUILD_DIR picks another build folder (default build/normal, shared with scripts/test.sh).
build=${VZ_BUILD_DIR:-build/normal}
cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vuzuzod-toolbox-sim
build=$(cd "$build" && pwd)
program="$build/platform/qt/vuzuzod-toolbox-sim"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

shots="$build/run-sim"
mkdir -p "$shots"
shot="$shots/vuzuzod-toolbox-sim.png"
echo "No display (DISPLAY is not set): running vuzuzod-toolbox-sim under Xvfb for a few seconds."
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  # Wait for the main dialog, then let it settle and paint.
  timeout 20 xdotool search --sync --name "^Korvante PC software" >/dev/null || true
  sleep 1
  import -window root "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$program" "$shot"
echo "Screenshot of the main dialog: $shot"
echo "To use the program, run it where there is a display, for instance:"
echo "  $program                      (on a desktop session)"
echo "  ssh -X <this machine> $program  (from a desktop, over SSH)"
