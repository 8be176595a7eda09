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
    --disable-java --disable-csharp --disable-libasprintf --disable-openmp \
    --disable-dependency-tracking --quiet CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 >"$log" 2>&1 ||
  ! make -C intl -j"$(nproc)" ACLOCAL=: AUTOCONF=: AUTOMAKE=: AUTOHEADER=: libintl.h libintl.la >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "building libintl for Windows failed" >&2
  exit 1
fi
# Put in place whole: a run stopped half-way leaves no library behind.
mkdir -p result/include result/lib
cp intl/.libs/libintl.a result/lib/libintl.a
cp intl/libintl.h result/include/libintl.h
cp "$stamp" result/source
rm -rf "$out"
mv result "$out"
