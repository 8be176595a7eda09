#!/usr/bin/env bash
# vuzuzod-cli.exe under Wine and its console: a progress line written to a
# file or a pipe has no escape character; stdin from NUL (or any other
# character device that is no console) is not a terminal, so a question
# is refused as for a pipe and nothing is done; at a console (a pseudo
# terminal, where Wine makes one) the question is asked and "n" declines.
#   cli_console_test.sh <vuzuzod-cli.exe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=tests/windows/wine-env.sh
source "$here/wine-env.sh"
vz_wine_prefix
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

status=0
fail() { echo "FAIL: $*"; status=1; }
has_escape() { grep -q $'\033' "$1"; }
points() { "$VZ_WINE" "$exe" --simulate dev.state read-points - 2>/dev/null </dev/null | tr -d '\r' | grep -cE '^[0-9A-F]{20}$' || true; }

printf '0102030405060708090A\r\n0A0B0C0D0E0F10111213\r\n' >two.txt
# Progress on stderr into a file, then into a pipe.
"$VZ_WINE" "$exe" --simulate dev.state write-points two.txt </dev/null 2>to-file.txt || fail "write-points ended with $?"
grep -q "Reading User Data" to-file.txt || fail "no progress in the file: $(cat to-file.txt)"
has_escape to-file.txt && fail "escape characters in the file: $(cat -v to-file.txt)"
"$VZ_WINE" "$exe" --simulate dev.state read-points copy.txt </dev/null 2>&1 >/dev/null | cat >to-pipe.txt ||
  fail "read-points ended with $?"
grep -q "Reading User Data" to-pipe.txt || fail "no progress in the pipe: $(cat to-pipe.txt)"
has_escape to-pipe.txt && fail "escape characters in the pipe: $(cat -v to-pipe.txt)"
[ "$(points)" = 2 ] || fail "the device does not hold the two points written"

# The question of erase-points with stdin from NUL, as cmd.exe gives it,
# and from /dev/null, which Wine gives as a character device too.
printf '@"%s" --simulate dev.state erase-points < NUL\r\n' "Z:$(tr / '\\' <<<"$exe")" >ask-nul.bat
for how in nul devnull; do
  code=0
  if [ "$how" = nul ]; then
    "$VZ_WINE" cmd /c ask-nul.bat >out.txt 2>&1 </dev/null || code=$?
  else
    "$VZ_WINE" "$exe" --simulate dev.state erase-points >out.txt 2>&1 </dev/null || code=$?
  fi
  tr -d '\r' <out.txt >"asked-$how.txt"
  [ "$code" = 1 ] || fail "stdin from $how: exit code $code, not 1"
  grep -q "Not confirmed: stdin is not a terminal; pass --yes to answer OK." "asked-$how.txt" ||
    fail "stdin from $how was taken for a terminal: $(cat "asked-$how.txt")"
  grep -q '\[y/N\]' "asked-$how.txt" && fail "stdin from $how: the question waited for an answer"
done
[ "$(points)" = 2 ] || fail "a refused erase-points deleted points"

# At a console the question is asked; "n" declines it.
if command -v script >/dev/null; then
  code=0
  # The answer typed a moment after the start; the keyboard stays open.
  mkfifo keys
  (sleep 2; printf 'n\r'; exec sleep 120) >keys &
  typist=$!
  timeout 120 script -qec "\"$VZ_WINE\" \"$exe\" --simulate dev.state erase-points" /dev/null <keys >tty.txt 2>&1 ||
    code=$?
  kill "$typist" 2>/dev/null || true
  # Wine's console draws on the terminal with its own escape sequences.
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' tty.txt >tty-text.txt
  [ "$code" = 1 ] || fail "at a console: exit code $code, not 1: $(cat tty-text.txt)"
  grep -q '\[y/N\]' tty-text.txt || fail "at a console the question was not asked: $(cat tty-text.txt)"
  grep -q "stdin is not a terminal" tty-text.txt && fail "a console was not taken for a terminal"
  [ "$(points)" = 2 ] || fail "a declined erase-points deleted points"
else
  echo "SKIP: the console case needs script (util-linux) for a pseudo terminal"
fi

[ "$status" = 0 ] && echo "PASS: no escapes into files or pipes; NUL is no terminal; a console is one"
exit $status
