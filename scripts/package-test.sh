#!/usr/bin/env bash
# Builds the Debian package from a Linux build, unpacks it into a scratch
# root and runs the installed vuzuzod-cli from there; checks that the
# package holds what it should and names the libraries it needs. As root
# on a machine where apt may install (CI), also installs it for real with
# apt-get, which must bring those libraries.
#   scripts/package-test.sh [build folder]   (default: build/normal)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}

echo "== Debian package"
rm -f "$build"/vuzuzod-toolbox_*.deb
(cd "$build" && cpack >/dev/null)
deb=$(ls "$build"/vuzuzod-toolbox_*.deb)
echo "$deb"

fail() { echo "FAIL: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/vuzuzod-cli usr/bin/vuzuzod-toolbox usr/bin/vuzuzod-toolbox-sim usr/lib/udev/rules.d/70-vuzuzod.rules \
  usr/share/applications/vuzuzod-toolbox.desktop usr/share/icons/hicolor/256x256/apps/vuzuzod-toolbox.png \
  usr/share/man/man1/vuzuzod-cli.1; do
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libhidapi-hidraw0 libqt6widgets6 libpugixml1v5 libstdc++6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done

run_installed() {
  local cli=$1 work
  work=$(mktemp -d)
  "$cli" --version | grep -q "^vuzuzod-cli, " || fail "$cli --version"
  out=$(cd "$work" && "$cli" --simulate S status) || fail "$cli --simulate S status"
  [ "$out" = $'KORVANTE is linked\nUSER DATA MODE' ] || fail "$cli --simulate S status printed: $out"
  rm -rf "$work"
  echo "$cli: --version and --simulate S status work"
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
run_installed "$root/usr/bin/vuzuzod-cli"

# A real install where this is a throwaway machine of ours: CI runs as root.
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")" >/dev/null
  run_installed /usr/bin/vuzuzod-cli
  [ -f /usr/lib/udev/rules.d/70-vuzuzod.rules ] || fail "the udev rule was not installed"
fi
