#!/usr/bin/env bash
# Makes the pictures of the mini-games' result screen with ImageMagick
# (installed by tools/install-deps.sh): the backdrop that fades in over the
# puzzle, the panel of the result and the three medals. The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/ui/minigameover"
mkdir -p "$out"

save_png() { local file=$1; shift; convert "$@" -strip -depth 8 "PNG32:$file"; }

# A dark veil over the whole screen, a little warmer than the pause screen's.
save_png "$out/backdrop.png" -size 800x600 xc:'rgba(10,8,14,0.7)'

# The panel, 560 x 380: dark and opaque with a double brass rim.
save_png "$out/panel.png" -size 560x380 xc:none \
  -fill '#0c121e' -stroke '#c9a554' -strokewidth 3 -draw "roundrectangle 2,2 557,377 20,20" \
  -fill none -stroke 'rgba(201,165,84,0.45)' -strokewidth 1 -draw "roundrectangle 10,10 549,369 14,14"

# The divider under the heading, 441 x 3 on the panel's colour: a picture of
# its own, which the screen shows and hides with the heading.
save_png "$out/rule.png" -size 560x380 xc:'#0c121e' -fill none \
  -stroke 'rgba(201,165,84,0.6)' -strokewidth 1 -draw "line 60,78 500,78" -crop 441x3+60+77 +repage

# A medal, 96 x 120: a ribbon in two stripes and a disc with a raised rim
# and a star stamped into it.
medal() {
  local file=$1 light=$2 dark=$3 ribbon=$4
  save_png "$file" -size 96x120 xc:none \
    -fill "$ribbon" -draw "polygon 30,0 48,0 48,58 38,50 30,58" \
    -fill '#e8e2d0' -draw "polygon 48,0 66,0 66,58 58,50 48,58" \
    \( -size 84x84 "radial-gradient:$light-$dark" \
       \( -size 84x84 xc:black -fill white -draw "circle 42,42 42,1" \) \
       -alpha off -compose CopyOpacity -composite \) \
    -geometry +6+34 -compose over -composite \
    -fill none -stroke "$dark" -strokewidth 3 -draw "circle 48,76 48,40" \
    -fill "$dark" -stroke none \
    -draw "polygon 48,56 53,70 68,70 56,79 60,94 48,85 36,94 40,79 28,70 43,70"
}
medal "$out/bronze.png" '#f0b27a' '#8a4b1f' '#7a2c2c'
medal "$out/silver.png" '#f4f6f8' '#7d8791' '#2c4a7a'
medal "$out/gold.png" '#fff0a8' '#b8860b' '#2c6a3a'
