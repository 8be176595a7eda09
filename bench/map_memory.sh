#!/usr/bin/env bash
# Peak memory of vuzuzod-cli convert reading the largest file it accepts in
# each format: real points as the map formats write them, as many as the
# byte limit (32 MiB) or the point limit (1,048,576) allow; then the files
# of tiny pieces that cost a parser the most, each just within the
# readers' limits. Prints the figures (maximum resident set, from
# /usr/bin/time); it checks nothing.
#   bench/map_memory.sh [VUZUZOD-CLI]      default build/normal/cli/vuzuzod-cli
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/normal/cli/vuzuzod-cli}")
[ -x "$cli" ] || { echo "no $cli: build vuzuzod-cli first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

limit=$((32 * 1024 * 1024))
max_points=1048576

# N points spread over the map, as a minimal CSV the tool converts into
# each format.
points_csv() {
  awk -v n="$1" 'BEGIN { srand(7); print "lat,lon"
    for (i = 0; i < n; i++) printf "%.5f,%.5f\n", rand() * 170 - 85, rand() * 350 - 175 }' >"$2"
}
size() { stat -c %s "$1"; }

# Converts FILE to CSV under /usr/bin/time; prints its row of the table.
measure() {
  local what=$1 file=$2 points=$3 peak
  rm -f out.csv
  peak=$( (/usr/bin/time -f %M "$cli" convert "$file" out.csv || true) 2>&1 >/dev/null | tail -n 1)
  awk -v w="$what" -v b="$(size "$file")" -v p="$points" -v k="$peak" \
    'BEGIN { printf "| %-34s | %8.1f | %9s | %8.1f | %5.1f |\n", w, b / 1048576, p, k / 1024, k * 1024 / b }'
}

echo "| file | MiB | points | peak MiB | peak / size |"
echo "|---|---:|---:|---:|---:|"
points_csv 1000 seed.csv
for format in gpx kml geojson csv; do
  "$cli" convert seed.csv "sample.$format" 2>/dev/null
  # As many points as fit, a little under the limit (their numbered
  # names grow longer than the sample's).
  n=$(( limit * 97 / 100 * 1000 / $(size "sample.$format") ))
  [ "$n" -le "$max_points" ] || n=$max_points
  for _ in 1 2 3 4 5; do
    points_csv "$n" source.csv
    rm -f "big.$format"
    "$cli" convert source.csv "big.$format" 2>/dev/null
    [ "$(size "big.$format")" -gt "$limit" ] || break
    n=$((n * 97 / 100))
  done
  measure "$format, real points" "big.$format" "$n"
done
# A user point file of the same size, its lines taken from a real one.
"$cli" convert seed.csv sample.txt 2>/dev/null
grep -E '^[0-9A-Fa-f]{20}$' sample.txt >lines.txt
lines=$(( limit / $(size lines.txt) ))
for _ in $(seq "$lines"); do cat lines.txt; done >big.txt
measure "text (user point file), real points" big.txt "$(grep -c . big.txt)"

# Tiny pieces, each just within its reader's limits.
awk 'BEGIN { printf "{\"type\": \"FeatureCollection\", \"features\": [], \"x\": ["
  for (i = 0; i < 4194300; i++) printf "0,"; print "0]}" }' >values.geojson
measure "geojson, 4,194,302 numbers" values.geojson 0
awk 'BEGIN { printf "<kml>"; for (i = 0; i < 65534; i++) printf "<a/>"; print "</kml>" }' >elements.kml
measure "kml, 65,534 empty elements" elements.kml 0
awk 'BEGIN { printf "<kml>"; for (i = 0; i < 3690000; i++) printf "<a/>     "; print "</kml>" }' >spaced.kml
measure "kml, 3,690,000 elements, 9 bytes each" spaced.kml 0
awk 'BEGIN { printf "<gpx>"; for (i = 0; i < 1840000; i++) printf "<a>bcdefghijkl</a>"; print "</gpx>" }' >texts.gpx
measure "gpx, 1,840,000 elements with text" texts.gpx 0
awk 'BEGIN { print "lat,lon"; for (i = 0; i < 1048576; i++) print "1,2" }' >points.csv
measure "csv, 1,048,576 shortest points" points.csv 1048576
