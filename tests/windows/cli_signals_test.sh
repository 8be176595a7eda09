#!/usr/bin/env bash
# vuzuzod-cli.exe under Wine stopped by Ctrl-C in the middle of a firmware
# download (Wine turns SIGINT to the process into the console's Ctrl-C
# event): one Ctrl-C only warns and the download ends well; two stop it with
# the "needs the whole download again" words, the JSON object and exit 1;
# with --all the parent passes the stop on to both of its windowless
# children. The simulated device holds report 300 until the Ctrl-C is taken.
#   cli_signals_test.sh <vuzuzod-cli.exe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
running=""
trap '[ -z "$running" ] || kill -KILL "$running" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cd "$scratch"

status=0
fail() { echo "FAIL: $*"; status=1; }

# A firmware file whose bytes all differ from the erased 0xFF.
awk 'BEGIN {
  for (at = 0; at < 32768; at += 32) {
    line = sprintf(":20%04X00", at); sum = 32 + int(at / 256) + at % 256
    for (i = 0; i < 32; i++) { b = ((at + i) * 7) % 251; sum += b; line = line sprintf("%02X", b) }
    print line sprintf("%02X", (256 - sum % 256) % 256)
  }
  print ":00000001FF" }' >fw.hex

# run_stopped DEVICES INTERRUPTS PAUSE ARGS...: starts the program with
# report 300 held, waits until DEVICES devices hold it, sends INTERRUPTS
# SIGINTs (each after the one before was taken) and waits for the end.
run_stopped() {
  local devices=$1 interrupts=$2 pause=$3
  shift 3
  rm -f paused out err
  VZ_SIM_PAUSE_AT_REPORT=$pause VZ_SIM_PAUSE_NOTE="$scratch/paused" \
    "$here/wine-run.sh" "$exe" "$@" </dev/null >out 2>err &
  running=$!
  local i
  for ((i = 0; i < 600; i++)); do
    [ "$(cat paused 2>/dev/null | wc -l)" -ge "$devices" ] && break
    sleep 0.1
  done
  [ "$(cat paused 2>/dev/null | wc -l)" -ge "$devices" ] || fail "$*: the device never reached report 300"
  local n
  for ((n = 0; n < interrupts; n++)); do
    if ((n > 0)); then
      for ((i = 0; i < 200; i++)); do
        grep -q "Press Ctrl-C again" err && break
        sleep 0.05
      done
    fi
    kill -INT "$running"
  done
  code=0
  wait "$running" || code=$?
  running=""
  printf '$ vuzuzod-cli %s (%s Ctrl-C)  -> %s\n' "$*" "$interrupts" "$code"
}
expect_in() {  # expect_in FILE PART WHAT
  grep -qF -- "$2" "$1" || fail "$3 lacks \"$2\": $(cat "$1")"
}

run_stopped 1 1 300:1 --simulate one.state firmware fw.hex --yes --json
[ "$code" = 0 ] || fail "one Ctrl-C: exit $code, not 0: $(cat err)"
expect_in err "Press Ctrl-C again within 5 seconds to stop it; it goes on meanwhile." "one Ctrl-C"
expect_in out '"ok":true' "one Ctrl-C"

run_stopped 1 2 300:2 --simulate two.state firmware fw.hex --yes --json
[ "$code" = 1 ] || fail "two Ctrl-C: exit $code, not 1: $(cat err)"
expect_in err "The VUZUZOD needs the whole download again" "two Ctrl-C"
expect_in out '"exitCode":1' "two Ctrl-C"
if grep -q "^Finished !" err; then fail "two Ctrl-C: a download stopped says Finished: $(cat err)"; fi

run_stopped 2 2 300:1 --simulate a.state --simulate b.state --all firmware fw.hex --yes --json
[ "$code" = 1 ] || fail "--all: exit $code, not 1: $(cat err)"
expect_in err "0 of 2 devices done; failed: port 1-1 sim:a.state, port 1-2 sim:b.state" "--all"
[ "$(grep -c 'Press Ctrl-C again' err)" = 1 ] || fail "--all: not one warning for the group: $(cat err)"
[ "$(grep -o 'needs the whole download again' out | wc -l)" = 2 ] || fail "--all: both children: $(cat out)"

exit $status
