#!/usr/bin/env bash
# The Windows release signed and installed as an owner gets it, under Wine:
#  - a throwaway code signing certificate (openssl); the three programs signed
#    with it as the build signs them (scripts/sign-windows.sh, key and
#    certificate) and the installer made from them as the build makes it
#    (scripts/make-windows-installer.sh, a PKCS#12 file with a password;
#    zlib in place of LZMA, for speed);
#    osslsigncode verifies all four against that certificate;
#  - the installer's /S installs for the user alone: the files in
#    %LOCALAPPDATA%\Programs\vuzuzod-toolbox, the uninstaller signed too,
#    the entry in Apps (HKCU) with publisher, version, size and icon, the
#    Start menu entries leading to the installed programs (the simulated one
#    in "Try without a device", named as such), the version records (the
#    build's own installer's too);
#  - the program starts from its shortcut and shows its dialog; while it
#    runs, installing again and uninstalling fail (exit code 1) and change
#    nothing;
#  - the uninstaller's /S leaves no file, folder, shortcut or registry key
#    (its copy in %TEMP% is Windows' to delete at the next restart).
#   installer_test.sh <build's installer> <install_probe.exe> <dialog_probe.exe>
#                     <vuzuzod-toolbox.exe> <vuzuzod-toolbox-sim.exe> <vuzuzod-cli.exe> <README.txt>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/gui-lib.sh"
build_installer=$1
probe_exe=$2
# shellcheck disable=SC2034 # read by gui-lib.sh's probe
VZ_DIALOG_PROBE=$3
toolbox=$4
sim=$5
cli=$6
readme=$7
scripts="$here/../../scripts"
caption="Korvante PC software Ver 3.1"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vuzuzod-toolbox'
# Shortcuts made under Wine would otherwise reach this machine's own menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

scratch=$(mktemp -d)
started=no
cleanup() {
  [ $started = no ] || "$VZ_WINE" taskkill /IM vuzuzod-toolbox.exe >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wine_out() { "$VZ_WINE" "$@" 2>/dev/null | tr -d '\r'; }

[ -s "$build_installer" ] || fail "the build made no installer ($build_installer)"
# What Properties shows of a program or installer.
expect_version_record() {
  local record line
  record=$(wine_out "$probe_exe" version "$1") || fail "$(basename "$1") has no version record"
  for line in "CompanyName"$'\t'"Korvante" "ProductName"$'\t'"vuzuzod-toolbox" "ProductVersion"$'\t'"3.1" \
      "LegalCopyright"$'\t'"Copyright (C) 2026 Korvante"; do
    grep -qxF "$line" <<<"$record" || fail "$(basename "$1")'s version record lacks \"$line\": $record"
  done
}
# Wine's drive Z: is this machine's /.
build_installer=$(cd "$(dirname "$build_installer")" && pwd)/$(basename "$build_installer")
expect_version_record "Z:${build_installer//\//\\}"

echo "== sign with a throwaway certificate ($SECONDS s)"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vuzuzod-toolbox test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
openssl pkcs12 -export -in "$scratch/cert.pem" -inkey "$scratch/key.pem" -passout pass:throwaway \
  -out "$scratch/signer.p12"
mkdir "$scratch/release"
cp "$toolbox" "$sim" "$cli" "$scratch/release/"
VZ_SIGN_CERT="$scratch/cert.pem" VZ_SIGN_KEY="$scratch/key.pem" \
  bash "$scripts/sign-windows.sh" "$scratch"/release/*.exe
installer="$scratch/vuzuzod-toolbox-3.1-windows-setup.exe"
# Compressed with zlib, not LZMA: four times quicker to make.
VZ_SIGN_PKCS12="$scratch/signer.p12" VZ_SIGN_PASSWORD=throwaway VZ_INSTALLER_COMPRESSOR=zlib \
  bash "$scripts/make-windows-installer.sh" "$installer" 3.1 "$scratch/release/$(basename "$toolbox")" \
  "$scratch/release/$(basename "$sim")" "$scratch/release/$(basename "$cli")" "$readme"
verify() {
  osslsigncode verify -CAfile "$scratch/cert.pem" -in "$1" >"$scratch/verify.log" 2>&1 \
    || { cat "$scratch/verify.log"; fail "the signature of $(basename "$1") does not verify"; }
  grep -q "CN=vuzuzod-toolbox test signer" "$scratch/verify.log" || fail "$(basename "$1") is not signed by the test's signer"
  echo "signature verified: $(basename "$1")"
}
for file in "$scratch"/release/*.exe "$installer"; do verify "$file"; done
# A wrong password signs nothing and says so.
cp "$toolbox" "$scratch/unsigned.exe"
if VZ_SIGN_PKCS12="$scratch/signer.p12" VZ_SIGN_PASSWORD=wrong \
  bash "$scripts/sign-windows.sh" "$scratch/unsigned.exe" >"$scratch/wrong.log" 2>&1; then
  fail "signing with a wrong password succeeded"
fi
cmp -s "$toolbox" "$scratch/unsigned.exe" || fail "a failed signing changed the program"
grep -q "could not sign" "$scratch/wrong.log" || fail "a failed signing did not say so: $(cat "$scratch/wrong.log")"

echo "== install silently, for this user ($SECONDS s)"
"$VZ_WINE" "$installer" /S || fail "the installer's /S ended with $?"
# The user's folders as Windows names them, then as this machine does
# (few Wine starts: each takes a while).
{ read -r local_appdata; read -r appdata; read -r temp_win; } < <(wine_out cmd /c 'echo %LOCALAPPDATA%& echo %APPDATA%& echo %TEMP%')
folder_win="$local_appdata\\Programs\\vuzuzod-toolbox"
menu_win="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\vuzuzod-toolbox"
{ read -r folder; read -r menu; read -r temp; } < <(wine_out winepath -u "$folder_win" "$menu_win" "$temp_win")
[ -d "$folder" ] || fail "nothing installed in $folder_win"
listed=$(cd "$folder" && ls | sort | tr '\n' ' ')
[ "$listed" = "README.txt uninstall.exe vuzuzod-cli.exe vuzuzod-toolbox-sim.exe vuzuzod-toolbox.exe " ] \
  || fail "the install folder holds: $listed"
for exe in "$toolbox" "$sim" "$cli"; do
  cmp -s "$scratch/release/$(basename "$exe")" "$folder/$(basename "$exe")" || fail "$(basename "$exe") installed differs"
done
grep -q "needs no driver" "$folder/README.txt" || fail "README.txt is not the readme"
! grep -q $'[^\r]$\|^$' "$folder/README.txt" || fail "README.txt has lines not ended for Notepad (CR LF)"
verify "$folder/uninstall.exe"

# What Apps shows.
entry=$(wine_out reg query "$key") || fail "no entry in Apps: $key"
value() { awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }' <<<"$entry"; }
expect_value() {
  [ "$(value "$1")" = "$2" ] || fail "Apps entry $1: expected \"$2\", got \"$(value "$1")\""
}
expect_value DisplayName "vuzuzod-toolbox 3.1"
expect_value DisplayVersion "3.1"
expect_value Publisher "Korvante"
expect_value DisplayIcon "\"$folder_win\\vuzuzod-toolbox.exe\",0"
expect_value InstallLocation "$folder_win"
expect_value UninstallString "\"$folder_win\\uninstall.exe\""
expect_value QuietUninstallString "\"$folder_win\\uninstall.exe\" /S"
size_kb=$(( $(value EstimatedSize) ))
actual_kb=$(( $(du -k -s --apparent-size "$folder" | cut -f1) ))
(( size_kb > actual_kb * 9 / 10 && size_kb < actual_kb * 11 / 10 + 4 )) \
  || fail "Apps entry EstimatedSize: $size_kb KB for $actual_kb KB installed"
echo "Apps entry: $(value DisplayName), $(value Publisher), $size_kb KB"

# The Start menu entries, as the shell reads them.
expect_link() {
  local lnk=$1 target=$2 shown
  [ -f "$menu/${lnk//\\//}" ] || fail "no Start menu entry $lnk"
  shown=$(wine_out "$probe_exe" link "$menu_win\\$lnk") || fail "cannot read $lnk"
  printf '%s\n' "$shown"
  grep -qxF "target"$'\t'"$folder_win\\$target" <<<"$shown" || fail "$(basename "$lnk") does not lead to $target"
  grep -qxF "icon"$'\t'"$folder_win\\$target,0" <<<"$shown" || fail "$(basename "$lnk") lacks the program's icon"
}
expect_link "vuzuzod-toolbox.lnk" vuzuzod-toolbox.exe
expect_link "Try without a device\\vuzuzod-toolbox (simulated).lnk" vuzuzod-toolbox-sim.exe
menu_listed=$(cd "$menu" && find . | sort | tr '\n' ' ')
[ "$menu_listed" = ". ./Try without a device ./Try without a device/vuzuzod-toolbox (simulated).lnk ./vuzuzod-toolbox.lnk " ] \
  || fail "the Start menu folder holds: $menu_listed"

# What Properties shows of the installed programs.
for exe in vuzuzod-toolbox.exe vuzuzod-toolbox-sim.exe vuzuzod-cli.exe; do
  expect_version_record "$folder_win\\$exe"
done

echo "== the program from its Start menu entry ($SECONDS s)"
started=yes
"$VZ_WINE" start /unix "$menu/vuzuzod-toolbox.lnk"
wait_window "$caption" >/dev/null
shown=$(probe "$caption" 1026 1004)
expect_control "$shown" 1004 enabled "E&XIT"

echo "== neither replaced nor removed while it runs ($SECONDS s)"
snapshot() { (cd "$folder" && ls -l --time-style=+%s.%N . && md5sum ./*.exe) ; wine_out reg query "$key"; }
before=$(snapshot)
rc=0
"$VZ_WINE" "$installer" /S || rc=$?
[ $rc = 1 ] || fail "installing over the running program ended with $rc, not 1"
# In place (_?=), so that its exit code is the uninstaller's own.
rc=0
"$VZ_WINE" "$folder_win\uninstall.exe" /S "_?=$folder_win" || rc=$?
[ $rc = 1 ] || fail "uninstalling while the program runs ended with $rc, not 1"
[ "$(snapshot)" = "$before" ] || fail "the installer or uninstaller changed things while the program ran"

"$VZ_WINE" taskkill /IM vuzuzod-toolbox.exe >/dev/null 2>&1 || true
wait_gone "$caption"
started=no

echo "== uninstall silently ($SECONDS s)"
# The uninstaller copies itself to the temporary folder, starts the copy and
# ends at once: what it did is waited for.
"$VZ_WINE" "$folder_win\\uninstall.exe" /S || fail "the uninstaller's /S ended with $?"
for ((i = 0; i < 300; i++)); do
  [ -e "$folder" ] || wine_out reg query "$key" >/dev/null 2>&1 || break
  sleep 0.2
done
left=()
[ ! -e "$folder" ] || left+=("$folder_win: $(ls -A "$folder" | tr '\n' ' ')")
[ ! -e "$menu" ] || left+=("the Start menu folder: $(cd "$menu" && find . | tr '\n' ' ')")
if wine_out reg query "$key" >/dev/null 2>&1; then left+=("the Apps entry $key"); fi
# The uninstaller's own copy in the temporary folder is Windows' to delete
# at the next restart (it cannot delete itself while it runs): it asks for
# that as it ends.
unscheduled() {
  local pending copy name
  pending=$(wine_out reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations || true)
  while IFS= read -r copy; do
    name="${copy#"$temp"/}"
    grep -qiF "\\${name//\//\\}\\0" <<<"$pending" || echo "%TEMP%\\$name"
  done < <(find "$temp" -path "$temp/~nsu*" 2>/dev/null)
}
for ((i = 0; i < 50; i++)); do
  copies=$(unscheduled)
  [ -n "$copies" ] || break
  sleep 0.2
done
[ -z "$copies" ] || left+=("${copies//$'\n'/ }, not to be deleted at restart")
echo "in %TEMP%, to be deleted at restart: $(cd "$temp" && echo ~nsu*)"
[ ${#left[@]} -eq 0 ] || fail "left after uninstalling: ${left[*]}"
echo "PASS: signed, installed, started from the Start menu, uninstalled without a trace"
