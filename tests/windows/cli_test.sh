#!/usr/bin/env bash
# vuzuzod-cli.exe under Wine, run as a script runs it: its version; status
# of a simulated VUZUZOD; points written from a file and read back into
# another, both named with letters beyond ASCII (the program takes its
# arguments from Windows in UTF-16 and must find those files, and write
# their names back in UTF-8); the same with --all, one process each for
# two simulated devices, and --all read-points with a file per device; and the exit codes a script relies on: 2 for
# a wrong command line, 1 for a refused job, 3 when there is no device; KMZ written, read and a bomb refused;
# and what doctor tells on Windows.
#   cli_test.sh <vuzuzod-cli.exe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# Wine turns the arguments into UTF-16 by the locale's character set.
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/files"
cd "$scratch/files"

status=0
fail() { echo "FAIL: $*"; status=1; }

# cli ARGS...: runs the program; its exit code in $code, its output in
# $out and $err.
cli() {
  code=0
  "$here/wine-run.sh" "$exe" "$@" <"${stdin:-/dev/null}" >"$scratch/out" 2>"$scratch/err" || code=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
  printf '$ vuzuzod-cli %s  -> %s\n' "$*" "$code"
}
expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, not $1; stdout: $out; stderr: $err"
}
expect_in() {  # expect_in TEXT PART WHAT
  grep -qF -- "$2" <<<"$1" || fail "$3 lacks \"$2\": $1"
}
points() { tr -d '\r' <"$1" | grep -E '^[0-9A-Fa-f]{20}$' || true; }

cli --version
expect_code 0
expect_in "$out" "3.1" "--version"

cli --simulate dev.state status
expect_code 0
expect_in "$out$err" "KORVANTE is linked" "status"

# The point round trip.
sent="Pünkte-ü.txt"
back="zurück-é.txt"
printf ';====\r\n; three points\r\n0102030405060708090A\r\n0A0B0C0D0E0F10111213\r\n480409C048DF64660A3C\r\n' >"$sent"
cli --simulate dev.state write-points "$sent"
expect_code 0
cli --simulate dev.state read-points "$back"
expect_code 0
if [ ! -f "$back" ]; then
  fail "read-points made no $back: $(ls)"
elif [ "$(points "$back")" != "$(points "$sent")" ]; then
  fail "the points read back differ: $(points "$back")"
fi
# Its message names the file in UTF-8.
expect_in "$err" "$back" "read-points' message"
# The JSON last line too, on stdout.
cli --simulate dev.state --json read-points "again-ä.txt"
expect_code 0
expect_in "$out" "again-ä.txt" "the JSON line"
[ "$(points "again-ä.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "again-ä.txt lacks the points"

# - for stdin and stdout, in binary: the points come back as sent.
stdin="$sent" cli --simulate piped.state write-points -
expect_code 0
cli --simulate piped.state read-points -
expect_code 0
tr -d '\r' <"$sent" | grep -E '^[0-9A-F]{20}$' >"$scratch/sent-lf"
[ "$(grep -E '^[0-9A-F]{20}' "$scratch/out" || true)" = "$(cat "$scratch/sent-lf")" ] ||
  fail "the points on stdout differ: $out"

# Two devices, one child process each, the second's state named beyond
# ASCII: each holds the points under the name given, none under another.
cli --simulate one.state --simulate "gerät-ü.state" --all write-points "$sent"
expect_code 0
expect_in "$err" "Done on all 2 devices" "--all"
for state in one.state "gerät-ü.state"; do
  cli --simulate "$state" read-points "from-$state.txt"
  expect_code 0
  [ "$(points "from-$state.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "$state lacks the points"
done
strays=$(ls | grep -Evx 'Pünkte-ü.txt|zurück-é.txt|again-ä.txt|(dev|one|piped|gerät-ü)\.state(\.lock)?|from-.*\.txt' || true)
[ -z "$strays" ] || fail "files under other names: $strays"

# A file per device from --output, one device after the other, and the
# table at the end.
cli --simulate one.state --simulate "gerät-ü.state" --all --jobs 1 --retry 1 --output 'bench-{index}.txt' read-points
expect_code 0
expect_in "$err" "Done on all 2 devices" "--all --output"
expect_in "$err" "seconds  tries  outcome" "--all table"
for n in 1 2; do
  [ "$(points "bench-$n.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "bench-$n.txt lacks the points"
  rm -f "bench-$n.txt"
done

# Wrong command lines: 2, and nothing run.
for wrong in "bogus" "read-points" "--simulate" "write-points a.txt b.txt"; do
  # shellcheck disable=SC2086
  cli $wrong
  expect_code 2
done

# Refused jobs: 1, with the reason, the device's points untouched.
cli --simulate dev.state write-points "fehlt-ö.txt"
expect_code 1
expect_in "$err" "fehlt-ö.txt" "the message of a missing file"
# Text with no point in it, as a file cut short before its points is.
printf ';====\r\n; a header and nothing more\r\n' >"damaged.txt"
cli --simulate dev.state write-points "damaged.txt"
expect_code 1
expect_in "$err" "holds no user points" "the message of a file without points"
cli --simulate dev.state read-points "count.txt"
expect_code 0
[ "$(points count.txt | wc -l)" = 3 ] || fail "the refused jobs changed the points: $(points count.txt)"

# KMZ, gpsbabel's KML zipped by zip: written from a file and from stdin,
# read back into an archive that unzip lists as doc.kml alone and whose
# points are the three of the KML; a zip bomb refused at once by its ratio.
data="$here/../formats/data"
cp "$data/cams.kmz" "Kameras-ä.kmz"
cli --simulate kmz.state write-points "Kameras-ä.kmz"
expect_code 0
stdin="$data/cams.kmz" cli --simulate kmz.state write-points -
expect_code 0
cli --simulate kmz.state read-points "zurück-ü.kmz"
expect_code 0
if [ ! -f "zurück-ü.kmz" ]; then
  fail "read-points made no zurück-ü.kmz: $(ls)"
else
  [ "$(unzip -Z1 "zurück-ü.kmz")" = "doc.kml" ] || fail "the KMZ holds more or other than doc.kml: $(unzip -Z1 "zurück-ü.kmz")"
  kml=$(unzip -p "zurück-ü.kmz" doc.kml)
  for place in 11.5755,48.1374 -3.70379,40.41678 121.20929,-33.86882; do
    [ "$(grep -cF "<coordinates>$place</coordinates>" <<<"$kml")" = 2 ] || fail "the KMZ lacks $place twice: $kml"
  done
fi
cli --simulate kmz.state write-points "$data/bomb.kmz"
expect_code 1
expect_in "$err" "doc.kml in the KMZ archive inflates to more than 200 times its compressed size" "the bomb's refusal"

# No --simulate and no device under Wine: 3.
cli status
expect_code 3
expect_in "$err" "No VUZUZOD found" "status without a device"
expect_in "$err" "vuzuzod-cli doctor tells why" "status without a device"

# doctor: SetupAPI's list of USB devices has no VUZUZOD under Wine (3); a
# simulated one staged as one Windows will not let open is named (1), and
# the advice there is Windows', not the udev rule's; a ready one is 0.
cli doctor
expect_code 3
expect_in "$out" "No VUZUZOD is on USB." "doctor without a device"
VUZUZOD_SIM_STAGE=no-permission cli --simulate dev.state doctor
expect_code 1
expect_in "$out" "another program may hold it" "doctor on a device that does not open"
grep -q udev <<<"$out" && fail "doctor gives Linux's advice on Windows: $out"
cli --simulate dev.state doctor
expect_code 0
expect_in "$out" "is ready" "doctor on a ready device"

exit $status
