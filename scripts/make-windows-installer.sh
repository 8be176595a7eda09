#!/usr/bin/env bash
# Makes the Windows installer with NSIS (makensis) from the three programs
# and README.txt, signed, its uninstaller too, when scripts/sign-windows.sh
# is given a certificate (VZ_SIGN_PKCS12, or VZ_SIGN_CERT and VZ_SIGN_KEY).
# The build calls it; so do the tests, with a certificate of their own.
#   make-windows-installer.sh OUT.exe VERSION vuzuzod-toolbox.exe vuzuzod-toolbox-sim.exe vuzuzod-cli.exe README.txt
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: make-windows-installer.sh OUT.exe VERSION TOOLBOX.exe SIM.exe CLI.exe README.txt" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
resources="$here/../resources"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
out=$(absolute "$1")
version=$2
# Four numbers for the version records: 3.1 is 3.1.0.0.
full=$version
while [ "$(tr -cd . <<<"$full" | wc -c)" -lt 3 ]; do full="$full.0"; done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The readme's lines ended for Notepad, as in the zip.
sed 's/\r*$/\r/' "$6" >"$scratch/README.txt"

defines=(
  -DVZ_VERSION="$version"
  -DVZ_VERSION_FULL="$full"
  -DVZ_OUTFILE="$out"
  -DVZ_ICON="$(absolute "$resources/icon.ico")"
  -DVZ_TOOLBOX_EXE="$(absolute "$3")"
  -DVZ_SIM_EXE="$(absolute "$4")"
  -DVZ_CLI_EXE="$(absolute "$5")"
  -DVZ_README="$scratch/README.txt"
)
# NSIS's compressor, if not the release's (LZMA): the tests take zlib.
[ -z "${VZ_INSTALLER_COMPRESSOR:-}" ] || defines+=(-DVZ_COMPRESSOR="$VZ_INSTALLER_COMPRESSOR")
if [ -n "${VZ_SIGN_PKCS12:-}" ] || [ -n "${VZ_SIGN_CERT:-}" ]; then
  defines+=(-DVZ_SIGN="\"$here/sign-windows.sh\"")
fi
rm -f "$out"
# Warnings are errors; only they and errors are shown.
if ! log=$(makensis -V2 -WX -NOCD "${defines[@]}" "$resources/windows-installer.nsi" 2>&1) || [ ! -s "$out" ]; then
  printf '%s\n' "$log" >&2
  rm -f "$out"
  echo "make-windows-installer.sh: makensis failed" >&2
  exit 1
fi
[ -z "$log" ] || printf '%s\n' "$log"
