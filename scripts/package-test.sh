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
# The catalog of each language the build compiled (not the pseudo-language).
for catalog in "$build"/locale/*/LC_MESSAGES/vuzuzod-toolbox.mo; do
  [ -f "$catalog" ] || continue
  language=$(basename "$(dirname "$(dirname "$catalog")")")
  [ "$language" = pseudo ] && continue
  f=usr/share/locale/$language/LC_MESSAGES/vuzuzod-toolbox.mo
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks $f"
done
grep -q "locale/pseudo/" <<<"$contents" && fail "the package holds the pseudo-language"
# The rule gives the device to the seat and to a group, 0660; the package's
# postinst makes the group.
rule=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/udev/rules.d/70-vuzuzod.rules)
for word in 'TAG+="uaccess"' 'MODE="0660"' 'GROUP="vuzuzod"' 'GROUP="plugdev"'; do
  grep -qF "$word" <<<"$rule" || fail "the udev rule lacks $word"
done
control=$(mktemp -d)
dpkg-deb -e "$deb" "$control"
[ -x "$control/postinst" ] || fail "the package has no postinst"
grep -q 'groupadd --system vuzuzod' "$control/postinst" || fail "the postinst does not make the group vuzuzod"
sh -n "$control/postinst" || fail "the postinst is not a valid shell script"
# As root, the postinst runs for real on a copy of /etc in a mount namespace
# of its own (the machine's own /etc is not touched): it makes a system
# group, a second run keeps it, and a user made for the test joins it.
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  etc=$(mktemp -d)
  cp -a /etc/. "$etc/"
  unshare --mount --propagation private sh -euc '
    mount --bind "$1" /etc
    sh "$2" configure
    first=$(getent group vuzuzod)
    [ "$(echo "$first" | cut -d: -f3)" -lt 1000 ]
    sh "$2" configure
    [ "$(getent group vuzuzod)" = "$first" ]
    useradd --no-create-home vzpostinst
    usermod -aG vuzuzod vzpostinst
    id -nG vzpostinst | tr " " "\n" | grep -qx vuzuzod
    userdel vzpostinst' sh "$etc" "$control/postinst" || fail "the postinst did not make a system group vuzuzod that a user joins"
  rm -rf "$etc"
  echo "postinst: makes the system group vuzuzod, keeps it on a second run; a user joins it"
else
  echo "postinst not run: needs root and a mount namespace (unshare --mount)"
fi
rm -rf "$control"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libhidapi-hidraw0 libqt6widgets6 libpugixml1v5 libminizip1 libstdc++6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done

run_installed() {
  local cli=$1 work
  work=$(mktemp -d)
  "$cli" --version | grep -q "^vuzuzod-cli, " || fail "$cli --version"
  out=$(cd "$work" && "$cli" --simulate S status) || fail "$cli --simulate S status"
  [ "$out" = $'KORVANTE is linked\nUSER DATA MODE' ] || fail "$cli --simulate S status printed: $out"
  # It finds its catalogs where it is installed: its help in German is not
  # the English one once the help is translated.
  if [ -f po/cli/de.po ]; then
    [ "$(VUZUZOD_LANGUAGE=de "$cli" --help)" != "$(VUZUZOD_LANGUAGE=en "$cli" --help)" ] \
      || fail "$cli does not find its German catalog"
  fi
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
  # The group is there, a system group, and a user joins it as the README
  # says: a user made for this and removed after.
  group=$(getent group vuzuzod) || fail "installing did not make the group vuzuzod"
  gid=$(cut -d: -f3 <<<"$group")
  [ "$gid" -lt 1000 ] || fail "vuzuzod is not a system group (gid $gid)"
  user=vzpkgtest$$
  useradd --no-create-home "$user"
  trap 'userdel "$user" 2>/dev/null || true; rm -rf "$root"' EXIT
  usermod -aG vuzuzod "$user"
  id -nG "$user" | tr ' ' '\n' | grep -qx vuzuzod || fail "usermod -aG vuzuzod did not put $user in the group"
  # A second install keeps the group as it is, members and all.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$(realpath "$deb")" >/dev/null
  [ "$(getent group vuzuzod | cut -d: -f3)" = "$gid" ] || fail "installing again changed the group"
  id -nG "$user" | tr ' ' '\n' | grep -qx vuzuzod || fail "installing again dropped $user from the group"
  userdel "$user"
  echo "installed: the udev rule, the group vuzuzod (gid $gid) that a user joins"
fi
