#!/usr/bin/env bash
# The zip for download holds the three programs, as built (stripped), and
# the readme, its lines ended for Notepad, at its top, and nothing else.
#   zip_test.sh <zip> <program.exe>...
set -euo pipefail
zip=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }
listed=$(unzip -Z1 "$zip" | sort)
wanted=$( (printf 'README.txt\n'; for exe in "$@"; do basename "$exe"; done) | sort)
echo "$(basename "$zip"): $(echo $listed)"
[ "$listed" = "$wanted" ] || { echo "FAIL: it holds \"$(echo $listed)\", not \"$(echo $wanted)\""; status=1; }
unzip -q "$zip" -d "$scratch"
for exe in "$@"; do
  name=$(basename "$exe")
  [ ! -f "$scratch/$name" ] || cmp -s "$exe" "$scratch/$name" || { echo "FAIL: $name differs from the build's"; status=1; }
done
if [ -f "$scratch/README.txt" ]; then
  lines=$(wc -l <"$scratch/README.txt")
  crlf=$(grep -c $'\r$' "$scratch/README.txt" || true)
  [ "$lines" = "$crlf" ] || { echo "FAIL: README.txt has $((lines - crlf)) lines without CR LF"; status=1; }
  for name in "$@"; do
    grep -q "$(basename "$name")" "$scratch/README.txt" || { echo "FAIL: README.txt does not name $(basename "$name")"; status=1; }
  done
  grep -q "needs no driver" "$scratch/README.txt" || { echo "FAIL: README.txt does not say the VUZUZOD needs no driver"; status=1; }
fi
exit $status
