#!/usr/bin/env bash
# Builds everything and runs every test: a normal build (and its Debian
# package, installed in a scratch root and run), a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a build with
# ThreadSanitizer (every test but the Qt windows'), the fuzz harnesses (their
# corpus replayed, then 45 s each), and the Windows build (cross-compiled
# with mingw-w64) with its tests under Wine. The Windows build on the real
# kernel is a command of its own: scripts/kernel-windows-test.sh.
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

echo "== ThreadSanitizer build, without the Qt windows"
cmake -S . -B build/tsan -DVZ_WERROR=ON -DVZ_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$jobs"
# Any report fails its test. ThreadSanitizer cannot map its shadow memory
# beside the wide address randomisation of newer kernels; there the tests
# run with randomisation turned off, where the machine allows that.
tsan_run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  tsan_run=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1" \
  "${tsan_run[@]}" ctest --test-dir build/tsan --output-on-failure -j"$jobs"

echo "== kernel tests (QEMU guest)"
scripts/kernel-test.sh build/normal

echo "== fuzz harnesses"
# Short runs, two at a time, that leave the committed corpus as it is;
# scripts/fuzz.sh alone runs them longer and keeps what they find.
scripts/fuzz.sh --no-merge 45

echo "== Windows build, tested under Wine"
scripts/windows-test.sh build/windows

