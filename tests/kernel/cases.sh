# The cases run through the real kernel: the programs over hidraw and the
# kernel's HID core, against the simulated VUZUZOD served as a USB device
# through gadgetfs, or made a HID device through UHID (see lib.sh). Input
# files are in /kernel/data.
. /kernel/lib.sh
data=/kernel/data
echo "kernel-device: the VUZUZOD is served over $device_path"

# Device states the jobs start from: a new device (user data mode, no
# points) and one that holds some points.
fresh=$work/fresh.state
$cli --simulate "$fresh" status >/dev/null 2>&1
with_points=$work/points.state
$cli --simulate "$with_points" write-points "$data/points.txt" >/dev/null 2>&1

case_list() {
  dev_start "$fresh" || return 1
  node=$(dev_node)
  out=$($cli list 2>&1); rc=$?
  dev_stop || return 1
  echo "$out"
  [ "$rc" = 0 ] && echo "$out" | grep -q "$node" && echo "$out" | grep -q "user data mode"
}

case_status() {
  dev_start "$fresh" || return 1
  out=$($cli status 2>&1); rc=$?
  dev_stop || return 1
  echo "$out"
  [ "$rc" = 0 ] && echo "$out" | grep -qx "USER DATA MODE"
}

case_no_device() {
  out=$($cli status 2>&1); rc=$?
  echo "$out"
  [ "$rc" = 3 ]
}

case_firmware() { same_as_simulated "$fresh" firmware "$data/firmware.hex" --yes; }
case_database() { same_as_simulated "$fresh" database "$data/database.txt" --yes; }
case_read_points() {
  same_as_simulated "$with_points" read-points "$work/%RUN%.points.txt" &&
    # The files' headers carry the time they were written.
    [ "$(grep -v '^;' "$work/k.points.txt")" = "$(grep -v '^;' "$work/s.points.txt")" ] && [ "$(grep -c . "$work/k.points.txt")" -ge 120 ]
}
case_write_points() { same_as_simulated "$with_points" write-points "$data/more-points.txt"; }
case_erase_points() { same_as_simulated "$with_points" erase-points --yes; }

# Faults: the device goes away in the middle of a job, a feature read is
# refused. The same fault on the in-process simulated device must give the
# same words, exit code and device memory.
case_unplug_mid_firmware() {
  DEV_FAULT="--unplug-at-report 200" SIM_FAULT="VZ_SIM_UNPLUG_AT_REPORT=200" EXPECT_FAIL=1 UNPLUG=1 \
    same_as_simulated "$fresh" firmware "$data/firmware.hex" --yes
}
case_unplug_mid_database() {
  DEV_FAULT="--unplug-at-report 700" SIM_FAULT="VZ_SIM_UNPLUG_AT_REPORT=700" EXPECT_FAIL=1 UNPLUG=1 \
    same_as_simulated "$fresh" database "$data/database.txt" --yes
}
case_unplug_mid_write_points() {
  DEV_FAULT="--unplug-at-report 6" SIM_FAULT="VZ_SIM_UNPLUG_AT_REPORT=6" EXPECT_FAIL=1 UNPLUG=1 \
    same_as_simulated "$with_points" write-points "$data/more-points.txt"
}
case_failed_feature_read() {
  DEV_FAULT="--stall-feature-read 3" SIM_FAULT="VZ_SIM_FAIL_FEATURE_READ=3" EXPECT_FAIL=1 \
    same_as_simulated "$with_points" read-points "$work/%RUN%.points.txt"
}

# One job at a time: a second program's job on the same hidraw node is
# refused while the first runs, before it sends anything, and the first
# ends as it would alone.
case_job_lock() {
  cp "$fresh" "$work/lock.state"
  dev_start "$work/lock.state" || return 1
  node=$(dev_node)
  inode=$(stat -c %i "$node")
  $cli firmware "$data/firmware.hex" --yes >"$work/first.out" 2>&1 &
  first=$!
  held=no
  for _ in $(seq 1 500); do
    grep -q ":$inode " /proc/locks && { held=yes; break; }
    usleep 10000
  done
  $cli --trace "$work/second.trace" firmware "$data/firmware.hex" --yes >"$work/second.out" 2>&1; second=$?
  wait "$first"; first_rc=$?
  dev_stop || return 1
  cat "$work/second.out"
  ok=0
  [ $held = yes ] || { echo "the first job's lock was never seen in /proc/locks"; ok=1; }
  [ "$second" = 1 ] || { echo "the second job ended with $second"; ok=1; }
  grep -q "The VUZUZOD is busy" "$work/second.out" || ok=1
  if grep -q ' out ' "$work/second.trace" 2>/dev/null; then
    echo "the refused job sent reports:"; cut -c1-40 "$work/second.trace"; ok=1
  fi
  [ "$first_rc" = 0 ] || { echo "the first job failed:"; cat "$work/first.out"; ok=1; }
  return $ok
}

# Another program that only asks the status while a download runs must not
# break the download: the device would take its command in the middle of
# the download's data. The status says the device is busy and sends
# nothing; the download ends whole, with the memory the same download
# leaves on the simulated device.
case_status_during_download() {
  cp "$fresh" "$work/busy.state"; cp "$fresh" "$work/alone.state"
  rm -f "$work/busy.note" "$work/second.trace"
  # Well into the sectors' data, past the mode switch's wait.
  DEV_PROGRAM=uhid dev_start "$work/busy.state" --note-at-report 1000 "$work/busy.note" || return 1
  $cli database "$data/database.txt" --yes >"$work/first.out" 2>&1 &
  first=$!
  for _ in $(seq 1 1500); do [ -e "$work/busy.note" ] && break; usleep 10000; done
  [ -e "$work/busy.note" ] || echo "the download never reached report 1000"
  $cli --trace "$work/second.trace" status >"$work/second.out" 2>&1; second=$?
  wait "$first"; first_rc=$?
  echo "the download ($first_rc):"; tail -n 3 "$work/first.out"
  echo "the status ($second):"; cat "$work/second.out"
  ok=0
  dev_stop || ok=1
  [ "$first_rc" = 0 ] || ok=1
  [ "$second" = 1 ] && grep -q "The VUZUZOD is busy" "$work/second.out" || { echo "the status was not refused as busy"; ok=1; }
  if grep -q ' out ' "$work/second.trace" 2>/dev/null; then
    echo "the status sent reports:"; cut -c1-40 "$work/second.trace"; ok=1
  fi
  $cli --simulate "$work/alone.state" database "$data/database.txt" --yes >/dev/null 2>&1
  $cli --simulate "$work/busy.state" dump "$work/busy.dump" >/dev/null 2>&1
  $cli --simulate "$work/alone.state" dump "$work/alone.dump" >/dev/null 2>&1
  cmp -s "$work/busy.dump" "$work/alone.dump" || { echo "the device memory differs from the download alone"; ok=1; }
  return $ok
}

# A user who may not open the node (no rule gives it to them): list shows
# the device with the hint about the udev rule.
case_list_without_access() {
  dev_start "$fresh" || return 1
  node=$(dev_node)
  out=$(as_owner $cli list 2>&1)
  dev_stop
  echo "$out"
  echo "$out" | grep -q "$node" && echo "$out" | grep -q "permission denied. Install the udev rule"
}

# The udev rule that the package installs, applied by udevd: the user at the
# seat (as logind records it in /run/systemd/seats) may open the VUZUZOD.
# The rule names the USB device's ids, so it needs the VUZUZOD on USB.
case_udev_rule() {
  [ "$device_path" = usb ] || { echo "needs the VUZUZOD as a USB device"; return 77; }
  cp /kernel/70-vuzuzod.rules /etc/udev/rules.d/
  mkdir -p /run/systemd/seats
  printf 'ACTIVE=c1\nACTIVE_UID=1000\n' >/run/systemd/seats/seat0
  udevadm control --reload
  dev_start "$fresh"; started=$?
  out=$(as_owner $cli status 2>&1)
  [ $started = 0 ] && dev_stop
  rm -f /etc/udev/rules.d/70-vuzuzod.rules /run/systemd/seats/seat0
  udevadm control --reload
  echo "$out"
  [ $started = 0 ] && echo "$out" | grep -qx "USER DATA MODE" && echo "$out" | grep -qx "exit code 0"
}

# Mended on another branch (see expected_failures in scripts/kernel-test.sh).
# status as a user who may not open the node: no abort, and the same hint.
case_status_without_access() {
  dev_start "$fresh" || return 1
  out=$(as_owner $cli status 2>&1)
  dev_stop
  echo "$out"
  rc=$(echo "$out" | sed -n 's/^exit code //p')
  [ "$rc" != 134 ] && [ "$rc" != 0 ] && echo "$out" | grep -q "udev rule"
}
# A device of the same maker with another product id is no VUZUZOD, even when
# it cannot be opened.
case_list_other_product() {
  DEV_PROGRAM=uhid DEV_PRODUCT=5740 dev_start "$work/other.state" --product-id 5740 || return 1
  other=$(dev_node 5740)
  out=$(as_owner $cli list 2>&1)
  out_root=$($cli list 2>&1)
  echo "$out"; echo "as root: $out_root"
  ! echo "$out" | grep -q "$other" && ! echo "$out_root" | grep -q "$other"
}
# list writes its --trace file too.
case_list_trace() {
  dev_start "$fresh" || return 1
  $cli list --trace "$work/list.trace"; rc=$?
  dev_stop
  [ "$rc" = 0 ] && [ -f "$work/list.trace" ]
}

# A feature read is answered only after the device has taken the report the
# host wrote just before it (hidraw's write returns once the transfer is
# done, so the device can keep them in order): hundreds of CMD_GET_STATUS,
# each with its feature read straight after.
case_feature_read_order() {
  [ -x /bin/vuzuzod-kernel-probe ] || { echo "vuzuzod-kernel-probe is not built"; return 77; }
  if [ "$device_path" = usb ]; then dev_start "$fresh" --trace || return 1; else dev_start "$fresh" || return 1; fi
  /bin/vuzuzod-kernel-probe order "$(dev_node)" 400; order=$?
  dev_stop || order=1
  echo "reports taken just before their feature read: $(grep -c 'came in just before the feature read' "$work/device.log")"
  return $order
}

# The watcher of the dialog programs (udev events on hidraw) sees the
# VUZUZOD plugged, unplugged and plugged again, and the program links to it
# again: lines of vuzuzod-kernel-probe watch, as watch_* below reads them.
watch_start() {
  /bin/vuzuzod-kernel-probe watch 120 >"$work/watch.out" 2>&1 &
  WATCH_PID=$!
  watch_seen "^watching:"
}
# Waits for the watcher's line number $2 or later (default any) to match $1.
watch_seen() {
  for _ in $(seq 1 250); do
    tail -n +"${2:-1}" "$work/watch.out" | grep -q "$1" && return 0
    usleep 20000
  done
  echo "the watcher never reported: $1"; cat "$work/watch.out"; return 1
}
watch_lines() { wc -l <"$work/watch.out"; }
watch_stop() { kill -TERM "$WATCH_PID" 2>/dev/null; wait "$WATCH_PID"; }

case_hot_plug() {
  [ -x /bin/vuzuzod-kernel-probe ] || { echo "vuzuzod-kernel-probe is not built"; return 77; }
  cp "$fresh" "$work/plug.state"
  watch_start || return 1
  ok=0
  dev_start "$work/plug.state" || { watch_stop; return 1; }
  node=$(dev_node)
  watch_seen "^change:.* $node" || ok=1
  mark=$(($(watch_lines) + 1))
  dev_stop || ok=1
  watch_seen "^change: none$" "$mark" || ok=1
  mark=$(($(watch_lines) + 1))
  dev_start "$work/plug.state" || { watch_stop; return 1; }
  node=$(dev_node)
  watch_seen "^change:.* $node" "$mark" || ok=1
  out=$($cli status 2>&1) || ok=1
  dev_stop || ok=1
  watch_stop
  cat "$work/watch.out"; echo "$out"
  echo "$out" | grep -qx "USER DATA MODE" || ok=1
  return $ok
}

# The cable pulled in the middle of writing points and plugged in again:
# the job says so, the watcher sees the device come back, and the same job
# once more then completes. The device ends as the same two runs leave the
# in-process simulated device (its unplug at the same report).
case_replug_mid_job() {
  [ -x /bin/vuzuzod-kernel-probe ] || { echo "vuzuzod-kernel-probe is not built"; return 77; }
  [ "$device_path" = usb ] || { echo "needs the VUZUZOD as a USB device"; return 77; }
  cp "$with_points" "$work/k.state"; cp "$with_points" "$work/s.state"
  watch_start || return 1
  dev_start "$work/k.state" --unplug-at-report 6 --replug-after-ms 500 || { watch_stop; return 1; }
  mark=$(($(watch_lines) + 1))
  $cli write-points "$data/more-points.txt" >"$work/k.first" 2>&1; first=$?
  ok=0
  watch_seen "^change: none$" "$mark" && watch_seen "^change: /dev/hidraw" "$(($(grep -n 'change: none' "$work/watch.out" | tail -n 1 | cut -d: -f1) + 1))" || ok=1
  for _ in $(seq 1 250); do [ -n "$(dev_node)" ] && break; usleep 20000; done
  udevadm settle --timeout=5 >/dev/null 2>&1
  $cli write-points "$data/more-points.txt" >"$work/k.second" 2>&1; second=$?
  dev_stop || ok=1
  watch_stop
  VZ_SIM_UNPLUG_AT_REPORT=6 $cli --simulate "$work/s.state" write-points "$data/more-points.txt" >"$work/s.first" 2>&1; sfirst=$?
  $cli --simulate "$work/s.state" write-points "$data/more-points.txt" >"$work/s.second" 2>&1
  echo "first ($first, simulated $sfirst):"; cat "$work/k.first"
  echo "second ($second):"; cat "$work/k.second"
  [ "$first" != 0 ] && [ "$first" = "$sfirst" ] || ok=1
  [ "$second" = 0 ] || ok=1
  $cli --simulate "$work/k.state" dump "$work/k.dump" >/dev/null 2>&1
  $cli --simulate "$work/s.state" dump "$work/s.dump" >/dev/null 2>&1
  cmp -s "$work/k.dump" "$work/s.dump" || { echo "the device memory differs"; ok=1; }
  return $ok
}

# The OUT endpoint stops taking reports for longer than the kernel's
# time-out of a hidraw write (5 s): that write has failed after far more
# than the transport's tries together, so the job stops there, says that
# the device is not answering and sends nothing more; no report went twice.
case_stalled_out_endpoint() {
  [ "$device_path" = usb ] || { echo "needs the VUZUZOD as a USB device"; return 77; }
  cp "$with_points" "$work/stall.state"
  dev_start "$work/stall.state" --stall-out-at-report 6 --stall-out-ms 6000 || return 1
  $cli --trace "$work/stall.trace" write-points "$data/more-points.txt" >"$work/stall.out" 2>&1; job=$?
  dev_stop
  cat "$work/stall.out"
  sent=$(grep -c ' out ' "$work/stall.trace"); failed=$(grep -c ' out-failed ' "$work/stall.trace")
  echo "exit code $job; reports taken: $sent, writes that failed: $failed"
  [ "$job" != 0 ] && [ "$sent" = 6 ] && [ "$failed" = 1 ] && grep -q "The VUZUZOD is not answering" "$work/stall.out"
}
