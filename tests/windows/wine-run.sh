#!/usr/bin/env bash
# Runs a Windows program under Wine in the Windows build's own prefix: the
# test command of the Windows build (CMake's cross-compiling emulator).
# The prefix is made on first use; WINEPREFIX chooses another one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/wine-env.sh
source "$here/wine-env.sh"
vz_wine_prefix
exec "$VZ_WINE" "$@"
