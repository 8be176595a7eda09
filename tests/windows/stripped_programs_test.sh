#!/usr/bin/env bash
# The Windows programs are shipped without symbols; beside each, NAME.debug
# keeps them (its entry, WinMain or main, among them), and the program names that file in
# its debug link, where debuggers look for it.
#   stripped_programs_test.sh <objdump> <objcopy> <program.exe>...
set -euo pipefail
objdump=$1
objcopy=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for exe in "$@"; do
  name=$(basename "$exe")
  before=$status
  # Read whole: grep -q would end objdump early, and pipefail take that for a failure.
  shipped=$("$objdump" -t "$exe")
  kept=$("$objdump" -t "$exe.debug" 2>/dev/null || true)
  if ! grep -q '^no symbols$' <<<"$shipped"; then
    echo "FAIL: $name has symbols"
    status=1
  fi
  if ! grep -Eq ' (WinMain|main)$' <<<"$kept"; then
    echo "FAIL: $name.debug is missing or has no WinMain or main"
    status=1
  fi
  # The link holds the file name, ended by a zero, then a checksum.
  link=""
  rm -f "$scratch/link"
  "$objcopy" --dump-section .gnu_debuglink="$scratch/link" "$exe" "$scratch/copy" 2>/dev/null || true
  [ ! -f "$scratch/link" ] || IFS= read -r -d '' link <"$scratch/link" || true
  [ "$link" = "$name.debug" ] || { echo "FAIL: $name links to \"$link\", not $name.debug"; status=1; }
  [ "$status" != "$before" ] || echo "$name: stripped, symbols in $name.debug"
done
exit $status
