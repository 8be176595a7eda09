#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a cross-compile of
# the system library for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

echo "== normal build"
cmake -S . -B build/normal -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$jobs"
ctest --test-dir build/normal --output-on-failure -j"$jobs"

echo "== sanitizer build"
cmake -S . -B build/sanitize -DVZ_WERROR=ON -DVZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== system library cross-compiled for Windows"
cmake -S . -B build/mingw-core -DVZ_WERROR=ON -DVZ_CORE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build/mingw-core -j"$jobs"
