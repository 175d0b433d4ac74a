#!/usr/bin/env bash
# Makes the desktop icons of the graphic programs from their own finished cards: the lettering,
# its pixels 1.2 times as tall as wide as the window shows them, on a rounded black square, at the
# sizes of the icon theme. Writes packaging/icons/hicolor/SIZExSIZE/apps/PROGRAM.png (committed).
# Usage: make_icons.sh BUILD_DIR (with the programs built). Needs ImageMagick's convert.
set -euo pipefail
build=$(cd "${1:?usage: make_icons.sh BUILD_DIR}" && pwd)
packaging=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$packaging")
command -v convert >/dev/null || { echo "make_icons.sh: ImageMagick's convert is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in egamirv cgamirv; do
  (cd "$source/data" && env -u MIRVAL_DATA -u MIRVAL_RECORD MIRVAL_DISPLAY=none \
    MIRVAL_SNAPSHOT="$work/$program-card.png" "$build/$program" </dev/null)
  # The drawn part of the card, each pixel 5 wide and 6 tall, centred on a square a little wider.
  convert "$work/$program-card.png" -trim +repage -filter point -resize 500%x600% \
    "$work/$program-lettering.png"
  width=$(convert "$work/$program-lettering.png" -format '%w' info:)
  side=$((width * 106 / 100))
  corner=$((side / 8))
  convert -size "${side}x${side}" xc:none -fill black \
    -draw "roundrectangle 0,0 $((side - 1)),$((side - 1)) $corner,$corner" \
    "$work/$program-lettering.png" -gravity center -composite "$work/$program-square.png"
  for size in 32 48 64 128 256; do
    directory=$packaging/icons/hicolor/${size}x${size}/apps
    mkdir -p "$directory"
    # Box averaging keeps the strokes' colours; no date or other metadata, so that a rerun on the
    # same card writes the same bytes.
    convert "$work/$program-square.png" -filter Box -resize "${size}x${size}" -strip \
      -define png:exclude-chunks=date,time "$directory/$program.png"
  done
done
echo "icons written under $packaging/icons"
