#!/usr/bin/env bash
# Makes the two pictures of the screen transitions in assets/ui/common/bg/
# with ImageMagick (installed by tools/install-deps.sh). The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/ui/common/bg"
mkdir -p "$out"

# The fade: an opaque black screen whose alpha the transition raises and
# lowers. The circle wipe's black bands take their size from it.
convert -size 800x600 xc:black -strip -depth 8 "PNG32:$out/fade.png"

# The circle wipe: black with a clear disc of radius 296 around (400, 300),
# the point the transition places on the circle's centre. The disc's edge is
# softened over two pixels.
convert -size 800x600 xc:black \
  \( -size 800x600 xc:white -fill black -draw "circle 400,300 400,4" -blur 0x1 \) \
  -alpha off -compose CopyOpacity -composite -strip -depth 8 "PNG32:$out/transition_circle_shrink.png"
