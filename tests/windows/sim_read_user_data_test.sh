#!/usr/bin/env bash
# vuzuzod-toolbox-sim.exe under Wine, driven as a user: the simulated
# VUZUZOD is linked in user data mode, the window and its link say that it
# is simulated, its point gauge shows its five points and the focus is on the
# first job button; Read User Data reads its five points, dialog 116 offers them all
# with the focus on its field, the save dialog takes a new file name and the
# file holds the five points; EXIT ends the program with exit code 0.
#   sim_read_user_data_test.sh <vuzuzod-toolbox-sim.exe> <dialog_probe.exe>
set -euo pipefail
source "$(dirname "$0")/gui-lib.sh"
exe=$1
VZ_DIALOG_PROBE=$2
caption="Korvante PC software Ver 3.1 (simulated)"
out=$(mktemp -d)
trap 'rm -rf "$out"' RETURN
saved="$out/points.txt"

start_program "$exe"
window=$(wait_window "$caption")
shown=$(probe "$caption" 1026 1019 1015 1025 1029)
printf '%s\n' "$shown"
expect_control "$shown" 1029 enabled "Simulated VUZUZOD: no real VUZUZOD is being touched."
expect_control "$shown" 1026 enabled "KORVANTE is linked (simulated)"
expect_control "$shown" 1019 enabled "USER DATA MODE"
expect_control "$shown" 1015 enabled "&Read User Data"
# The point gauge shows the device's count from the start, before any job.
expect_control "$shown" 1025 enabled "5 of 819 user points"
expect_focus "$shown" 1005

# Read User Data: 96, 18, 66 x 19.
click_control "$window" 312 185 111 18 80 19
asked=$(wait_window "Save User Data As" 30)
shown=$(probe "Save User Data As" 1021 1020)
printf '%s\n' "$shown"
expect_control "$shown" 1021 enabled "Total User Points : 5"
expect_control "$shown" 1020 enabled "ALL"
expect_focus "$shown" 1020
# Save As: 30, 57, 50 x 14 in the 178 x 88 dialog.
click_control "$asked" 178 88 30 57 50 14

file_dialog=$(wait_window "Save As" 60)
sleep 1
xdotool windowfocus "$file_dialog" 2>/dev/null || true
# Without its extension: the dialog adds the default one.
xdotool type --delay 15 "$(printf 'Z:%s/points' "$out" | tr / '\\')"
xdotool key Return
wait_gone "Save As" 30

for ((i = 0; i < 50; i++)); do
  [ -s "$saved" ] && break
  sleep 0.2
done
[ -s "$saved" ] || fail "no file $saved"
cat "$saved"
records=$(grep -v '^;' "$saved" | tr -d '\r')
expected="48350E9FC3E03E770130
482BC488460110830232
48381FCA468998210150
4832C2014674D3910346
480E171AC6505693023C"
[ "$records" = "$expected" ] || fail "the file's points differ from the device's"
grep -q '^; Points : 5 *$' "$saved" || fail "the file's header does not count 5 points"

shown=$(probe "$caption" 1013 1025)
printf '%s\n' "$shown"
# The status line names the file saved, as Windows spells its path.
status=$(printf '%s\n' "$shown" | awk -F'\t' '$1 == 1013 {print $3}')
case "$status" in
  "Saved 5 user points to "*points.txt) ;;
  *) fail "control 1013: expected \"Saved 5 user points to ...points.txt\", got \"$status\"" ;;
esac
expect_control "$shown" 1025 enabled "5 of 819 user points"

click_control "$window" 312 185 204 13 101 23
expect_exit_code 0 30
rm -rf "$out"
echo "PASS: five user points read and saved through the Win32 dialogs, EXIT ends with 0"
