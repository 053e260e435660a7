#!/usr/bin/env bash
# Makes the pictures of the story-writing game and of the spot-the-difference
# prototype with ImageMagick: the typewriter with its sheet, the notebook of
# answers and the editor's cut-out; the town square twice (an old sepia
# photograph and the square as it is now, five things changed), the
# difference regions cut from both, the found marker, the plate behind the
# prototype's clock and count, and its plain cursor. The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
write="$root/assets/minigames/write"
cutouts="$root/assets/characters/cut_outs"
proto="$root/assets/prototype"
mkdir -p "$write" "$cutouts" "$proto/spot" "$proto/objects" "$proto/hud"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }

# The typewriter, 460 x 560, centred at (296, 333): the sheet's writing area
# is the story's box (85..455, 53..453 on the screen, 19..389 x 0..400 here);
# the machine's body sits below it.
save_png "$write/writestorytypewriter.png" -size 460x560 xc:none \
  -fill 'rgba(0,0,0,0.25)' -draw "rectangle 16,6 404,430" \
  -fill '#f6f0e0' -stroke '#c9bc9c' -strokewidth 1 -draw "rectangle 10,0 398,424" \
  -stroke 'rgba(160,140,110,0.25)' -draw "line 10,40 398,40" \
  -fill '#2b2b2e' -stroke '#111' -strokewidth 2 -draw "roundrectangle 0,400 460,450 14,14" \
  -fill '#3a3a3e' -draw "rectangle 24,410 436,440" \
  -fill '#1c1c1f' -draw "roundrectangle 30,445 430,558 30,30" \
  -fill '#4a4a50' -stroke none -draw "rectangle 60,470 400,476" \
  -fill '#d8d2c0' -stroke '#222' -strokewidth 1 \
  -draw "circle 80,500 80,511" -draw "circle 112,500 112,511" -draw "circle 144,500 144,511" \
  -draw "circle 176,500 176,511" -draw "circle 208,500 208,511" -draw "circle 240,500 240,511" \
  -draw "circle 272,500 272,511" -draw "circle 304,500 304,511" -draw "circle 336,500 336,511" \
  -draw "circle 368,500 368,511" -draw "circle 96,528 96,539" -draw "circle 128,528 128,539" \
  -draw "circle 160,528 160,539" -draw "circle 192,528 192,539" -draw "circle 224,528 224,539" \
  -draw "circle 256,528 256,539" -draw "circle 288,528 288,539" -draw "circle 320,528 320,539" \
  -draw "circle 352,528 352,539" \
  -fill '#8a8a90' -draw "rectangle 440,396 458,412" -draw "rectangle 0,396 18,412"

# The notebook, 250 x 330: a ruled page under a wire spiral. The words stand
# 80 pixels left of its centre, 25 apart; the rules run under six of them.
nb=(-size 250x330 xc:none
  -fill 'rgba(0,0,0,0.3)' -draw "roundrectangle 8,10 249,329 10,10"
  -fill '#fbf7e8' -stroke '#b8ae90' -strokewidth 1 -draw "roundrectangle 0,4 240,322 10,10"
  -stroke '#e28b8b' -draw "line 36,20 36,318")
for y in $(seq 27 25 302); do nb+=(-stroke '#a9c4e0' -draw "line 6,$y 234,$y"); done
for x in $(seq 20 22 230); do nb+=(-fill none -stroke '#6d6d72' -strokewidth 2 -draw "ellipse $x,6 5,8 0,360"); done
save_png "$write/writestorynotebook.png" "${nb[@]}"

# The editor, 208 x 336 (drawn at 260 x 420, then scaled), so that standing
# at (645, 335) he stays above the HUD's bar: a stout man in shirt-sleeves and a green eyeshade,
# a sheet of copy in his hand, drawn facing left (the game mirrors him).
save_png "$cutouts/editor_cut.png" -size 260x420 xc:none \
  -fill '#3b3f4a' -stroke '#1d1f25' -strokewidth 2 -draw "polygon 50,420 60,250 200,250 214,420" \
  -fill '#eeeae0' -draw "polygon 44,260 80,170 180,170 220,260 206,330 54,330" \
  -fill '#7a2e2e' -stroke none -draw "polygon 124,172 138,172 140,290 131,302 122,290" \
  -fill '#585d6b' -draw "rectangle 86,170 96,330" -draw "rectangle 164,170 174,330" \
  -fill '#e3b48f' -stroke '#8d5f42' -strokewidth 2 -draw "ellipse 130,120 46,56 0,360" \
  -fill '#8d8d8d' -stroke none -draw "ellipse 130,82 44,18 180,360" \
  -fill 'rgba(40,150,80,0.85)' -stroke '#1f5a33' -strokewidth 2 -draw "polygon 76,92 184,92 200,110 60,110" \
  -fill '#2a2a2a' -stroke none -draw "circle 112,124 112,128" -draw "circle 148,124 148,128" \
  -fill none -stroke '#6a3a2a' -strokewidth 3 -draw "arc 112,140 150,158 20,160" \
  -fill '#e3b48f' -stroke '#8d5f42' -strokewidth 2 -draw "ellipse 34,286 16,18 0,360" \
  -fill '#fffdf5' -stroke '#9a927c' -strokewidth 1 -draw "polygon 0,214 58,206 66,286 6,294" \
  -stroke '#8f8a7a' -draw "line 10,226 50,221" -draw "line 11,238 52,233" -draw "line 12,250 53,245" \
  -draw "line 13,262 54,257" -resize 80%

# The town square at dusk, 390 x 420. Arguments: the output, then what
# differs: the tower clock's hand angle, the moon (yes/no), the lit window's
# colour, the cat on the wall (yes/no) and the awning's stripe colour.
scene() {
  local out=$1 hand=$2 moon=$3 window=$4 cat=$5 stripe=$6
  local args=(-size 390x420 gradient:'#2c3d66-#d48a5a')
  if [ "$moon" = yes ]; then args+=(-fill '#f4edc8' -draw "circle 332,52 332,70"); fi
  args+=(
    -fill '#39324a' -draw "rectangle 150,70 230,330" -draw "polygon 140,72 190,20 240,72"
    -fill '#efe7cf' -stroke '#2a2433' -strokewidth 2 -draw "circle 190,120 190,146"
    -stroke '#2a2433' -strokewidth 3 -draw "line 190,120 190,100"
    -draw "translate 190,120 rotate $hand line 0,0 0,-20"
    -stroke none -fill '#4a3f58' -draw "rectangle 0,170 150,330" -draw "rectangle 230,150 390,330"
    -fill '#221c2c' -draw "rectangle 20,200 50,240" -draw "rectangle 80,200 110,240"
    -fill "$window" -draw "rectangle 20,260 50,300"
    -fill '#221c2c' -draw "rectangle 80,260 110,300"
    -fill '#221c2c' -draw "rectangle 260,180 290,220" -draw "rectangle 320,180 350,220"
    -fill '#7c6b5a' -draw "rectangle 0,330 390,420"
    -fill '#6a5a4a' -draw "rectangle 0,326 150,340"
    -fill "$stripe" -draw "polygon 240,250 380,250 392,280 228,280"
    -fill '#efe7cf' -draw "rectangle 262,250 282,280" -draw "rectangle 302,250 322,280" -draw "rectangle 342,250 362,280"
    -fill '#2a2a30' -draw "rectangle 58,300 64,400" -fill '#f6d77a' -draw "circle 61,294 61,304"
    -fill '#5b3a29' -draw "rectangle 250,360 340,392" -fill '#2a2a30'
    -draw "circle 266,398 266,410" -draw "circle 324,398 324,410"
  )
  if [ "$cat" = yes ]; then
    args+=(-fill '#15121a' -draw "ellipse 110,318 16,10 0,360" -draw "circle 124,306 124,314"
           -draw "polygon 118,300 121,292 125,300" -draw "polygon 125,300 129,292 131,302"
           -stroke '#15121a' -strokewidth 3 -draw "line 94,318 84,302")
  fi
  save_png "$out" "${args[@]}"
}
scene /tmp/spot_left.png 40 yes '#f2c46a' yes '#9a2f2f'
scene /tmp/spot_right.png 130 no '#221c2c' no '#2f5f9a'
# The old photograph is the left picture: sepia.
save_png "$proto/spot/left.png" /tmp/spot_left.png -colorspace Gray -sepia-tone 80%
cp /tmp/spot_right.png "$proto/spot/right.png"

# The regions: the same box cut from either picture, named d<N>a (left) and
# d<N>b (right). Centre x, centre y, width, height in the picture.
region() {
  local n=$1 x=$2 y=$3 w=$4 h=$5
  local left=$((x - w / 2)) top=$((y - h / 2))
  save_png "$proto/spot/d${n}a.png" "$proto/spot/left.png" -crop "${w}x${h}+${left}+${top}" +repage
  save_png "$proto/spot/d${n}b.png" "$proto/spot/right.png" -crop "${w}x${h}+${left}+${top}" +repage
}
region 1 190 120 60 60   # the tower clock
region 2 332 52 48 48    # the moon
region 3 35 280 44 50    # the lit window
region 4 110 308 52 40   # the cat on the wall
region 5 308 265 160 36  # the awning
rm -f /tmp/spot_left.png /tmp/spot_right.png

# The found marker: a red ring, 64 x 64.
save_png "$proto/objects/spotmarker.png" -size 64x64 xc:none \
  -fill none -stroke 'rgba(220,30,30,0.9)' -strokewidth 5 -draw "ellipse 32,32 28,28 0,360"
# The plate behind the clock and the count, 96 x 36.
save_png "$proto/objects/persuasionresultbg.png" -size 96x36 xc:none \
  -fill '#f3e8c8' -stroke '#8a6a32' -strokewidth 2 -draw "roundrectangle 1,1 94,34 8,8"
# The plain cursor: an arrow with its tip at the top left corner.
save_png "$proto/hud/simplecursor.png" -size 24x24 xc:none \
  -fill white -stroke black -strokewidth 1.5 -draw "polygon 1,1 1,19 6,14 10,22 13,21 9,13 16,13"
