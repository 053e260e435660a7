#!/usr/bin/env bash
# Makes the pictures of the sample cross-promotion screen in assets/xsell/
# with ImageMagick (installed by tools/install-deps.sh): three game covers,
# the maker's logo, the site logo and the button faces. The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/xsell"
mkdir -p "$out"
png() { convert "$@" -strip -depth 8 "PNG32:$out/$name"; }

# A lit lantern in a night street.
name=cover1.png png -size 80x80 gradient:'#101a3a'-'#2a3a6a' \
  -fill '#3a2a1a' -draw 'rectangle 38,30 42,78' \
  -fill '#ffd25a' -draw 'circle 40,24 40,12' \
  -fill '#fff4c0' -draw 'circle 40,24 40,18'
# A pier running out into a green sea.
name=cover2.png png -size 80x80 gradient:'#9fc9c0'-'#2f6f66' \
  -fill '#6b4a2a' -draw 'polygon 10,70 70,70 52,40 28,40' \
  -fill '#4a3018' -draw 'rectangle 30,40 32,76' -draw 'rectangle 48,40 50,76'
# A clock face on parchment.
name=cover3.png png -size 80x80 xc:'#e8dcb8' \
  -fill '#fdf8ea' -stroke '#5a4020' -strokewidth 3 -draw 'circle 40,40 40,12' \
  -stroke '#2a1a08' -strokewidth 3 -draw 'line 40,40 40,20' -draw 'line 40,40 54,46'
# The maker's logo: a quill over a round hill.
name=makerlogo.png png -size 120x60 xc:none \
  -fill '#3a5a3a' -draw 'ellipse 60,62 56,26 180,360' \
  -fill '#f4f0e0' -stroke '#5a4a30' -strokewidth 1 -draw 'polygon 30,52 96,6 104,10 40,54'
# The site logo: a rounded badge with a window of light.
name=sitelogo.png png -size 160x48 xc:none \
  -fill '#5a3a1a' -draw 'roundrectangle 1,1 158,46 12,12' \
  -fill '#ffd25a' -draw 'roundrectangle 12,10 40,38 4,4' \
  -fill '#f4e8c8' -draw 'rectangle 52,18 146,22' -draw 'rectangle 52,28 120,32'
# Button faces: normal, pressed and under the mouse.
name=button.png png -size 140x36 xc:none -fill '#6b4a2a' -draw 'roundrectangle 0,0 139,35 10,10'
name=button_down.png png -size 140x36 xc:none -fill '#4a3018' -draw 'roundrectangle 0,0 139,35 10,10'
name=button_over.png png -size 140x36 xc:none -fill '#8a6438' -draw 'roundrectangle 0,0 139,35 10,10'
# The page behind it all, drawn scaled up 100 times.
name=paper.png png -size 8x6 gradient:'#f4ead0'-'#d8c8a0'
