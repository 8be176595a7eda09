# Helpers of the guest's cases: the UHID device, comparing a job on it with
# the same job on the in-process simulated device, reporting a case.
cli=/bin/vuzuzod-cli
work=/tmp/work
mkdir -p "$work"

# The VUZUZOD is served as a real USB device (gadgetfs) where that program
# is in the guest, else through UHID; DEV_PROGRAM=uhid picks UHID for one
# device.
if [ -x /bin/vuzuzod-usb-device ]; then device_path=usb; else device_path=uhid; fi

# Starts the VUZUZOD on a state file and waits until its hidraw node is
# there and udev has handled it. Options go to the device program;
# DEV_PRODUCT (4 hex digits) names another product id to wait for.
dev_start() {
  state=$1; shift
  program=/bin/vuzuzod-${DEV_PROGRAM:-$device_path}-device
  $program --state "$state" "$@" 2>>"$work/device.log" &
  DEV_PID=$!
  echo "$DEV_PID" >>"$work/device.pid"
  for _ in $(seq 1 250); do
    node=$(dev_node "${DEV_PRODUCT:-0000}")
    if [ -n "$node" ] && [ -e "$node" ]; then
      udevadm settle --timeout=5 >/dev/null 2>&1
      return 0
    fi
    usleep 20000
  done
  echo "the VUZUZOD's hidraw node did not appear"; cat "$work/device.log"
  return 1
}

# The hidraw node of the device of vendor 0483 and product $1 (default 0000).
dev_node() {
  for u in /sys/class/hidraw/hidraw*/device/uevent; do
    [ -e "$u" ] || continue
    if grep -q "^HID_ID=0003:00000483:0000${1:-0000}\$" "$u"; then
      n=${u#/sys/class/hidraw/}; echo "/dev/${n%%/*}"; return
    fi
  done
}

# Stops the device: it saves its state and reports protocol violations
# (exit code 1) on its log.
# (Its exit code has a name of its own: cases keep their $rc across it.)
dev_stop() {
  kill -TERM "$DEV_PID" 2>/dev/null
  wait "$DEV_PID"; dev_code=$?
  DEV_PID=
  if [ "$dev_code" -ne 0 ]; then
    echo "the device program ended with $dev_code:"; grep -v -e 'control ' -e 'came in just before' "$work/device.log" | head -n 4
    [ "$(wc -l <"$work/device.log")" -le 4 ] || echo "(and more: $(wc -l <"$work/device.log") lines)"
  fi
  return "$dev_code"
}

# Waits for the device program to end by itself (an unplug).
dev_wait_gone() {
  for _ in $(seq 1 250); do
    kill -0 "$DEV_PID" 2>/dev/null || { wait "$DEV_PID"; dev_code=$?; DEV_PID=; return "$dev_code"; }
    usleep 20000
  done
  echo "the device did not go away"; return 1
}

# A trace without its time column.
untimed() { cut -d' ' -f2- "$1"; }

# Runs one job (the arguments after the state file: a vuzuzod-cli command
# line) on the device over the kernel and again on the in-process simulated
# device, both starting from the state file $1. Same exit code, same words
# (the device's path aside), same reports in the trace, same memory (dump)
# and mode afterwards. In the command line, %RUN% becomes k for the run over
# the kernel and s for the simulated one (for files the job writes).
# Arguments hold no spaces.
#
# A fault on both: DEV_FAULT holds the device program's options for it,
# SIM_FAULT the environment of the simulated run (VZ_SIM_...=...). With
# EXPECT_FAIL=1 the job must fail (on both alike); with UNPLUG=1 the device
# goes away during it.
same_as_simulated() {
  base=$1; shift
  rm -f "$work"/k.* "$work"/s.*
  cp "$base" "$work/k.state"; cp "$base" "$work/s.state"
  # shellcheck disable=SC2086
  dev_start "$work/k.state" ${DEV_FAULT:-} || return 1
  node=$(dev_node)
  # shellcheck disable=SC2046
  $cli --trace "$work/k.trace" $(echo "$@" | sed 's/%RUN%/k/g') >"$work/k.out" 2>&1; kc=$?
  if [ -n "${UNPLUG:-}" ]; then dev_wait_gone || return 1; else dev_stop || return 1; fi
  # shellcheck disable=SC2046
  env ${SIM_FAULT:-} $cli --simulate "$work/s.state" --trace "$work/s.trace" $(echo "$@" | sed 's/%RUN%/s/g') \
    >"$work/s.out" 2>&1; sc=$?
  ok=0
  [ "$kc" = "$sc" ] || { echo "exit code $kc over the kernel, $sc simulated"; ok=1; }
  if [ -n "${EXPECT_FAIL:-}" ]; then
    [ "$kc" != 0 ] || { echo "the job did not fail:"; cat "$work/k.out"; ok=1; }
  else
    [ "$kc" = 0 ] || { echo "the job failed ($kc):"; cat "$work/k.out"; ok=1; }
  fi
  # The time left that a progress line may carry depends on the pace, not on the device.
  local paced='s/ (about [0-9]* [a-z]* left)//'
  sed "s#$node#DEVICE#g; s#$work/k\.#FILE.#g; $paced" "$work/k.out" >"$work/k.words"
  sed "s#sim:$work/s.state#DEVICE#g; s#$work/s\.#FILE.#g; $paced" "$work/s.out" >"$work/s.words"
  if ! cmp -s "$work/k.words" "$work/s.words"; then
    echo "the words differ (kernel, simulated):"; diff "$work/k.words" "$work/s.words" | head -10; ok=1
  fi
  untimed "$work/k.trace" >"$work/k.reports"; untimed "$work/s.trace" >"$work/s.reports"
  if [ -n "${UNPLUG:-}" ]; then
    # After an unplug the jobs try the failed report again; over hidraw one
    # try fewer is traced than in-process (3 and 4). Which report failed
    # counts here, not how often it was tried.
    uniq "$work/k.reports" >"$work/k.once"; mv "$work/k.once" "$work/k.reports"
    uniq "$work/s.reports" >"$work/s.once"; mv "$work/s.once" "$work/s.reports"
  fi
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

# Runs a command as the user "owner" (uid 1000), who is not root, and
# prints its exit code last ("exit code N"), as su gives no death by signal.
as_owner() { su -s /bin/sh owner -c "$* 2>&1; echo \"exit code \$?\""; }

# Runs one case (a shell function) and prints its result line; its output
# follows, indented, when it failed.
run_case() {
  name=$1; shift
  log="$work/case.log"
  rm -f "$work/device.pid" "$work/device.log"
  read -r t0 _ </proc/uptime
  ( set +e; "$@" ) >"$log" 2>&1; rc=$?
  read -r t1 _ </proc/uptime
  took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f s", b - a }')
  # A case that failed half way may leave its devices running.
  for pid in $(cat "$work/device.pid" 2>/dev/null); do
    kill -TERM "$pid" 2>/dev/null && while kill -0 "$pid" 2>/dev/null; do usleep 20000; done
  done
  if [ "$rc" = 77 ]; then echo "kernel-case: SKIP $name ($(tail -n 1 "$log"))"
  elif [ "$rc" = 0 ]; then echo "kernel-case: PASS $name ($took)"; else
    echo "kernel-case: FAIL $name ($took)"; sed 's/^/    /' "$log" | head -40
  fi
}
