# Helpers of the guest's cases: the UHID device, comparing a job on it with
# the same job on the in-process simulated device, reporting a case.
cli=/bin/vuzuzod-cli
work=/tmp/work
mkdir -p "$work"

# Starts the VUZUZOD over UHID on a state file and waits until its hidraw
# node is there and udev has handled it. Options go to the device program.
dev_start() {
  state=$1; shift
  /bin/vuzuzod-uhid-device --state "$state" "$@" 2>"$work/device.log" &
  DEV_PID=$!
  echo "$DEV_PID" >"$work/device.pid"
  for _ in $(seq 1 200); do
    node=$(dev_node)
    if [ -n "$node" ] && [ -e "$node" ]; then
      udevadm settle --timeout=5 >/dev/null 2>&1
      return 0
    fi
    usleep 20000
  done
  echo "the VUZUZOD's hidraw node did not appear"; cat "$work/device.log"
  return 1
}

# The hidraw node of the VUZUZOD (vendor 0483, product 0000), if any.
dev_node() {
  for u in /sys/class/hidraw/hidraw*/device/uevent; do
    [ -e "$u" ] || continue
    if grep -q '^HID_ID=0003:00000483:00000000$' "$u"; then
      n=${u#/sys/class/hidraw/}; echo "/dev/${n%%/*}"; return
    fi
  done
}

# Stops the device: it saves its state and reports protocol violations
# (exit code 1) on its log.
dev_stop() {
  kill -TERM "$DEV_PID" 2>/dev/null
  wait "$DEV_PID"; rc=$?
  DEV_PID=
  if [ "$rc" -ne 0 ]; then echo "the device program ended with $rc:"; cat "$work/device.log"; fi
  return "$rc"
}

# Waits for the device program to end by itself (an unplug).
dev_wait_gone() {
  for _ in $(seq 1 250); do
    kill -0 "$DEV_PID" 2>/dev/null || { wait "$DEV_PID"; rc=$?; DEV_PID=; return "$rc"; }
    usleep 20000
  done
  echo "the device did not go away"; return 1
}

# A trace without its time column.
untimed() { cut -d' ' -f2- "$1"; }

# Runs one job (the arguments after the state file: a vuzuzod-cli command
# line) on the device over the kernel and again on the in-process simulated
# device, both starting from the state file $1. Same exit code, same reports
# in the trace, same memory (dump) and mode afterwards. In the command line,
# %RUN% becomes k for the run over the kernel and s for the simulated one
# (for files the job writes). Arguments hold no spaces.
same_as_simulated() {
  base=$1; shift
  rm -f "$work"/k.* "$work"/s.*
  cp "$base" "$work/k.state"; cp "$base" "$work/s.state"
  dev_start "$work/k.state" || return 1
  # shellcheck disable=SC2046
  $cli --trace "$work/k.trace" $(echo "$@" | sed 's/%RUN%/k/g') >"$work/k.out" 2>&1; kc=$?
  dev_stop || return 1
  # shellcheck disable=SC2046
  $cli --simulate "$work/s.state" --trace "$work/s.trace" $(echo "$@" | sed 's/%RUN%/s/g') >"$work/s.out" 2>&1; sc=$?
  ok=0
  [ "$kc" = "$sc" ] || { echo "exit code $kc over the kernel, $sc simulated"; ok=1; }
  [ "$kc" = 0 ] || { echo "the job failed ($kc):"; cat "$work/k.out"; ok=1; }
  untimed "$work/k.trace" >"$work/k.reports"; untimed "$work/s.trace" >"$work/s.reports"
  if ! cmp -s "$work/k.reports" "$work/s.reports"; then
    echo "the reports differ (kernel, simulated):"; diff "$work/k.reports" "$work/s.reports" | head -8; ok=1
  fi
  [ -s "$work/k.reports" ] || { echo "no reports in the trace"; ok=1; }
  $cli --simulate "$work/k.state" dump "$work/k.dump" >/dev/null 2>&1
  $cli --simulate "$work/s.state" dump "$work/s.dump" >/dev/null 2>&1
  cmp -s "$work/k.dump" "$work/s.dump" || { echo "the device memory differs"; ok=1; }
  cmp -s "$work/k.state" "$work/s.state" || { echo "the device state (mode, page, memory) differs"; ok=1; }
  return "$ok"
}

# Runs one case (a shell function) and prints its result line; its output
# follows, indented, when it failed.
run_case() {
  name=$1; shift
  log="$work/case.log"
  rm -f "$work/device.pid"
  ( set +e; "$@" ) >"$log" 2>&1; rc=$?
  # A case that failed half way may leave its device running.
  if [ -s "$work/device.pid" ]; then
    pid=$(cat "$work/device.pid")
    kill -TERM "$pid" 2>/dev/null && while kill -0 "$pid" 2>/dev/null; do usleep 20000; done
  fi
  if [ "$rc" = 0 ]; then echo "kernel-case: PASS $name"; else
    echo "kernel-case: FAIL $name"; sed 's/^/    /' "$log" | head -40
  fi
}
