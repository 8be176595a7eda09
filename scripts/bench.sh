#!/usr/bin/env bash
# Builds vuzuzod-bench and runs it: every job through its button against the
# simulated VUZUZOD on a bus with 1 ms USB frames, as a ratio to the bound
# the bus sets, and the parse times of the largest files beside objcopy's.
# Needs what scripts/install-deps.sh installs.
#   scripts/bench.sh [--runs N]                  Linux (build/bench)
#   scripts/bench.sh --windows [--runs N]        the Windows build under Wine (build/windows-bench)
# The figures are wall times: on a machine that others share, run it more
# than once and read the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=no
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=yes ;;
    --runs) args+=(--runs "$2"); shift ;;
    *) echo "usage: scripts/bench.sh [--windows] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
jobs=$(nproc)

if [ $windows = no ]; then
  build=build/bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$jobs" --target vuzuzod-bench >/dev/null
  "$build/bench/vuzuzod-bench" --objcopy "$(command -v objcopy)" "${args[@]}"
else
  build=build/windows-bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
  cmake --build "$build" -j"$jobs" --target vuzuzod-bench >/dev/null
  # shellcheck source=tests/windows/wine-env.sh
  source tests/windows/wine-env.sh
  vz_wine_session 1024x768
  echo "(under Wine: $("$VZ_WINE" --version 2>/dev/null || echo unknown))"
  "$VZ_WINE" "$build/bench/vuzuzod-bench.exe" "${args[@]}" | tr -d '\r'
fi
