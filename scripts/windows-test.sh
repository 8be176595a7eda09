#!/usr/bin/env bash
# The Windows build: cross-compiles vuzuzod-toolbox.exe, vuzuzod-toolbox-sim.exe,
# vuzuzod-cli.exe, their zip, their installer (NSIS) and the tests with
# mingw-w64, then runs the tests
# under Wine on a virtual display: the system's unit and job tests, the Win32
# backend's tests, both dialog programs driven with xdotool and vuzuzod-cli.exe
# run as scripts run it, the installer signed with a throwaway certificate,
# installed and removed. Needs what scripts/install-deps.sh installs.
#   scripts/windows-test.sh [build folder]   (default: build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
jobs=$(nproc)

echo "== Windows build (mingw-w64)"
cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j"$jobs"

echo "== Windows tests under Wine"
# shellcheck source=tests/windows/wine-env.sh
source tests/windows/wine-env.sh
# The prefix is made once, and Wine's server and desktop started, before
# the tests run side by side: Wine programs that start together in a
# prefix whose server is not running can stall for minutes.
vz_wine_session 1280x1024
"$VZ_WINE" "$build/tests/windows/dialog_probe.exe" >/dev/null 2>&1 || true
# Now and then Wine fails to start a test program at all (a failure in a
# few hundredths of a second with no output, seen once in about a thousand
# starts on a loaded machine); such a test is run once more. A test that
# fails twice fails the run, and a second try shows in the log.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2
