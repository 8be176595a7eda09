#!/usr/bin/env bash
# Draws the program's own art with ImageMagick: the logo of dialog 101
# (bitmap 109: 131 x 21 pixels, 24-bit BMP; bitmap 110 the same drawn at
# twice the size, from which the Windows build scales it for displays set
# above 100 %) and the application icon 120 (PNG for the desktop, ICO for
# the Windows build, with the sizes Windows asks for from 100 % to 200 %).
# The outputs are kept in resources/; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../resources"

font=DejaVu-Sans-Bold

# Logo: a navy bar fading to teal, a small amber waypoint mark and the name,
# drawn at a scale of 1 or 2.
logo() {
  local k=$1 out=$2
  convert -size $((21 * k))x$((131 * k)) gradient:'#14305a-#1f7a8c' -rotate -90 \
    -fill '#f2b134' -stroke '#f2b134' -strokewidth "$k" -draw "circle $((10 * k)),$((10 * k)) $((10 * k)),$((4 * k))" \
    -fill '#14305a' -stroke none -draw "circle $((10 * k)),$((10 * k)) $((10 * k)),$((8 * k))" \
    -font "$font" -pointsize $((12 * k)) -fill white -annotate +$((22 * k))+$((15 * k)) 'KORVANTE' \
    -type TrueColor -define bmp:format=bmp3 -compress none BMP3:"$out"
}
logo 1 logo.bmp
logo 2 logo-2x.bmp

# Icon: a rounded navy tile with an amber waypoint ring and a white needle.
icon() {
  local size=$1 out=$2
  convert -size 256x256 xc:none \
    -fill '#14305a' -draw 'roundrectangle 8,8 247,247 48,48' \
    -fill none -stroke '#f2b134' -strokewidth 22 -draw 'circle 128,128 128,52' \
    -stroke none -fill white -draw 'polygon 128,70 148,128 128,186 108,128' \
    -fill '#f2b134' -draw 'polygon 128,70 148,128 108,128' \
    -resize "${size}x${size}" -depth 8 "$out"
}
icon 256 icon.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
images=()
for s in 16 20 24 32 40 48 64 256; do
  icon "$s" "$tmp/icon-$s.png"
  images+=("$tmp/icon-$s.png")
done
convert "${images[@]}" icon.ico
