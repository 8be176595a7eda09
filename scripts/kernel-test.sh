#!/usr/bin/env bash
# The kernel tests: vuzuzod-cli through the real Linux HID stack (hidraw,
# hidapi, udev) in a QEMU guest running Debian's own kernel, against the
# simulated VUZUZOD made a HID device of that kernel. Each job's result is
# compared with the same job on the in-process simulated device. Ends with
# "kernel-test: N passed, M failed"; exits 1 when any case failed.
#
#   scripts/kernel-test.sh [BUILD_FOLDER]     (default build/normal)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${1:-build/normal}
# Cases that fail until the work that mends them is merged; each still runs
# and is shown, but does not fail the run. Remove a name once it passes.
#   (none at present)
expected_failures=()

# Configured again each time: a tree that gained a target since shows it.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  cmake "$build" >/dev/null
fi
targets=(vuzuzod-cli vuzuzod-uhid-device)
# The VUZUZOD as a USB device, and the cases' own driver, where the build
# has them.
available=$(cmake --build "$build" --target help)
for t in vuzuzod-usb-device vuzuzod-kernel-probe; do
  if grep -q "$t" <<<"$available"; then targets+=("$t"); fi
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
build=$(cd "$build" && pwd)

source tests/kernel/guest.sh
fetch_kernel

make_data
stage_extra() {
  cp "$data"/* "$stage/kernel/data/"
  local f
  {
    echo '. /kernel/cases.sh'
    for f in $(grep -o '^case_[a-z_]*' tests/kernel/cases.sh); do
      name=${f#case_}
      echo "run_case ${name//_/-} $f"
    done
  } >"$stage/kernel/run"
}
initramfs=$build/kernel-initramfs.cpio
build_initramfs "$initramfs"

log=$build/kernel-test.log
started=$(date +%s.%N)
set +e
boot_guest "$initramfs" 400 | tee "$log" | grep --line-buffered -E '^(kernel-case: |kernel-device: |    )'
boot_rc=${PIPESTATUS[0]}
set -e
elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

passed=0 failed=0 xfailed=()
while read -r _ result name _; do
  expected=no
  for x in "${expected_failures[@]}"; do [ "$x" = "$name" ] && expected=yes; done
  if [ "$result" = PASS ]; then
    passed=$((passed + 1))
    [ $expected = yes ] && echo "kernel-test: $name passes now: remove it from expected_failures in $0"
  elif [ "$result" = SKIP ]; then
    continue
  elif [ $expected = yes ]; then
    xfailed+=("$name")
  else
    failed=$((failed + 1))
  fi
done < <(grep -a '^kernel-case: ' "$log" | tr -d '\r')
if ! grep -aq '^kernel-guest-exit: 0' "$log"; then
  echo "kernel-test: the guest did not finish its cases (QEMU exit $boot_rc); its console is in $log"
  failed=$((failed + 1))
fi
echo "kernel-test: guest ran ${elapsed} s; console in $log"
if [ ${#xfailed[@]} -ne 0 ]; then
  echo "kernel-test: expected failures (see expected_failures in $0): ${xfailed[*]}"
fi
echo "kernel-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
