#!/usr/bin/env bash
# GNU libintl for the Windows build: only the intl part of Debian's gettext
# source (unpacked by scripts/install-deps.sh), compiled once with mingw-w64
# into a static library and kept under the build tree:
#   build/deps/libintl-mingw/{include/libintl.h,lib/libintl.a}
# cmake/windows-libraries.cmake runs it; it does nothing when the library
# is there and was made from the same source.
#   scripts/build-windows-intl.sh SOURCE OUT
set -euo pipefail
source=$(realpath "$1")
out=$(realpath -m "$2")
stamp="$source/debian/changelog"
if [ -f "$out/lib/libintl.a" ] && [ -f "$out/source" ] && cmp -s "$stamp" "$out/source"; then
  exit 0
fi
work=$(mktemp -d "$out.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
log=$work/log
# The patches Debian applies touch the autotools inputs: nothing is made
# again from them (the configure script shipped fits the intl part).
if ! "$source/gettext-runtime/configure" --host=x86_64-w64-mingw32 --disable-shared --enable-static \
    --disable-java --disable-csharp --disable-libasprintf --disable-openmp --disable-c++ --disable-rpath \
    --disable-dependency-tracking --quiet CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 >"$log" 2>&1 ||
  ! make -C intl -j"$(nproc)" ACLOCAL=: AUTOCONF=: AUTOMAKE=: AUTOHEADER=: libgnuintl.la >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "building libintl for Windows failed" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/include" "$out/lib"
cp intl/.libs/libgnuintl.a "$out/lib/libintl.a"
cp intl/libgnuintl.h "$out/include/libintl.h"
cp "$stamp" "$out/source"
