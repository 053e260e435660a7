#!/usr/bin/env bash
# Makes the medals of the hidden-object scene's result screen with ImageMagick
# (installed by tools/install-deps.sh): a gold, a silver and a bronze disc on
# a ribbon, 96 x 128 pixels each.
# The pictures are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/ui/hiddenobject/result"
mkdir -p "$out"

save_png() { local file=$1; shift; convert "$@" -strip -depth 8 "PNG32:$file"; }

# name, face, rim, ribbon
medal() {
  save_png "$out/medal_$1.png" -size 96x128 xc:none \
    -fill "$4" -draw "polygon 30,0 48,0 48,64 30,56" -draw "polygon 48,0 66,0 66,56 48,64" \
    -fill "$3" -draw "circle 48,84 48,42" \
    -fill "$2" -draw "circle 48,84 48,48" \
    -stroke "$3" -strokewidth 3 -fill none -draw "circle 48,84 48,58" \
    -stroke none -fill "$3" -draw "polygon 48,68 52,79 64,79 54,86 58,98 48,91 38,98 42,86 32,79 44,79"
}
medal gold '#f2c94c' '#a77b12' '#8c2f2f'
medal silver '#dfe3e8' '#7d868f' '#2f4f8c'
medal bronze '#d08a4e' '#7a4419' '#2f6b3a'
