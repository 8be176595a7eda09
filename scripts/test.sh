#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build
# (cross-compiled with mingw-w64) with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

echo "== layers"
scripts/check-layers.sh

echo "== normal build"
cmake -S . -B build/normal -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$jobs"
ctest --test-dir build/normal --output-on-failure -j"$jobs"

scripts/package-test.sh build/normal

echo "== sanitizer build"
cmake -S . -B build/sanitize -DVZ_WERROR=ON -DVZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== Windows build, tested under Wine"
scripts/windows-test.sh build/windows
