#!/bin/sh
# Makes the PNG and ICO files beside this script from tulmo-printer-service.svg. They are kept in
# the tree, so the build needs neither tool; run this again after changing the SVG.
# Needs rsvg-convert (Debian's librsvg2-bin) and icotool (icoutils).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tulmo-printer-service.svg -o "tulmo-printer-service-$size.png"
done
# Windows shows the small sizes as they are and the 256 one compressed (PNG inside the ICO).
icotool -c -o tulmo-printer-service.ico \
  tulmo-printer-service-16.png tulmo-printer-service-24.png tulmo-printer-service-32.png \
  tulmo-printer-service-48.png tulmo-printer-service-64.png tulmo-printer-service-128.png \
  -r tulmo-printer-service-256.png
