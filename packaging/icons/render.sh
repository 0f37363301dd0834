#!/bin/sh
# Renders the app icon's PNG sizes from the SVG (needs rsvg-convert: Debian's librsvg2-bin).
# The PNGs are kept in the repository, so a build needs no renderer; run this after changing the SVG.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" app.kestrelink.Kestrelink.svg -o "${size}x${size}/app.kestrelink.Kestrelink.png"
done
