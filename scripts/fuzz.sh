#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, ASan and UBSan) in build/fuzz,
# replays their corpus, then runs each for SECONDS (default 60; 0 only
# replays), two at a time, and prints what each did. Inputs that reach
# something new are merged into fuzz/corpus/HARNESS, unless --no-merge.
# Fails when a seed or a run ends in a crash or a broken invariant; the
# input is then kept in build/fuzz/artifacts/HARNESS/.
#
#   scripts/fuzz.sh [--no-merge] [SECONDS] [HARNESS...]    harnesses: hex database user_point map
set -euo pipefail
cd "$(dirname "$0")/.."

merge=yes
if [ "${1:-}" = --no-merge ]; then
  merge=no
  shift
fi
seconds=${1:-60}
[ $# -gt 0 ] && shift
harnesses=("$@")
[ ${#harnesses[@]} -ne 0 ] || harnesses=(hex database user_point map)
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [--no-merge] [SECONDS] [HARNESS...]" >&2; exit 2 ;; esac
for h in "${harnesses[@]}"; do
  [ -f "fuzz/${h}_fuzz.cpp" ] || { echo "no harness $h (hex database user_point map)" >&2; exit 2; }
done

build=build/fuzz
work=$build/work
cmake -S . -B "$build" -DVZ_FUZZ=ON -DVZ_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzz"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Seeds from the tests' own files, made anew each time. The database and
# map harnesses read a choice byte first: the file's form, or its format
# (the writer of the round trip varies from file to file).
make_seeds() {
  local seeds=$work/seeds
  rm -rf "$seeds"
  mkdir -p "$seeds"/{hex,database,user_point,map}
  cp tests/firmware/data/*.hex "$seeds/hex/"
  local f n=0 choice
  for f in tests/database/data/*; do
    case "$f" in *.MDB) choice='\000' ;; *.txt) choice='\002' ;; *) continue ;; esac
    { printf "$choice"; cat "$f"; } >"$seeds/database/$(basename "$f")"
  done
  # The text form's records are user point records too.
  cp tests/database/data/*.txt "$seeds/user_point/"
  for f in tests/formats/data/*; do
    case "$f" in *.gpx) choice=0 ;; *.kml) choice=1 ;; *.geojson | *.json) choice=2 ;; *.csv) choice=3 ;; *.ov2) choice=32 ;; *.kmz) choice=64 ;; *) continue ;; esac
    choice=$((choice | (n % 8) << 2))
    n=$((n + 1))
    { printf "\\$(printf %03o "$choice")"; cat "$f"; } >"$seeds/map/$(basename "$f")"
  done
}
make_seeds

echo "== replaying the corpus"
failed=0
for h in "${harnesses[@]}"; do
  mkdir -p "fuzz/corpus/$h" "$work/artifacts/$h"
  if "$build/fuzz/${h}_fuzz" -runs=0 -artifact_prefix="$work/artifacts/$h/" \
    "fuzz/corpus/$h" "$work/seeds/$h" >"$work/$h.replay.log" 2>&1; then
    echo "$h: $(sed -n 's/^#\([0-9]*\)[[:space:]]*DONE.*/\1/p' "$work/$h.replay.log" | tail -n 1) inputs, all pass"
  else
    echo "$h: an input of the corpus fails:" >&2
    grep -E 'invariant failed|ERROR|Test unit written|box "' "$work/$h.replay.log" >&2 || tail -n 30 "$work/$h.replay.log" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
[ "$seconds" -gt 0 ] || exit 0

# One run: new finds go to a folder of their own, merged afterwards, so
# that the corpus only ever gains inputs that reach something new.
run_one() {
  local h=$1 finds=$work/finds/$1
  rm -rf "$finds"
  mkdir -p "$finds" "$work/artifacts/$h"
  local options=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
    -artifact_prefix="$work/artifacts/$h/" -dict="fuzz/$h.dict")
  # Long enough for files nested deeper than the readers allow.
  [ "$h" = map ] && options+=(-max_len=262144)
  "$build/fuzz/${h}_fuzz" "${options[@]}" "$finds" "fuzz/corpus/$h" "$work/seeds/$h" >"$work/$h.log" 2>&1
}

echo "== fuzzing for ${seconds} s each"
status=()
pids=()
parallel=${VZ_FUZZ_JOBS:-2}
for h in "${harnesses[@]}"; do
  run_one "$h" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    pids=()
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

final_stat() { sed -n "s/^stat::$1:[[:space:]]*//p" "$2" | tail -n 1; }
printf '%-11s %12s %8s %6s %7s %7s  %s\n' harness executions exec/s cov ft added outcome
for h in "${harnesses[@]}"; do
  log=$work/$h.log
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  outcome=ok
  if [ -z "$done_line" ] || grep -qE 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|invariant failed' "$log"; then
    outcome="FAILED: $(ls "$work/artifacts/$h" 2>/dev/null | head -n 1) (see $log)"
    failed=1
  fi
  added=0
  if [ "$merge" = yes ] && [ "$outcome" = ok ]; then
    before=$(ls "fuzz/corpus/$h" | wc -l)
    "$build/fuzz/${h}_fuzz" -merge=1 "fuzz/corpus/$h" "$work/finds/$h" >"$work/$h.merge.log" 2>&1
    added=$(($(ls "fuzz/corpus/$h" | wc -l) - before))
  fi
  printf '%-11s %12s %8s %6s %7s %7s  %s\n' "$h" "$(final_stat number_of_executed_units "$log")" \
    "$(final_stat average_exec_per_sec "$log")" "${cov:--}" "${ft:--}" "$added" "$outcome"
done
if [ "$failed" != 0 ]; then
  for h in "${harnesses[@]}"; do
    grep -E 'invariant failed|ERROR|runtime error|Test unit written|^  box "' "$work/$h.log" >&2 || true
  done
fi
exit $failed
