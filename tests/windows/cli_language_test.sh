#!/usr/bin/env bash
# vuzuzod-cli.exe under Wine speaks the catalog it carries: the chosen
# language's catalog is written once to %LOCALAPPDATA%\vuzuzod-toolbox\locale
# and read from there; where that folder cannot be written the program
# speaks English and still does its job.
#   cli_language_test.sh <vuzuzod-cli.exe> <build folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
# shellcheck source=tests/windows/wine-env.sh
source "$here/wine-env.sh"
vz_wine_prefix
export LC_ALL=C.UTF-8
unset VUZUZOD_LANGUAGE LANGUAGE LANG
scratch=$(mktemp -d)
status=0
fail() { echo "FAIL: $*"; status=1; }
wine_out() { "$VZ_WINE" "$@" 2>/dev/null | tr -d '\r'; }
help_in() { VUZUZOD_LANGUAGE=$1 wine_out "$exe" --help; }

local_appdata=$(wine_out cmd /c 'echo %LOCALAPPDATA%')
locale=$(wine_out winepath -u "$local_appdata\\vuzuzod-toolbox\\locale")
[ -n "$locale" ] || { echo "FAIL: Wine names no %LOCALAPPDATA%"; exit 1; }
trap 'rm -rf "$scratch" "$locale"' EXIT
rm -rf "$locale"

# The pseudo-language: its catalog is put where libintl reads it, the
# same bytes as the build made.
english=$(help_in en)
pseudo=$(help_in pseudo)
written=("$locale"/*/pseudo/LC_MESSAGES/vuzuzod-toolbox.mo)
if [ -f "${written[0]}" ]; then
  cmp -s "${written[0]}" "$build/locale/pseudo/LC_MESSAGES/vuzuzod-toolbox.mo" ||
    fail "the catalog written differs from the build's"
  before=$(stat -c %Y "${written[0]}")
  sleep 1
  help_in pseudo >/dev/null
  [ "$(stat -c %Y "${written[0]}")" = "$before" ] || fail "a second run wrote the catalog again"
else
  fail "no pseudo catalog under $locale"
fi
grep -q '⟪' <<<"$english" && fail "English shows pseudo-language markers"
# Once the help is marked for translation it shows the markers.
if grep -q 'Usage: vuzuzod-cli' "$build/po/pseudo.po" 2>/dev/null; then
  grep -q '⟪' <<<"$pseudo" || fail "VUZUZOD_LANGUAGE=pseudo: the help shows no marker: $pseudo"
fi

# German, from the user's UI language as Wine takes it from the locale.
if [ -f "$build/locale/de/LC_MESSAGES/vuzuzod-toolbox.mo" ] && [ -f "$here/../../po/cli/de.po" ]; then
  german=$(LC_ALL=de_DE.UTF-8 wine_out "$exe" --help)
  [ "$german" != "$english" ] || fail "a German user locale shows the English help"
  [ "$(help_in de)" = "$german" ] || fail "VUZUZOD_LANGUAGE=de and a German user locale differ"
fi

# A catalog folder that cannot be made: English, and the job is done.
rm -rf "$locale"
mkdir -p "$(dirname "$locale")"
echo "not a folder" >"$locale"
out=$(help_in pseudo) || fail "--help with an unwritable catalog folder ended with $?"
[ "$out" = "$english" ] || fail "with no catalog folder the help is not the English one"
cd "$scratch"
VUZUZOD_LANGUAGE=pseudo wine_out "$exe" --simulate dev.state status >status.txt || fail "status ended with $?"
grep -q "USER DATA MODE\|⟪" status.txt || fail "status printed: $(cat status.txt)"

[ "$status" = 0 ] && echo "vuzuzod-cli.exe speaks its catalogs"
exit "$status"
