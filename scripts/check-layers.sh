#!/usr/bin/env bash
# Fails when a folder includes one above it. The system's folders, top first:
#   cli > app > firmware, database, userpoints (the jobs, which never include
#   one another) > formats > protocol > device > core > the platform seam
#   (platform/*.h) and resources/.
# The backends (platform/<name>/) include only the seam, resources/ and
# other backends: never app/ nor the simulator. The simulator (simulator/)
# includes only the seam, resources/ and itself. The programs choose their
# backends: cli/ and the programs' entries (programs/) may include them and
# the simulator, and programs/ anything.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    programs) echo 9 ;;
    cli) echo 8 ;;
    app) echo 7 ;;
    firmware | database | userpoints) echo 6 ;;
    formats) echo 5 ;;
    protocol) echo 4 ;;
    device) echo 3 ;;
    core) echo 2 ;;
    seam | resources) echo 1 ;;
    backend | simulator) echo 0 ;;
    *) echo "" ;;
  esac
}

# The layer of a path inside the tree.
layer() {
  case "$1" in
    platform/*/*) echo backend ;;
    platform/*) echo seam ;;
    simulator/*) echo simulator ;;
    *) echo "${1%%/*}" ;;
  esac
}

bad=0
while IFS= read -r file; do
  from=$(layer "$file")
  from_rank=$(rank "$from")
  [ -n "$from_rank" ] || continue
  while IFS= read -r included; do
    to=$(layer "$included")
    to_rank=$(rank "$to")
    [ -n "$to_rank" ] || continue
    ok=1
    if [ "$from" = backend ] || [ "$from" = simulator ]; then
      [ "$to" = "$from" ] || [ "$to" = seam ] || [ "$to" = resources ] || ok=0
    elif [ "$to" = backend ] || [ "$to" = simulator ]; then
      [ "$from" = cli ] || [ "$from" = programs ] || ok=0
    elif [ "$from" != "$to" ] && [ "$to_rank" -ge "$from_rank" ]; then
      ok=0
    fi
    if [ $ok = 0 ]; then
      echo "$file includes $included: $from may not include $to" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp')

if [ $bad = 0 ]; then
  echo "layers: every include points down"
fi
exit $bad
