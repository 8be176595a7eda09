# shellcheck shell=bash disable=SC2154,SC2317
# The Windows build's jobs in the guest (run by windows-init in the host's
# file system): vuzuzod-cli.exe under Wine finds the VUZUZOD, served as a USB
# device through gadgetfs, through SetupAPI and Wine's HID stack over
# hidraw. Each job must give what the Linux vuzuzod-cli gives on the
# in-process simulated device from the same start: the exit code, the
# words, the reports of the trace, the device's memory and mode.
# Set by scripts/kernel-windows-test.sh: top, build, wbuild, out, WINEPREFIX,
# VZ_WINE, VZ_WINESERVER; KWIN_DEBUG (Wine's debug channels, written to
# $out), KWIN_WATCH (seconds between snapshots of the guest's processes in
# $out), KWIN_TIMEOUT (seconds a Wine command may take), KWIN_CASES.
set -u
mkdir -p /run/lock /run/udev /dev/pts
chmod 1777 /tmp /run/lock
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=10 >/dev/null 2>&1
export HOME=/tmp WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
[ -z "${KWIN_DEBUG:-}" ] || export WINEDEBUG=$KWIN_DEBUG

# The Linux helpers of the kernel cases find their programs in /bin (the
# overlay takes the links).
ln -sf "$build/cli/vuzuzod-cli" /bin/vuzuzod-cli
ln -sf "$build/programs/usb-device/vuzuzod-usb-device" /bin/vuzuzod-usb-device
# They wait in steps of microseconds with busybox's usleep (below 1 s).
usleep() { sleep "$(printf '0.%06d' "$1")"; }
. "$top/tests/kernel/lib.sh"
exe=$wbuild/cli/vuzuzod-cli.exe
data=$build/kernel-data

# vuzuzod-cli.exe under Wine. Its output must go to a file, never to a pipe
# the caller reads to its end: every process Wine starts inherits the
# standard error of the one that started it, and Wine's services live on
# with the server, so such a pipe never closes.
wine_run() {
  timeout "${KWIN_TIMEOUT:-150}" "$VZ_WINE" "$exe" "$@" </dev/null
}

# One job under Wine over the kernel and with the Linux program on the
# in-process simulated device, both from the state file $1; the rest is the
# command line, where %RUN% becomes k or s (files the job writes) and %WIN%
# Wine's drive letter of the root (Z:) or nothing. DEV_FAULT, SIM_FAULT,
# EXPECT_FAIL and UNPLUG as in lib.sh's same_as_simulated.
win_same_as_simulated() {
  base=$1; shift
  rm -f "$work"/k.* "$work"/s.*
  cp "$base" "$work/k.state"; cp "$base" "$work/s.state"
  # shellcheck disable=SC2086
  dev_start "$work/k.state" ${DEV_FAULT:-} || return 1
  # shellcheck disable=SC2046
  wine_run --trace "Z:$work/k.trace" $(echo "$@" | sed 's/%RUN%/k/g; s/%WIN%/Z:/g') >"$work/k.raw" 2>&1; kc=$?
  if [ -n "${UNPLUG:-}" ]; then dev_wait_gone || return 1; else dev_stop || return 1; fi
  tr -d '\r' <"$work/k.raw" >"$work/k.out"
  # shellcheck disable=SC2046,SC2086
  env ${SIM_FAULT:-} "$cli" --simulate "$work/s.state" --trace "$work/s.trace" \
    $(echo "$@" | sed 's/%RUN%/s/g; s/%WIN%//g') >"$work/s.out" 2>&1; sc=$?
  ok=0
  [ "$kc" = "$sc" ] || { echo "exit code $kc under Wine, $sc simulated"; ok=1; }
  if [ -n "${EXPECT_FAIL:-}" ]; then
    [ "$kc" != 0 ] || { echo "the job did not fail:"; cat "$work/k.out"; ok=1; }
  else
    [ "$kc" = 0 ] || { echo "the job failed ($kc):"; cat "$work/k.out"; ok=1; }
  fi
  local paced='s/ (about [0-9]* [a-z]* left)//'
  # Paths as Wine gives them to the program: Z: is the root.
  sed "s#Z:/#/#g; s#$work/k\.#FILE.#g; $paced" "$work/k.out" >"$work/k.words"
  sed "s#sim:$work/s.state#DEVICE#g; s#$work/s\.#FILE.#g; $paced" "$work/s.out" >"$work/s.words"
  if ! cmp -s "$work/k.words" "$work/s.words"; then
    echo "the words differ (Wine, simulated):"; diff "$work/k.words" "$work/s.words" | head -10; ok=1
  fi
  untimed "$work/k.trace" | tr -d '\r' >"$work/k.reports"; untimed "$work/s.trace" >"$work/s.reports"
  if [ -n "${UNPLUG:-}" ]; then
    uniq "$work/k.reports" >"$work/k.once"; mv "$work/k.once" "$work/k.reports"
    uniq "$work/s.reports" >"$work/s.once"; mv "$work/s.once" "$work/s.reports"
  fi
  if ! cmp -s "$work/k.reports" "$work/s.reports"; then
    echo "the reports differ (Wine, simulated):"; diff "$work/k.reports" "$work/s.reports" | head -8; ok=1
  fi
  [ -s "$work/k.reports" ] || { echo "no reports in the trace"; ok=1; }
  "$cli" --simulate "$work/k.state" dump "$work/k.dump" >/dev/null 2>&1
  "$cli" --simulate "$work/s.state" dump "$work/s.dump" >/dev/null 2>&1
  cmp -s "$work/k.dump" "$work/s.dump" || { echo "the device memory differs"; ok=1; }
  cmp -s "$work/k.state" "$work/s.state" || { echo "the device state (mode, page, memory) differs"; ok=1; }
  return "$ok"
}

fresh=$work/fresh.state
"$cli" --simulate "$fresh" status >/dev/null 2>&1
with_points=$work/points.state
"$cli" --simulate "$with_points" write-points "$data/points.txt" >/dev/null 2>&1

case_status() { win_same_as_simulated "$fresh" status && grep -qx "USER DATA MODE" "$work/k.out"; }
case_write_points() { win_same_as_simulated "$with_points" write-points "%WIN%$data/more-points.txt"; }
case_read_points() {
  win_same_as_simulated "$with_points" read-points "%WIN%$work/%RUN%.points.txt" &&
    # The files' headers carry the time they were written.
    [ "$(grep -v '^;' "$work/k.points.txt" | tr -d '\r')" = "$(grep -v '^;' "$work/s.points.txt")" ] &&
    [ "$(grep -c . "$work/k.points.txt")" -ge 120 ]
}
case_firmware() { win_same_as_simulated "$fresh" firmware "%WIN%$data/firmware.hex" --yes; }
case_unplug_mid_firmware() {
  DEV_FAULT="--unplug-at-report 200" SIM_FAULT="VZ_SIM_UNPLUG_AT_REPORT=200" EXPECT_FAIL=1 UNPLUG=1 \
    win_same_as_simulated "$fresh" firmware "%WIN%$data/firmware.hex" --yes
}

# Wine's server and its services start once, before any case, with nothing
# of a case open (each command would start them anew, at 15-35 s).
read -r t0 _ </proc/uptime
"$VZ_WINESERVER" -p </dev/null >/dev/null 2>>"$out/wine.log"
wine_run --version >/dev/null 2>>"$out/wine.log"; rc=$?
read -r t1 _ </proc/uptime
echo "kernel-windows: Wine started in $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f s", b - a }') (exit code $rc)"
if [ -n "${KWIN_WATCH:-}" ]; then
  ( n=0; while sleep "$KWIN_WATCH"; do n=$((n + 1))
      { ls -la /tmp /tmp/.wine-0/* /run/udev /dev/hidraw* 2>&1; ps -eo pid,ppid,stat,wchan:24,time,args; } >"$out/ps-$n.txt" 2>&1
    done ) &
fi
for c in ${KWIN_CASES:-status write_points read_points firmware unplug_mid_firmware}; do
  run_case "windows-${c//_/-}" "case_$c"
done
"$VZ_WINESERVER" -k
exit 0
