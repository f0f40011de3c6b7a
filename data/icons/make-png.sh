#!/bin/sh
# Renders the PNG sizes of the icon from vyaudio.svg (tray 16/32, window 64, desktop 128/256).
set -e
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w $size -h $size vyaudio.svg -o vyaudio-$size.png
done
