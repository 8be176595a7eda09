#!/usr/bin/env bash
# vuzuzod-toolbox.exe run from a folder where someone left DLLs named as
# the system DLLs that it loads, as in a folder of downloads: it starts,
# shows its dialog, ends with EXIT, and has loaded none of them (each
# leaves a file beside itself when loaded, see planted_dll.cpp). Wine takes
# its own WINMM and COMCTL32 for a program that imports them, where Windows
# would take those beside the program; that the programs import neither is
# checked by system_dlls_only_test.sh.
#   planted_dlls_test.sh <vuzuzod-toolbox.exe> <dialog_probe.exe> <planted.dll>
set -euo pipefail
source "$(dirname "$0")/gui-lib.sh"
exe=$1
VZ_DIALOG_PROBE=$2
planted=$3
caption="Korvante PC software Ver 3.1"
folder=$(mktemp -d)

cp "$exe" "$folder/"
for name in HID.DLL COMCTL32.DLL WINMM.DLL; do cp "$planted" "$folder/$name"; done

start_program "$folder/$(basename "$exe")"
window=$(wait_window "$caption")
shown=$(probe "$caption" 1026 1004)
printf '%s\n' "$shown"
expect_control "$shown" 1026 enabled "KORVANTE is unlinked"
expect_control "$shown" 1004 enabled "E&XIT"
click_control "$window" 312 185 204 13 101 23
expect_exit_code 0 30

loaded=$(cd "$folder" && ls -- *.loaded 2>/dev/null || true)
[ -z "$loaded" ] || fail "DLLs taken from the program's folder: $(echo $loaded | sed 's/\.loaded//g')"
rm -rf "$folder"
echo "PASS: started from a folder with planted HID.DLL, COMCTL32.DLL and WINMM.DLL, and loaded none of them"
