#!/usr/bin/env bash
# vuzuzod-cli.exe under Wine with paths past Windows' old limit of 260
# units: a folder nested to more than 300 characters, named by its full
# path with backslashes and relative with forward slashes; the simulated
# device's state and lock files, the --trace file, points written from and
# read into it, convert from and to it, and the copy of stdin kept in a
# temporary folder as long. Then names as long as a name may be (250
# characters, where the file system takes 255): saved whole, as state file
# too. A file that is there is refused and kept as it was, and a save that
# fails leaves nothing behind, not even its temporary file.
#   long_paths_test.sh <vuzuzod-cli.exe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

status=0
fail() { echo "FAIL: $*"; status=1; }

cli() {
  code=0
  "$here/wine-run.sh" "$exe" "$@" <"${stdin:-/dev/null}" >"$scratch/out" 2>"$scratch/err" || code=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
  printf '$ vuzuzod-cli %s  -> %s\n' "$(cut -c1-200 <<<"$*")" "$code"
}
expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, not $1; stdout: $out; stderr: $err"
}
expect_in() {  # expect_in TEXT PART WHAT
  grep -qF -- "$2" <<<"$1" || fail "$3 lacks \"$2\": $1"
}
points() { tr -d '\r' <"$1" | grep -E '^[0-9A-Fa-f]{20}$' || true; }
# The names in a folder, one a line, sorted.
names() { (cd "$1" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort); }
# A folder's full Windows path: Wine shows the root as drive Z:.
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }

# Six folders of 49 characters below the scratch folder: over 300 in all.
long="$scratch"
for i in 1 2 3 4 5 6; do long="$long/folder-$i-$(printf 'x%.0s' $(seq 1 40))"; done
mkdir -p "$long"
relative=${long#"$scratch"/}
wlong=$(windows_path "$long")
[ ${#wlong} -gt 300 ] || fail "the long folder is only ${#wlong} characters"
echo "long folder: ${#wlong} characters"

sent="$long/sent.txt"
printf ';====\r\n; three points\r\n0102030405060708090A\r\n0A0B0C0D0E0F10111213\r\n480409C048DF64660A3C\r\n' >"$sent"
state="$wlong\\dev.state"

# Points from a long path, with the state, its lock and the trace there too.
cli --simulate "$state" --trace "$wlong\\trace.txt" write-points "$wlong\\sent.txt"
expect_code 0
[ -s "$long/dev.state" ] || fail "no state file in the long folder"
grep -q feature "$long/trace.txt" 2>/dev/null || fail "the trace in the long folder lacks the reports: $(head -c 300 "$long/trace.txt" 2>&1)"

# One child process each for two devices, both kept in the long folder.
cli --simulate "$state" --simulate "$wlong\\two.state" --all status
expect_code 0
expect_in "$err" "Done on all 2 devices" "--all"

# Read into a long path, full with backslashes and relative with slashes.
cli --simulate "$state" read-points "$wlong\\back.txt"
expect_code 0
[ "$(points "$long/back.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "back.txt lacks the points"
expect_in "$err" "$wlong\\back.txt" "read-points' message"
cli --simulate "$state" read-points "$relative/back.gpx"
expect_code 0
grep -q '<gpx' "$long/back.gpx" 2>/dev/null || fail "no GPX file saved by the relative path"

# convert from and to long paths, there and back.
cli convert "$relative/back.gpx" "$wlong\\there.kml"
expect_code 0
cli convert "$wlong\\there.kml" "$relative/again.txt"
expect_code 0
[ "$(points "$long/again.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "the points did not survive convert"

# stdin's copy in a temporary folder past 260 characters: Windows itself
# gives no such folder, so it is set in the environment by a Windows
# program (Wine takes its own TMP from its registry, not from here).
mkdir "$long/temp"
wexe=$(windows_path "$exe")
code=0
"$here/wine-run.sh" cmd /c "set TMP=$wlong\\temp&& set TEMP=$wlong\\temp&& $wexe --simulate $state write-points -" \
  <"$sent" >"$scratch/out" 2>"$scratch/err" || code=$?
out=$(cat "$scratch/out"); err=$(cat "$scratch/err")
echo "\$ TMP=<long> vuzuzod-cli write-points -  -> $code"
expect_code 0
expect_in "$out$err" "Wrote 3 user points" "write-points from stdin"
[ -z "$(names "$long/temp")" ] || fail "the temporary folder was left: $(names "$long/temp")"

# Names of 250 characters: the state file (its lock adds 5), a point file
# and a converted map file, beside which the tool writes first.
mkdir "$scratch/names"
name=$(printf 'n%.0s' $(seq 1 244))
cli --simulate "names/$name.state" write-points "$sent"
expect_code 0
cli --simulate "names/$name.state" read-points "names/$name.txt"
expect_code 0
[ "$(points "$scratch/names/$name.txt" 2>/dev/null)" = "$(points "$sent")" ] || fail "the 250-character name lacks the points"
cli convert "names/$name.txt" "$(windows_path "$scratch/names")\\$name.gpx"
expect_code 0
[ "$(names "$scratch/names")" = "$(printf '%s\n' "$name.gpx" "$name.state" "$name.state.lock" "$name.txt" | sort)" ] ||
  fail "other names beside the 250-character ones: $(names "$scratch/names")"

# A file that is there is refused and left as it was, whatever the path.
cp "$long/back.txt" "$scratch/kept"
cli --simulate "$state" read-points "$wlong\\back.txt"
expect_code 1
expect_in "$err" "exists already" "the refusal of a file that is there"
cmp -s "$long/back.txt" "$scratch/kept" || fail "the file that was there changed"
cli convert "$wlong\\there.kml" "$relative/back.txt"
expect_code 1
cmp -s "$long/back.txt" "$scratch/kept" || fail "convert changed the file that was there"

# Saves that fail leave nothing: a name Windows refuses (the file is first
# written beside it, then cannot take that name), a folder that is not there.
cli --simulate "$state" read-points "$wlong\\bad<name>.txt"
expect_code 1
cli --simulate "$state" read-points "$wlong\\missing\\x.txt"
expect_code 1
expect_in "$err" "missing" "the message of a missing folder"
expected=$(printf '%s\n' again.txt back.gpx back.txt dev.state dev.state.lock sent.txt temp there.kml trace.txt \
  two.state two.state.lock | sort)
[ "$(names "$long")" = "$expected" ] || fail "the long folder holds other files: $(names "$long" | tr '\n' ' ')"

exit $status
