#!/usr/bin/env bash
# Runs one vuzuzod-cli command line in the kernel tests' QEMU guest, against
# the simulated VUZUZOD as a USB device (gadgetfs, where that program is
# built) or a HID device through UHID, on Debian's own kernel, and
# brings back what it did: its output and exit code, its --trace file, the
# device's memory afterwards (dump) and state, and any file it wrote.
#
#   scripts/kernel-run.sh [--state FILE] [--device-option OPTION]... [--out DIR] -- ARGS...
#
#   --state FILE          the device starts from this state file (as --simulate
#                         keeps it); default: a new device in user data mode
#   --device-option OPT   passed to the device program, e.g. --device-option
#                         --unplug-at-report --device-option 200
#   --out DIR             where the results go (default build/normal/kernel-run)
#
# Arguments naming a file on this computer are copied into the guest and
# given as that copy; the command runs in a folder of its own in the guest,
# whose files come back into DIR.
#
#   scripts/kernel-run.sh -- list
#   scripts/kernel-run.sh -- firmware new.hex --yes
#   scripts/kernel-run.sh --state dev.state -- read-points copy.txt
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
state="" out="" device_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --state) state=$(realpath "$2"); shift 2 ;;
    --device-option) device_options+=("$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [--state FILE] [--device-option OPTION]... [--out DIR] -- ARGS..." >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "kernel-run: give a vuzuzod-cli command line after --" >&2; exit 2; }
out=${out:-$top/build/normal/kernel-run}
mkdir -p "$out"
out=$(realpath "$out")
inputs=() args=()
for a in "$@"; do
  if [ -f "$a" ]; then
    inputs+=("$(realpath "$a")")
    args+=("/kernel/in/${#inputs[@]}-$(basename "$a")")
  else
    args+=("$a")
  fi
done

cd "$top"
scripts/install-deps.sh
build=build/normal
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(vuzuzod-cli vuzuzod-uhid-device)
if cmake --build "$build" --target help | grep -q 'vuzuzod-usb-device'; then targets+=(vuzuzod-usb-device); fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
build=$(cd "$build" && pwd)
source tests/kernel/guest.sh
fetch_kernel

quote() { local s=${1//\'/\'\\\'\'}; printf "'%s' " "$s"; }
stage_extra() {
  mkdir -p "$stage/kernel/in"
  local i=0 f
  for f in "${inputs[@]}"; do i=$((i + 1)); cp "$f" "$stage/kernel/in/$i-$(basename "$f")"; done
  [ -z "$state" ] || cp "$state" "$stage/kernel/in/start.state"
  {
    echo '. /kernel/lib.sh'
    echo 'mkdir -p /out && cd /out'
    echo '[ -f /kernel/in/start.state ] && cp /kernel/in/start.state /tmp/device.state'
    echo "dev_start /tmp/device.state $(for o in "${device_options[@]}"; do quote "$o"; done)|| exit 1"
    echo "\$cli --trace /out/trace.txt $(for a in "${args[@]}"; do quote "$a"; done)>/out/output.txt 2>&1"
    echo 'echo $? >/out/exit-code'
    echo 'kill -0 "$DEV_PID" 2>/dev/null && dev_stop'
    echo 'wait "$DEV_PID" 2>/dev/null; cp "$work/device.log" /out/device.log'
    echo '$cli --simulate /tmp/device.state dump /out/device.bin >/dev/null && cp /tmp/device.state /out/device.state'
    echo 'echo "kernel-run: files"; tar -cz . | base64; echo "kernel-run: end"'
  } >"$stage/kernel/run"
}
initramfs=$build/kernel-run.cpio
build_initramfs "$initramfs"
console=$out/console.log
boot_guest "$initramfs" 300 >"$console" || true
tr -d '\r' <"$console" | sed -n '/^kernel-run: files$/,/^kernel-run: end$/p' | sed '1d;$d' | base64 -d \
  | tar -xz -C "$out" 2>/dev/null || { echo "kernel-run: the guest brought nothing back; its console: $console" >&2; exit 1; }
cat "$out/output.txt"
code=$(cat "$out/exit-code")
echo "kernel-run: exit code $code; trace, device.bin (the memory), device.state and the files written are in $out"
exit "$code"
