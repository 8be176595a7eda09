#!/usr/bin/env bash
# The Windows build on the real kernel: vuzuzod-cli.exe under Wine in the
# kernel tests' QEMU guest (Debian's kernel), through SetupAPI and Wine's
# HID stack over hidraw, against the simulated VUZUZOD served as a USB
# device through gadgetfs. The guest runs the host's own file system
# (read-only over virtio-9p, under a tmpfs overlay), so Wine is not copied;
# a second, writable share brings back what the guest leaves in
# BUILD_FOLDER/kernel-windows/out. Cases: status, points written and read,
# firmware, an unplug in the middle of the firmware download; each job must
# give what the Linux program gives on the in-process simulated device (exit
# code, words, reports, device memory and mode). Ends with
# "kernel-test: N passed, M failed". Run by the test command after the
# Windows build's own tests; some 3-4 minutes on 2 cores, most of it Wine
# under software emulation.
#
#   scripts/kernel-windows-test.sh [BUILD_FOLDER] [WINDOWS_BUILD_FOLDER]
#     (default build/normal and build/windows)
#
# For chasing a fault: KWIN_CASES="status firmware" runs only those cases;
# KWIN_DEBUG=+process,+hid,... writes Wine's debug channels to out/wine.log;
# KWIN_WATCH=N leaves a list of the guest's processes in out/ps-K.txt every
# N seconds; KWIN_TIMEOUT=S ends a Wine command after S seconds (150).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/install-deps.sh
build=${1:-build/normal}
wbuild=${2:-build/windows}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vuzuzod-cli vuzuzod-usb-device >/dev/null
[ -f "$wbuild/CMakeCache.txt" ] || cmake -S . -B "$wbuild" -DVZ_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$wbuild" -j"$(nproc)" --target vuzuzod-cli >/dev/null
build=$(cd "$build" && pwd)
wbuild=$(cd "$wbuild" && pwd)

source tests/kernel/guest.sh
fetch_kernel
# The input files of the Linux kernel tests.
make_data

# Wine's prefix, made here: under emulation wineboot would cost minutes.
# winebus's SDL bus is off, or Wine 8 never starts its udev bus where
# libSDL2 is absent.
source tests/windows/wine-env.sh
here=$build/kernel-windows
export WINEPREFIX=$here/prefix
if [ ! -f "$WINEPREFIX/.vuzuzod-kernel" ]; then
  rm -rf "$WINEPREFIX"; mkdir -p "$here"
  DISPLAY='' "$VZ_WINE" wineboot --init >/dev/null 2>&1 || true
  "$VZ_WINE" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
  "$VZ_WINESERVER" -w
  touch "$WINEPREFIX/.vuzuzod-kernel"
fi
{
  echo "export build='$build' wbuild='$wbuild' WINEPREFIX='$WINEPREFIX' VZ_WINE='$VZ_WINE' VZ_WINESERVER='$VZ_WINESERVER'"
  echo "export top='$top' out='$here/out' KWIN_DEBUG='${KWIN_DEBUG:-}' KWIN_WATCH='${KWIN_WATCH:-}' KWIN_TIMEOUT='${KWIN_TIMEOUT:-}' KWIN_CASES='${KWIN_CASES:-}'"
  echo ". '$top/tests/kernel/windows-cases.sh'"
} >"$here/run.sh"

# A small first archive: busybox, the modules, the init.
stage=$here/stage
rm -rf "$stage"; mkdir -p "$stage"/{bin,sbin,proc,sys,dev}
cp /bin/busybox "$stage/bin/busybox"
for applet in $(/bin/busybox --list); do [ "$applet" = busybox ] || ln -sf busybox "$stage/bin/$applet"; done
stage_program /bin/kmod /bin/kmod
ln -sf kmod "$stage/bin/modprobe"
for module in virtio_pci 9pnet_virtio 9p overlay dummy_hcd gadgetfs usbhid hid_generic; do
  for file in $(modprobe -d "$kernel_dir/root" -S "$kver" --show-depends "$module" | awk '$1 == "insmod" {print $2}'); do
    install -D -m 0644 "$file" "$stage${file#"$kernel_dir/root"}"
  done
done
cp "$kernel_dir/root/lib/modules/$kver/modules.order" "$kernel_dir/root/lib/modules/$kver/modules.builtin"* \
  "$stage/lib/modules/$kver/"
depmod -b "$stage" "$kver"
install -m 0755 tests/kernel/windows-init "$stage/init"
echo "$here/run.sh" >"$stage/cases"
echo "$here/out" >"$stage/output-folder"
rm -rf "$here/out"; mkdir -p "$here/out"
(cd "$stage" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$here/initramfs.cpio"

log=$here/console.log
started=$(date +%s)
set +e
# -smap off: with it, the guest kernel kills every Wine process at its
# return to user mode.
timeout --foreground -k 5 1200 qemu-system-x86_64 \
  -machine q35,accel=tcg -cpu max,-smap -smp 1 -m 1024 -nodefaults -nographic -serial stdio \
  -no-reboot -net none -kernel "$vmlinux" -initrd "$here/initramfs.cpio" \
  -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap -device virtio-9p-pci,fsdev=host,mount_tag=host \
  -fsdev local,id=out,path="$here/out",security_model=none -device virtio-9p-pci,fsdev=out,mount_tag=out \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" | tee "$log" | tr -d '\r' |
  grep --line-buffered -aE '^(kernel-case: |kernel-windows: |    )'
set -e
passed=$(tr -d '\r' <"$log" | grep -ac '^kernel-case: PASS' || true)
failed=$(tr -d '\r' <"$log" | grep -ac '^kernel-case: FAIL' || true)
if ! tr -d '\r' <"$log" | grep -aq '^kernel-guest-exit: 0'; then
  echo "kernel-test: the guest did not finish its cases; its console is in $log"
  failed=$((failed + 1))
fi
echo "kernel-test: guest ran $(($(date +%s) - started)) s; console in $log"
echo "kernel-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
