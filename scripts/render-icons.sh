#!/usr/bin/env bash
# Renders the committed hicolor PNG icons from their SVG sources (needs rsvg-convert, which
# scripts/deps.sh --with-tools installs). 16 and 24 px have hand-drawn sources of their own:
# the large icon's numbers turn to grey mush at those sizes.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
id=org.karvelin.Karvelin
for size in 16 24 32 48 64 128 256; do
  case $size in
    16 | 24) source=src/karvelin-$size.svg ;;
    *) source=hicolor/scalable/apps/$id.svg ;;
  esac
  rsvg-convert -w "$size" -h "$size" "$source" -o "hicolor/${size}x${size}/apps/$id.png"
done
