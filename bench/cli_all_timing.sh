#!/usr/bin/env bash
# Wall time of a firmware upgrade with vuzuzod-cli on 1, 4 and 8 simulated
# devices with --all, against one device alone, and on 4 with --jobs 1 and 2. Each simulated device keeps
# the bus's pace, one report per 1 ms frame (VUZUZOD_SIM_TIMING=frames), or
# takes VZ_SIM_REPORT_LATENCY_US per report when that is set, so the time is
# the bus's, not the simulator's. Prints a table; asserts nothing.
#   bench/cli_all_timing.sh [path to vuzuzod-cli] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/normal/cli/vuzuzod-cli}")
runs=${2:-3}
hex=$(realpath tests/firmware/data/version_german.hex)
if [ -z "${VZ_SIM_REPORT_LATENCY_US:-}" ]; then export VUZUZOD_SIM_TIMING=frames; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The median of the runs' wall times, in seconds.
median_time() {
  local times=()
  for ((r = 0; r < runs; r++)); do
    rm -f ./*.state ./*.lock
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

one=$(median_time "$cli" --simulate one.state firmware "$hex" --yes)
if [ -n "${VZ_SIM_REPORT_LATENCY_US:-}" ]; then pace="report latency $VZ_SIM_REPORT_LATENCY_US us"; else pace="USB frames"; fi
printf '%s, median of %s runs\n' "$pace" "$runs"
printf '%-28s %8s %8s\n' "run" "seconds" "x one"
printf '%-28s %8.2f %8.2f\n' "one device, no --all" "$one" 1
for n in 1 4 8; do
  args=()
  for ((i = 0; i < n; i++)); do args+=(--simulate "d$i.state"); done
  t=$(median_time "$cli" "${args[@]}" --all firmware "$hex" --yes)
  printf '%-28s %8.2f %8.2f\n' "--all on $n device(s)" "$t" "$(awk -v t="$t" -v o="$one" 'BEGIN { print t / o }')"
done
args=()
for ((i = 0; i < 4; i++)); do args+=(--simulate "d$i.state"); done
for jobs in 1 2; do
  t=$(median_time "$cli" "${args[@]}" --all --jobs "$jobs" firmware "$hex" --yes)
  printf '%-28s %8.2f %8.2f\n' "--all --jobs $jobs on 4" "$t" "$(awk -v t="$t" -v o="$one" 'BEGIN { print t / o }')"
done
