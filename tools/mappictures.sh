#!/usr/bin/env bash
# Makes the pictures of the city map and the room hub with ImageMagick
# (installed by tools/install-deps.sh): the map of the town, drawn from
# above at night; the four faces of each of its two destination buttons (the
# police station and the newspaper office); the map's own label bubble tiles;
# the hall of the police station the room hub shows and the four faces of its
# one door. The pictures are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui="$root/assets/ui"
mkdir -p "$ui/map" "$ui/roomhub" "$ui/common/bubbles"
png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }

# The town: dark blocks between lamplit streets, a river bending through the
# lower left with two bridges, a park and the square. The HUD covers the
# lowest 155 pixels, so the places lie above y = 440.
png "$ui/map/bg_city.png" -size 800x600 xc:'#23282b' \
  -fill '#2f3a3f' -draw 'rectangle 0,0 800,600' \
  -fill '#3b3428' -stroke '#1a1712' -strokewidth 2 \
  -draw 'rectangle 20,20 180,130' -draw 'rectangle 220,20 400,130' -draw 'rectangle 440,20 600,110' \
  -draw 'rectangle 640,20 780,160' -draw 'rectangle 20,170 150,290' -draw 'rectangle 440,150 600,300' \
  -draw 'rectangle 640,200 780,330' -draw 'rectangle 220,170 400,250' -draw 'rectangle 440,340 600,440' \
  -draw 'rectangle 640,370 780,470' \
  -fill '#2c4a2f' -stroke '#18301b' -draw 'roundrectangle 220,290 400,420 18,18' \
  -fill '#1b3550' -stroke '#0f2236' -strokewidth 3 \
  -draw 'path "M 0,330 C 90,320 170,360 190,420 S 160,540 60,600 L 0,600 Z"' \
  -stroke none -fill '#6d6458' -draw 'rectangle 100,360 205,374' -draw 'rectangle 40,500 150,514' \
  -fill 'rgba(255,214,120,0.22)' \
  -draw 'circle 200,150 200,143' -draw 'circle 420,150 420,143' -draw 'circle 620,180 620,173' \
  -draw 'circle 420,320 420,313' -draw 'circle 620,340 620,333' -draw 'circle 200,440 200,433' \
  -fill 'rgba(255,230,160,0.08)' -draw 'circle 420,320 420,250' \
  -fill none -stroke 'rgba(255,255,255,0.05)' -strokewidth 1 \
  -draw 'line 0,150 800,150' -draw 'line 0,320 800,320' -draw 'line 200,0 200,600' \
  -draw 'line 420,0 420,600' -draw 'line 620,0 620,600'

# A destination button: a round plaque of 72 pixels with a building drawn on
# it. Normal is warm, hover brighter with a gold ring, pressed darker, and
# disabled grey and dim (still opaque enough to be seen as closed).
plaque() {
  local out=$1 face=$2 ring=$3 ink=$4 building=$5
  png "$out" -size 72x72 xc:none \
    -fill 'rgba(0,0,0,0.45)' -draw 'circle 38,39 38,5' \
    -fill "$face" -stroke "$ring" -strokewidth 4 -draw 'circle 36,36 36,4' \
    -stroke none -fill "$ink" -draw "$building"
}
# The police station: a gabled hall with a lamp over the door.
station='polygon 16,34 36,18 56,34 polygon 20,34 52,34 52,54 20,54 rectangle 32,42 40,54 circle 36,28 36,25'
# The newspaper office: a tall front with rows of windows and a press roll.
office='rectangle 22,16 50,56 rectangle 18,52 54,56'
for name in station newsroom; do
  shape=$station
  [ "$name" = newsroom ] && shape=$office
  plaque "$ui/map/icon_${name}_up.png" '#c79a52' '#5a3d17' '#3a2610' "$shape"
  plaque "$ui/map/icon_${name}_over.png" '#f0c46c' '#f7e19a' '#3a2610' "$shape"
  plaque "$ui/map/icon_${name}_down.png" '#8f6a33' '#3a2610' '#21150a' "$shape"
  plaque "$ui/map/icon_${name}_disabled.png" '#6a6660' '#3f3c38' '#4d4a45' "$shape"
done
# The newspaper office's windows are cut out of its front in every face.
for face in up over down disabled; do
  convert "$ui/map/icon_newsroom_${face}.png" -fill 'rgba(255,236,180,0.85)' \
    -draw 'rectangle 26,21 31,26 rectangle 34,21 39,26 rectangle 42,21 47,26' \
    -draw 'rectangle 26,31 31,36 rectangle 34,31 39,36 rectangle 42,31 47,36' \
    -draw 'rectangle 26,41 31,46 rectangle 42,41 47,46' -strip -depth 8 "PNG32:$ui/map/icon_newsroom_${face}.png"
done

# The map's label bubble: 32-pixel tiles as the speech bubble's (the side is
# the top edge, the corner the upper left one), on dark paper with a thin
# pink rim that goes with the label's colour.
paper='#1f1a22'
rim='#e65a99'
png "$ui/common/bubbles/mapbubble_middle.png" -size 32x32 "xc:$paper"
png "$ui/common/bubbles/mapbubble_side.png" -size 32x32 xc:none \
  -fill "$paper" -draw 'rectangle 0,16 31,31' -stroke "$rim" -strokewidth 2 -draw 'line 0,16 31,16'
png "$ui/common/bubbles/mapbubble_corner.png" -size 32x32 xc:none \
  -fill "$paper" -stroke "$rim" -strokewidth 2 -draw 'roundrectangle 16,16 64,64 12,12'

# The station's hall: a tiled floor in perspective, panelled walls, a bench
# and, at the back, the frame of the inspector's door (the door itself is
# the hub's button, centred on (400, 250)).
png "$ui/roomhub/bg_station.png" -size 800x600 gradient:'#2b3a36'-'#121816' \
  -fill '#3a2f25' -draw 'polygon 0,600 800,600 560,360 240,360' \
  -fill none -stroke 'rgba(0,0,0,0.35)' -strokewidth 2 \
  -draw 'line 240,360 0,600' -draw 'line 560,360 800,600' -draw 'line 320,360 200,600' \
  -draw 'line 400,360 400,600' -draw 'line 480,360 600,600' \
  -draw 'line 190,410 610,410' -draw 'line 120,480 680,480' -draw 'line 40,560 760,560' \
  -stroke 'rgba(255,255,255,0.05)' -draw 'rectangle 40,80 220,330' -draw 'rectangle 580,80 760,330' \
  -stroke none -fill '#5a3d22' -draw 'rectangle 318,118 482,362' \
  -fill '#120d09' -draw 'rectangle 330,130 470,362' \
  -fill '#4a3220' -draw 'rectangle 600,300 760,322' -draw 'rectangle 610,322 620,360' -draw 'rectangle 740,322 750,360' \
  -fill 'rgba(255,214,140,0.10)' -draw 'circle 400,100 400,20' \
  -fill '#d8b46a' -draw 'circle 400,100 400,94'

# The inspector's door: a panelled door of 140 x 232 with a glass pane and a
# brass knob; hover lights the pane, pressed darkens the wood, disabled
# greys it and leaves the pane dark.
door() {
  local out=$1 wood=$2 pane=$3 brass=$4
  png "$out" -size 140x232 "xc:$wood" \
    -fill none -stroke 'rgba(0,0,0,0.45)' -strokewidth 3 -draw 'rectangle 14,126 126,218' \
    -stroke '#1a120b' -strokewidth 4 -draw 'rectangle 2,2 137,229' \
    -fill "$pane" -stroke '#1a120b' -strokewidth 3 -draw 'rectangle 18,18 122,108' \
    -stroke none -fill "$brass" -draw 'circle 112,132 112,124'
}
door "$ui/roomhub/door_up.png" '#6b4526' '#b9a879' '#d8b46a'
door "$ui/roomhub/door_over.png" '#7c5330' '#f4dc97' '#f7e19a'
door "$ui/roomhub/door_down.png" '#4f321b' '#8c7c56' '#a88a4f'
door "$ui/roomhub/door_disabled.png" '#4a4540' '#2b2a28' '#6a6660'
