# Making and booting the guest: sourced by scripts/kernel-test.sh and
# scripts/kernel-run.sh (bash, from the top of the worktree, with $build set).
#
# The kernel is Debian's own (the package that linux-image-amd64 depends
# on), downloaded and unpacked into $build/kernel, never installed; its
# uncompressed vmlinux is extracted once, as unpacking the packaged image
# under emulation costs seconds at every boot.

kernel_dir=$build/kernel
guest_modules=(uhid usbhid hid_generic dummy_hcd gadgetfs)

# Sets kver and vmlinux; downloads and unpacks the kernel when it is not there.
fetch_kernel() {
  local package
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
  if [ -z "$package" ]; then
    echo "kernel-test: no kernel package found behind linux-image-amd64 (apt-get update?)" >&2
    return 1
  fi
  kver=${package#linux-image-}
  vmlinux=$kernel_dir/vmlinux-$kver
  if [ -f "$vmlinux" ] && [ -f "$kernel_dir/root/lib/modules/$kver/modules.dep" ]; then return 0; fi
  echo "kernel-test: fetching $package"
  rm -rf "$kernel_dir"
  mkdir -p "$kernel_dir"
  # As root apt warns that the download is unsandboxed: expected, as it goes
  # into our own folder.
  (cd "$kernel_dir" && apt-get download -qq "$package" 2>/dev/null) || {
    echo "kernel-test: apt-get download $package failed" >&2; return 1; }
  dpkg -x "$kernel_dir"/"$package"_*.deb "$kernel_dir/root"
  rm -f "$kernel_dir"/"$package"_*.deb
  depmod -b "$kernel_dir/root" "$kver"
  # The packaged image is a boot stub followed by the xz-compressed kernel.
  local image=$kernel_dir/root/boot/vmlinuz-$kver offset
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$image" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || { echo "kernel-test: no xz stream in $image" >&2; return 1; }
  tail -c +$((offset + 1)) "$image" | xz -dc 2>/dev/null >"$vmlinux.part" || true
  [ -s "$vmlinux.part" ] || { echo "kernel-test: $image gave no kernel" >&2; return 1; }
  mv "$vmlinux.part" "$vmlinux"
}

# The cases' input files, made anew in $build/kernel-data (sets data).
make_data() {
  data=$build/kernel-data
  rm -rf "$data"; mkdir -p "$data"
  # A whole 32 KB firmware image, a database of 3,000 records, and two user
  # point files (120 points on the device, 40 more to append).
  LC_ALL=C awk 'BEGIN { for (i = 0; i < 32768; i++) printf "%c", (i * 37 + int(i / 256)) % 251 + 1 }' \
    >"$data/firmware.bin"
  objcopy -I binary -O ihex "$data/firmware.bin" "$data/firmware.hex"
  awk 'BEGIN { n = 3000; print "00112233081231235959"
    for (i = 0; i < n; i++) { printf "%04X", int(i * 65535 / n)
      for (k = 2; k < 10; k++) printf "%02X", (i * 7 + k * 13) % 256; printf "\n" } }' >"$data/database.txt"
  points() { awk -v from="$1" -v n="$2" 'BEGIN { for (i = from; i < from + n; i++)
    printf "%08X%08X%02X%02X\n", 1157627904 + i * 4096, 3305111552 + i * 8192, 1 + i % 3, 48 + i % 40 }'; }
  points 0 120 >"$data/points.txt"
  points 120 40 >"$data/more-points.txt"
}

# Copies a program and the shared libraries it needs into the stage.
stage_program() {
  local program=$1 to=$2 lib
  install -D -m 0755 "$program" "$stage$to"
  for lib in $(ldd "$program" | awk '/=> \// {print $3} /^\t\/[^ ]+ \(/ {print $1}'); do
    [ -e "$stage$lib" ] || install -D -m 0755 "$lib" "$stage$lib"
  done
}

# Builds $1 (a cpio archive) holding busybox, the modules, udev, the
# programs, the cases and what $stage_extra (a function) adds.
build_initramfs() {
  local out=$1
  stage=$build/kernel-stage
  rm -rf "$stage"
  mkdir -p "$stage"/{bin,sbin,etc,proc,sys,dev,run,tmp,kernel/data,lib/udev/rules.d,etc/udev/rules.d}
  cp /bin/busybox "$stage/bin/busybox"
  local applet
  for applet in $(/bin/busybox --list); do
    [ "$applet" = busybox ] || ln -sf busybox "$stage/bin/$applet"
  done
  # udev's own programs, and kmod's modprobe, which udevd's module loading
  # and the cases share.
  stage_program /bin/kmod /bin/kmod
  ln -sf kmod "$stage/bin/modprobe"
  stage_program /lib/systemd/systemd-udevd /lib/systemd/systemd-udevd
  stage_program /bin/udevadm /bin/udevadm
  local rule
  for rule in 50-udev-default.rules 71-seat.rules 73-seat-late.rules 80-drivers.rules; do
    [ -f "/lib/udev/rules.d/$rule" ] && cp "/lib/udev/rules.d/$rule" "$stage/lib/udev/rules.d/"
  done
  # The kernel modules the cases need, with what they depend on.
  local module file
  for module in "${guest_modules[@]}"; do
    for file in $(modprobe -d "$kernel_dir/root" -S "$kver" --show-depends "$module" | awk '$1 == "insmod" {print $2}'); do
      install -D -m 0644 "$file" "$stage${file#"$kernel_dir/root"}"
    done
  done
  cp "$kernel_dir/root/lib/modules/$kver/modules.order" "$kernel_dir/root/lib/modules/$kver/modules.builtin"* \
    "$stage/lib/modules/$kver/"
  depmod -b "$stage" "$kver"
  printf 'root:x:0:0:root:/root:/bin/sh\nowner:x:1000:1000:owner:/tmp:/bin/sh\n' >"$stage/etc/passwd"
  printf 'root:x:0:\nplugdev:x:46:owner\nowner:x:1000:\n' >"$stage/etc/group"
  stage_program "$build/cli/vuzuzod-cli" /bin/vuzuzod-cli
  stage_program "$build/programs/uhid-device/vuzuzod-uhid-device" /bin/vuzuzod-uhid-device
  # The VUZUZOD as a real USB device (gadgetfs on dummy_hcd) where that
  # program is built (VZ_USB_DEVICE names another build of it); else, or
  # with VZ_KERNEL_DEVICE=uhid, through UHID alone.
  local usb_device=${VZ_USB_DEVICE:-$build/programs/usb-device/vuzuzod-usb-device}
  if [ "${VZ_KERNEL_DEVICE:-}" = usb ] && [ ! -x "$usb_device" ]; then
    echo "kernel-test: VZ_KERNEL_DEVICE=usb, but $usb_device is not built" >&2; return 1
  fi
  if [ "${VZ_KERNEL_DEVICE:-}" != uhid ] && [ -x "$usb_device" ]; then
    stage_program "$usb_device" /bin/vuzuzod-usb-device
  fi
  # The cases' own driver, where the build has it.
  local probe=$build/tests/kernel/probe/vuzuzod-kernel-probe
  [ -x "$probe" ] && stage_program "$probe" /bin/vuzuzod-kernel-probe
  cp platform/hidapi/70-vuzuzod.rules "$stage/kernel/"
  install -m 0755 tests/kernel/init "$stage/init"
  cp tests/kernel/lib.sh tests/kernel/cases.sh "$stage/kernel/"
  if declare -F stage_extra >/dev/null; then stage_extra; fi
  (cd "$stage" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$out"
}

# Boots the guest with the archive $1 for at most $2 seconds; its console
# goes to stdout. QEMU's software emulation, as on a machine without KVM (on
# the machine where this was written, a KVM guest never got past its boot).
boot_guest() {
  local initramfs=$1 limit=$2
  timeout --foreground -k 5 "$limit" qemu-system-x86_64 \
    -machine q35,accel=tcg -cpu max -smp 1 -m 512 -nodefaults -nographic -serial stdio \
    -no-reboot -net none -kernel "$vmlinux" -initrd "$initramfs" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init"
}
