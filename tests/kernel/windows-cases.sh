# The Windows build's jobs in the guest (run by windows-init in the host's
# file system): vuzuzod-cli.exe under Wine finds the VUZUZOD, served as a USB
# device through gadgetfs, through SetupAPI and Wine's HID stack over
# hidraw. Each job's device memory afterwards must equal what the Linux
# vuzuzod-cli leaves on the in-process simulated device from the same start.
# Set by scripts/kernel-windows-test.sh: build, wbuild, WINEPREFIX, VZ_WINE,
# VZ_WINESERVER.
set -u
mkdir -p /run/lock /run/udev /dev/pts
chmod 1777 /tmp /run/lock
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=10 >/dev/null 2>&1
export HOME=/tmp WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cli=$build/cli/vuzuzod-cli
exe=$wbuild/cli/vuzuzod-cli.exe
work=/tmp/work
mkdir -p "$work"
data=$build/kernel-data

dev_start() {
  "$build/programs/usb-device/vuzuzod-usb-device" --state "$1" 2>>"$work/device.log" &
  DEV_PID=$!
  for _ in $(seq 1 250); do
    grep -qs '^HID_ID=0003:00000483:00000000$' /sys/class/hidraw/hidraw*/device/uevent && {
      udevadm settle --timeout=5 >/dev/null 2>&1; return 0; }
    sleep 0.02
  done
  echo "the VUZUZOD's hidraw node did not appear"; cat "$work/device.log"; return 1
}
dev_stop() { kill -TERM "$DEV_PID"; wait "$DEV_PID"; }

# One job under Wine on the device and with the Linux program on the
# simulated one; $1 the start state, then the command line (%RUN% as in lib.sh).
same_memory() {
  local base=$1 code ok=0; shift
  cp "$base" "$work/k.state"; cp "$base" "$work/s.state"
  dev_start "$work/k.state" || return 1
  # shellcheck disable=SC2046
  timeout 300 "$VZ_WINE" "$exe" $(echo "$@" | sed 's/%RUN%/k/g') >"$work/k.out" 2>&1; code=$?
  dev_stop || ok=1
  # shellcheck disable=SC2046
  "$cli" --simulate "$work/s.state" $(echo "$@" | sed 's/%RUN%/s/g') >"$work/s.out" 2>&1
  tr -d '\r' <"$work/k.out"
  [ "$code" = 0 ] || { echo "exit code $code"; ok=1; }
  "$cli" --simulate "$work/k.state" dump "$work/k.dump" >/dev/null 2>&1
  "$cli" --simulate "$work/s.state" dump "$work/s.dump" >/dev/null 2>&1
  cmp -s "$work/k.dump" "$work/s.dump" || { echo "the device memory differs"; ok=1; }
  return $ok
}

fresh=$work/fresh.state
"$cli" --simulate "$fresh" status >/dev/null 2>&1
with_points=$work/points.state
"$cli" --simulate "$with_points" write-points "$data/points.txt" >/dev/null 2>&1

case_status() {
  dev_start "$fresh" || return 1
  out=$(timeout 300 "$VZ_WINE" "$exe" status 2>&1); code=$?
  dev_stop
  out=$(echo "$out" | tr -d '\r')
  echo "$out"
  [ "$code" = 0 ] && echo "$out" | grep -qx "USER DATA MODE"
}
case_write_points() { same_memory "$with_points" write-points "$data/more-points.txt"; }
case_read_points() {
  same_memory "$with_points" read-points "Z:$work/%RUN%.points.txt" &&
    [ "$(grep -v '^;' "$work/k.points.txt" | tr -d '\r')" = "$(grep -v '^;' "$work/s.points.txt")" ]
}
case_firmware() { same_memory "$fresh" firmware "$data/firmware.hex" --yes; }

# Wine's server stays up between the commands (each would start it anew).
"$VZ_WINESERVER" -p
echo "kernel-windows: Wine's server started"
for c in status write_points read_points firmware; do
  echo "kernel-windows: $c starts"
  start=$(cut -d' ' -f1 /proc/uptime)
  ( "case_$c" ) >"$work/case.log" 2>&1; rc=$?
  took=$(awk -v a="$start" -v b="$(cut -d' ' -f1 /proc/uptime)" 'BEGIN { printf "%.1f s", b - a }')
  if [ $rc = 0 ]; then echo "kernel-case: PASS windows-${c//_/-} ($took)"
  else echo "kernel-case: FAIL windows-${c//_/-} ($took)"; sed 's/^/    /' "$work/case.log" | head -30; fi
done
"$VZ_WINESERVER" -k
exit 0
