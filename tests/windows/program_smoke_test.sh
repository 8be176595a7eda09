#!/usr/bin/env bash
# vuzuzod-toolbox.exe under Wine: the main dialog opens with its caption,
# finds no VUZUZOD (Wine's own HID devices have other ids), shows the
# unlinked state with the five job buttons disabled and the focus on no
# control, ignores Esc, and EXIT ends the program with exit code 0.
#   program_smoke_test.sh <vuzuzod-toolbox.exe> <dialog_probe.exe>
set -euo pipefail
source "$(dirname "$0")/gui-lib.sh"
exe=$1
VZ_DIALOG_PROBE=$2
caption="Korvante PC software Ver 3.1"

start_program "$exe"
window=$(wait_window "$caption")
shown=$(probe "$caption" 1026 1005 1007 1015 1016 1023 1004 1013)
printf '%s\n' "$shown"
expect_control "$shown" 1026 enabled "KORVANTE is unlinked"
for id in 1005 1007 1015 1016 1023; do
  text=$(printf '%s\n' "$shown" | awk -F'\t' -v id=$id '$1 == id { print $3 }')
  expect_control "$shown" $id disabled "$text"
done
expect_control "$shown" 1004 enabled "E&XIT"
expect_control "$shown" 1013 enabled ""
# Not on EXIT, where Space would end the program.
expect_focus "$shown" 0

# Esc and Enter do not end the main dialog.
xdotool windowfocus "$window" 2>/dev/null || true
xdotool key Escape Return
sleep 1
xdotool search --onlyvisible --name "^${caption}\$" >/dev/null || fail "Esc or Enter closed the dialog"

# EXIT: 204, 13, 101 x 23 in the 312 x 185 dialog.
click_control "$window" 312 185 204 13 101 23
expect_exit_code 0 30
echo "PASS: dialog unlinked, buttons disabled, EXIT ends with 0"
