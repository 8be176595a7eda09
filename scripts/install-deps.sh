#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and
# unpacks the sources of the libraries that the Windows build compiles
# itself. Quiet, and does nothing when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ binutils make pkg-config dpkg-dev libgtest-dev g++-mingw-w64-x86-64-posix
  qt6-base-dev libhidapi-dev libudev-dev fonts-dejavu-core xvfb xauth imagemagick xdotool
  wine wine64 fonts-wine
  libpugixml-dev nlohmann-json3-dev gpsbabel
  clang libclang-rt-14-dev
  libcli11-dev zip unzip nsis osslsigncode openssl python3
  dosfstools fusefat exfatprogs exfat-fuse time dbus-daemon
  qemu-system-x86 busybox-static kmod cpio xz-utils udev
  gettext python3-polib locales)

# Sources for the Windows build, unpacked under the build tree (never
# committed). cmake/windows.cmake looks for them here.
source_dir=build/deps
source_packages=(pugixml)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
updated=no
apt_update() {
  [ "$updated" = yes ] && return
  $SUDO apt-get update -qq
  updated=yes
}

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# apt-get source needs a deb-src entry; add one beside the machine's own
# entries, with the same mirrors and suites, unless there is one already.
has_deb_src() {
  grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  local entry=/etc/apt/sources.list.d/vuzuzod-toolbox-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$entry" >/dev/null
  elif grep -Eqs '^deb[[:space:]]' /etc/apt/sources.list; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^deb[[:space:]]/deb-src /' \
      | $SUDO tee /etc/apt/sources.list.d/vuzuzod-toolbox-src.list >/dev/null
  else
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
      | $SUDO tee "$entry" >/dev/null
  fi
  updated=no
}

for p in "${source_packages[@]}"; do
  [ -d "$source_dir/$p" ] && continue
  if ! has_deb_src; then
    echo "Adding a deb-src entry for the sources of: ${source_packages[*]}"
    add_deb_src
  fi
  apt_update
  echo "Unpacking the source of $p into $source_dir/$p"
  mkdir -p "$source_dir"
  work=$(mktemp -d "$source_dir/.$p.XXXXXX")
  # As root apt warns that the download is unsandboxed: expected, as it
  # goes into our own folder. Its output is shown only when it fails.
  if ! log=$(cd "$work" && apt-get source -qq "$p" 2>&1); then
    rm -rf "$work"
    printf 'apt-get source %s failed:\n%s\n' "$p" "$log" >&2
    exit 1
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$p-*" | head -n 1)
  [ -n "$unpacked" ] || { rm -rf "$work"; echo "apt-get source $p unpacked nothing" >&2; exit 1; }
  mv "$unpacked" "$source_dir/$p"
  rm -rf "$work"
done
