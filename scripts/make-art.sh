#!/usr/bin/env bash
# Draws the program's own art with ImageMagick: the logo of dialog 101
# (bitmap 109: 131 x 21 pixels, 24-bit BMP) and the application icon 120
# (PNG for the desktop, ICO for the Windows build). The outputs are kept in
# resources/; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../resources"

font=DejaVu-Sans-Bold

# Logo: a navy bar fading to teal, a small amber waypoint mark and the name.
convert -size 21x131 gradient:'#14305a-#1f7a8c' -rotate -90 \
  -fill '#f2b134' -stroke '#f2b134' -draw 'circle 10,10 10,4' \
  -fill '#14305a' -stroke none -draw 'circle 10,10 10,8' \
  -font "$font" -pointsize 12 -fill white -annotate +22+15 'KORVANTE' \
  -type TrueColor -define bmp:format=bmp3 -compress none BMP3:logo.bmp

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
for s in 16 32 48 256; do icon "$s" "$tmp/icon-$s.png"; done
convert "$tmp"/icon-16.png "$tmp"/icon-32.png "$tmp"/icon-48.png "$tmp"/icon-256.png icon.ico
