#!/usr/bin/env bash
# vuzuzod-toolbox-sim.exe under Wine, driven as a user whose folder is named
# in Cyrillic and CJK letters, which Windows' code page here cannot spell:
# Read User Data saves the five points through the real save dialog into
# that folder under a name with a Polish letter, typed without extension;
# Write User Data reads the same file back through the real open dialog,
# and the device then holds ten points. The status line names the file
# with its real letters.
#   sim_points_in_other_scripts_test.sh <vuzuzod-toolbox-sim.exe> <dialog_probe.exe>
set -euo pipefail
source "$(dirname "$0")/gui-lib.sh"
exe=$1
VZ_DIALOG_PROBE=$2
caption="Korvante PC software Ver 3.1 (simulated)"
out=$(mktemp -d)
trap 'rm -rf "$out"' RETURN
folder="$out/Тест 測試"
mkdir "$folder"
saved="$folder/aźb.txt"
windows_folder=$(printf 'Z:%s' "$folder" | tr / '\\')

# Names typed into the focused box of a file dialog: xdotool cannot type CJK
# letters into Wine, so the probe puts them there in UTF-16, as typing would.
choose_file() {
  local title=$1 name=$2 dialog
  dialog=$(wait_window "$title" 60)
  sleep 1
  "$VZ_WINE" "$VZ_DIALOG_PROBE" --type "$title" "$name" || fail "could not type into \"$title\""
  xdotool windowfocus "$dialog" 2>/dev/null || true
  xdotool key Return
  wait_gone "$title" 30
}

status_of() {
  probe "$caption" "$1" | awk -F'\t' -v id="$1" '$1 == id {print $3}'
}

start_program "$exe"
window=$(wait_window "$caption")
expect_control "$(probe "$caption" 1015)" 1015 enabled "&Read User Data"

# Read User Data: 96, 18, 66 x 19; then Save As in dialog 116.
click_control "$window" 312 185 111 18 80 19
asked=$(wait_window "Save User Data As" 30)
click_control "$asked" 178 88 30 57 50 14
choose_file "Save As" "$windows_folder\\aźb"

for ((i = 0; i < 50; i++)); do
  [ -s "$saved" ] && break
  sleep 0.2
done
[ -s "$saved" ] || { ls -laR "$out" >&2; fail "no file $saved"; }
[ "$(ls "$folder")" = "aźb.txt" ] || fail "the folder holds $(ls "$folder"), not aźb.txt alone"
records=$(grep -v '^;' "$saved" | tr -d '\r')
[ "$(printf '%s\n' "$records" | wc -l)" = 5 ] || fail "the file holds other than 5 points: $records"
status=$(status_of 1013)
printf '%s\n' "$status"
[ "$status" = "Saved 5 user points to $windows_folder\\aźb.txt" ] ||
  fail "control 1013: expected the file named with its letters, got \"$status\""

# Write User Data: 96, 42, 66 x 19; the saved file, appended after the five.
click_control "$window" 312 185 111 42 80 19
choose_file "Open" "$windows_folder\\aźb.txt"
for ((i = 0; i < 50; i++)); do
  [ "$(status_of 1025)" = "10 of 819 user points" ] && break
  sleep 0.2
done
gauge=$(status_of 1025)
[ "$gauge" = "10 of 819 user points" ] || fail "control 1025: expected \"10 of 819 user points\", got \"$gauge\""

click_control "$window" 312 185 204 13 101 23
expect_exit_code 0 30
rm -rf "$out"
echo "PASS: points saved into and written back from a folder named in Cyrillic and CJK letters"
