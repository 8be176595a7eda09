#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev g++-mingw-w64-x86-64-posix
  qt6-base-dev libhidapi-dev libudev-dev fonts-dejavu-core xvfb xauth imagemagick xdotool
  wine wine64 fonts-wine)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
