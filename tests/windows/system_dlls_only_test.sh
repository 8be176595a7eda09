#!/usr/bin/env bash
# The Windows programs are linked statically: they import no DLL beyond
# those every Windows has, and only those that Windows always takes from its
# own folder (its known DLLs), never from the program's. Any other system
# DLL (HID.DLL, COMCTL32.DLL, WINMM.DLL) is loaded at run time from the
# system folder: imported, a copy left beside the program in a downloads
# folder would be loaded before the program's first line runs.
#   system_dlls_only_test.sh <objdump> <program.exe>...
set -euo pipefail
objdump=$1
shift
allowed='^(kernel32|user32|gdi32|comdlg32|msvcrt|setupapi|advapi32|shell32)\.dll$'
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }')
  [ -n "$dlls" ] || { echo "FAIL: $exe: no imports found"; status=1; }
  for dll in $dlls; do
    if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "FAIL: $(basename "$exe") needs $dll"
      status=1
    fi
  done
  echo "$(basename "$exe"): $(echo $dlls)"
done
exit $status
