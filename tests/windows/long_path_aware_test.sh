#!/usr/bin/env bash
# Each Windows program declares in its manifest that it takes paths past
# 260 characters: without it Windows holds the program to the old limit
# wherever a path reaches the system without the \\?\ form.
#   long_path_aware_test.sh <objcopy> <program.exe>...
set -euo pipefail
objcopy=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for exe in "$@"; do
  "$objcopy" -O binary --only-section=.rsrc "$exe" "$scratch/rsrc"
  if grep -aq '<longPathAware [^>]*>true</longPathAware>' "$scratch/rsrc"; then
    echo "$(basename "$exe"): long path aware"
  else
    echo "FAIL: $(basename "$exe") does not declare itself long path aware"
    status=1
  fi
done
exit $status
