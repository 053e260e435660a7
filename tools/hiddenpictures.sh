#!/usr/bin/env bash
# Makes the pictures of the hidden-object scenes with ImageMagick (installed by
# tools/install-deps.sh): the study of the sample chapter (the room at night,
# its lighting veil and the objects to find, each on its own transparent
# picture, some with a click area, a shadow or a found picture of their own,
# and the locked box with its key, its locket and its cursors; the door to its
# storeroom and the letter's story popup), the storeroom behind it (its room,
# doorway, light switch, bulb, battery, bell and things to find),
# and the pictures every scene shares: the darkness masks, the eye of an
# observed object, the miss cross, the chain's halo and line, the lightning
# bolt, the magnifying glass, the door cursor, the sleeping "zzz" of the miss
# penalty, the pencil stroke that crosses out a list entry, the patrol's
# footsteps, the caught screen's backdrop and the story popups' frame and
# close button. The pictures
# are committed; run this again only to change them. The output is the same on
# every run (no dates, fixed noise seeds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
assets="$root/assets"
room="$assets/rooms/study01"
common="$assets/minigames/hidden/common"
anim="$assets/minigames/hidden/anim"
ho="$assets/ui/hiddenobject"
mkdir -p "$room" "$common" "$anim" "$ho/combohaloanim" "$ho/magnifyingglassanim" \
  "$ho/doorcursoranim" "$assets/ui/common/misc" "$assets/ui/anim/crossout"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
save_jpg() { local out=$1; shift; convert "$@" -strip -quality 84 -sampling-factor 2x2 "$out"; }

# ---------------------------------------------------------------------------
# The study at night, 800 x 600. The bottom 155 rows lie under the HUD, so
# everything worth looking at stands above y = 445.

# Wallpaper: a dark teal with faint stripes, a wood panelling below the rail.
wall=()
for ((x = 0; x < 800; x += 36)); do
  wall+=(-draw "rectangle $x,0 $((x + 14)),340")
done

# Rain on the window panes (the shell's generator, seeded, so the run repeats).
RANDOM=1907
rain=()
for ((i = 0; i < 70; i++)); do
  x=$((66 + RANDOM % 160)); y=$((66 + RANDOM % 220)); l=$((6 + RANDOM % 10))
  rain+=(-draw "line $x,$y $((x - 2)),$((y + l))")
done

# Book spines on the four shelves of the case (x from 552 to 778), leaving
# gaps where objects lie.
colours=('#5a1f1c' '#23384f' '#3f4a22' '#6b4a1e' '#402040' '#2b2b2b' '#704020' '#1f4a44')
books=()
shelf_tops=(40 130 220 310)
for s in 0 1 2 3; do
  top=${shelf_tops[$s]}; floor=$((top + 82)); x=554
  while ((x < 776)); do
    w=$((9 + RANDOM % 10)); h=$((44 + RANDOM % 34))
    # Gaps for the teacup, the quill, the compass, the second key, the pipe
    # and the revolver.
    if { ((s == 0)) && ((x > 570 && x < 616)); } || { ((s == 0)) && ((x > 706 && x < 772)); } ||
       { ((s == 1)) && ((x > 590 && x < 640)); } || { ((s == 2)) && ((x > 560 && x < 604)); } ||
       { ((s == 2)) && ((x > 672 && x < 728)); } || { ((s == 3)) && ((x > 616 && x < 684)); }; then
      x=$((x + 6)); continue
    fi
    ((x + w > 776)) && w=$((776 - x))
    c=${colours[$((RANDOM % 8))]}
    books+=(-fill "$c" -draw "rectangle $x,$((floor - h)) $((x + w - 1)),$floor")
    books+=(-fill 'rgba(214,178,96,0.55)' -draw "rectangle $x,$((floor - h + 6)) $((x + w - 1)),$((floor - h + 7))")
    x=$((x + w + 1))
  done
done

# Floorboards.
planks=()
for ((y = 430; y < 600; y += 18)); do
  planks+=(-draw "line 0,$y 800,$y")
done

save_jpg "$room/bg.jpg" \
  -size 800x600 gradient:'#22363c-#142226' \
  -fill 'rgba(255,255,255,0.035)' "${wall[@]}" \
  \( -size 800x600 xc:none -seed 11 +noise Random -channel A -evaluate set 4% +channel \) -compose over -composite \
  -fill '#2a1b12' -draw "rectangle 0,340 800,430" \
  -fill '#3d281a' -draw "rectangle 0,334 800,344" \
  -fill 'rgba(0,0,0,0.35)' -draw "line 0,345 800,345" \
  -stroke 'rgba(0,0,0,0.3)' -strokewidth 1 -draw "line 100,350 100,428" -draw "line 260,350 260,428" \
  -draw "line 420,350 420,428" -draw "line 580,350 580,428" -draw "line 740,350 740,428" -stroke none \
  -fill '#1c120c' -draw "rectangle 0,430 800,600" \
  -stroke 'rgba(0,0,0,0.55)' -strokewidth 2 "${planks[@]}" -stroke none \
  -fill '#3a1418' -draw "ellipse 400,470 300,42 0,360" \
  -fill 'none' -stroke '#7a5a28' -strokewidth 3 -draw "ellipse 400,470 284,36 0,360" -stroke none \
  \
  -fill '#3b2a1e' -draw "rectangle 48,48 242,302" \
  \( -size 166x226 gradient:'#0a1430-#1e3058' \) -geometry +62+62 -compose over -composite \
  \( -size 90x90 radial-gradient:'#7e7d6e-black' \) -geometry +143+49 -compose screen -composite -compose over \
  -fill '#ece6c6' -draw "circle 188,94 188,110" \
  -fill 'rgba(20,30,60,0.9)' -draw "circle 195,90 190,104" \
  -stroke 'rgba(170,190,230,0.35)' -strokewidth 1 "${rain[@]}" -stroke none \
  -fill '#3b2a1e' -draw "rectangle 140,62 150,288" -draw "rectangle 62,170 228,178" \
  -fill '#4a3526' -draw "rectangle 36,296 254,308" \
  -fill '#5a1a24' -draw "path 'M 30,36 C 60,120 44,220 70,330 L 20,330 L 20,36 Z'" \
  -draw "path 'M 260,36 C 232,120 246,220 222,330 L 272,330 L 272,36 Z'" \
  -fill 'rgba(0,0,0,0.3)' -draw "path 'M 34,60 C 52,140 40,220 56,320 L 48,320 C 34,220 44,140 30,60 Z'" \
  -draw "path 'M 252,60 C 238,140 248,220 236,320 L 244,320 C 256,220 246,140 258,60 Z'" \
  -fill '#6b5430' -draw "rectangle 14,30 278,38" \
  \
  -fill '#2e3a2a' -draw "rectangle 300,70 432,170" -fill '#6e5326' -draw "rectangle 306,76 426,164" \
  -fill '#1b2a2c' -draw "rectangle 314,84 418,156" \
  -fill '#2c4a3e' -draw "path 'M 314,140 L 346,112 L 372,132 L 398,104 L 418,124 L 418,156 L 314,156 Z'" \
  -fill 'rgba(220,210,170,0.5)' -draw "circle 396,100 396,106" \
  -fill '#8a6a34' -draw "rectangle 254,100 264,106" -draw "circle 264,109 264,114" \
  \
  -fill '#2a1a10' -draw "rectangle 546,24 786,430" \
  -fill '#150d08' -draw "rectangle 554,34 778,422" \
  "${books[@]}" \
  -fill '#3f2a1a' -draw "rectangle 550,122 782,130" -draw "rectangle 550,212 782,220" \
  -draw "rectangle 550,302 782,310" -draw "rectangle 550,392 782,400" \
  -fill '#4a3220' -draw "rectangle 540,16 792,26" \
  \
  -fill '#20301f' -draw "roundrectangle 34,250 226,420 28,28" \
  -fill '#2c4029' -draw "roundrectangle 50,266 210,400 20,20" \
  -fill '#26381f' -draw "roundrectangle 40,350 220,420 14,14" \
  -fill '#304a2c' -draw "roundrectangle 22,320 62,430 14,14" -draw "roundrectangle 198,320 238,430 14,14" \
  -fill '#1a120c' -draw "rectangle 40,430 52,444" -draw "rectangle 208,430 220,444" \
  \
  -fill '#3c2616' -draw "rectangle 268,350 560,444" \
  -fill '#4e3320' -draw "rectangle 282,360 400,394" -draw "rectangle 428,360 546,394" \
  -draw "rectangle 282,402 400,436" -draw "rectangle 428,402 546,436" \
  -fill '#b08a44' -draw "circle 341,377 341,380" -draw "circle 487,377 487,380" \
  -draw "circle 341,419 341,422" -draw "circle 487,419 487,422" \
  -fill '#5a3b24' -draw "rectangle 256,338 572,352" \
  -fill '#2f4a36' -draw "rectangle 300,340 440,348" \
  \
  -fill '#6d5a2c' -draw "ellipse 520,336 22,5 0,360" -draw "rectangle 517,282 523,334" \
  -fill '#1f5a3a' -draw "path 'M 490,284 L 550,284 L 540,262 L 500,262 Z'" \
  -fill 'rgba(255,226,150,0.9)' -draw "ellipse 520,285 28,3 0,360" \
  \( -size 360x260 -define gradient:radii=180,130 radial-gradient:'#513f22-black' \) -geometry +340+200 -compose screen -composite -compose over \
  \( -size 800x600 radial-gradient:'rgba(0,0,0,0)-rgba(0,0,0,0.45)' \) -compose over -composite

# The lighting veil drawn over the objects: a cool wash from the window and
# darker corners, so that the objects sit in the same night as the room.
save_png "$room/lighting.png" \
  -size 800x600 radial-gradient:'rgba(4,8,20,0)-rgba(4,8,20,0.42)' \
  -colors 64

# ---------------------------------------------------------------------------
# The objects, each on a transparent picture drawn to its own size.

# A picture's shadow: its shape in black, softened, a little larger.
shadow() {
  local src=$1 out=$2
  save_png "$out" "$src" -bordercolor none -border 4 -alpha extract -blur 0x2 \
    -evaluate multiply 0.5 \( +clone -fill black -colorize 100 \) +swap \
    -alpha off -compose CopyOpacity -composite
}
# A picture's click area: its shape grown by a few pixels (thin objects are
# otherwise hard to hit), black and nearly clear, the same centre.
hotspot() {
  local src=$1 out=$2 grow=$3
  save_png "$out" "$src" -bordercolor none -border "$grow" -alpha extract \
    -threshold 10% -morphology Dilate "Disk:$grow" -evaluate multiply 0.25 \
    \( +clone -fill black -colorize 100 \) +swap -alpha off -compose CopyOpacity -composite
}

# Pocket watch: gold case on its chain, white dial, hands at ten to two.
ticks=()
for a in 0 30 60 90 120 150 180 210 240 270 300 330; do
  ticks+=(-draw "translate 20,36 rotate $a line 0,-12 0,-9")
done
save_png "$room/watch.png" -size 40x56 xc:none \
  -fill none -stroke '#a8801e' -strokewidth 2 -draw "circle 20,6 20,10" \
  -fill '#c9a040' -stroke '#7a5a18' -strokewidth 1 -draw "rectangle 17,11 23,17" \
  -fill '#d9b24a' -draw "circle 20,36 20,18" \
  -fill '#f4efe0' -stroke '#8a6a20' -draw "circle 20,36 20,22" \
  -stroke '#202020' -strokewidth 1 "${ticks[@]}" \
  -strokewidth 1.5 -draw "line 20,36 13,32" -draw "line 20,36 27,30" \
  -stroke none -fill '#202020' -draw "circle 20,36 20,37.5" \
  -fill 'rgba(255,255,255,0.35)' -draw "ellipse 14,29 4,2 0,360"

# Quill: a white feather from lower left to upper right.
save_png "$room/quill.png" -size 70x70 xc:none \
  -fill '#ece6d2' -stroke '#a49c88' -strokewidth 1 \
  -draw "path 'M 14,56 C 20,30 40,10 64,4 C 58,22 44,46 14,56 Z'" \
  -stroke '#8c8470' -draw "line 10,62 60,8" \
  -stroke 'rgba(120,112,96,0.6)' -draw "line 26,44 22,36" -draw "line 34,36 32,26" -draw "line 42,28 42,18" \
  -draw "line 32,42 40,44" -draw "line 40,34 48,36" -draw "line 48,26 54,28" \
  -stroke '#303030' -strokewidth 2 -draw "line 6,66 11,61"
hotspot "$room/quill.png" "$room/quill_hit.png" 6

# Key: brass bow, shaft and bit; a second picture lies at a slant.
save_png "$room/key.png" -size 48x22 xc:none \
  -fill none -stroke '#c9a040' -strokewidth 4 -draw "circle 10,11 10,4" \
  -stroke none -fill '#c9a040' -draw "rectangle 16,9 44,13" \
  -draw "rectangle 34,13 37,19" -draw "rectangle 40,13 44,17" \
  -fill 'rgba(255,240,180,0.6)' -draw "rectangle 18,9 42,10" \
  -fill none -stroke '#7a5a18' -strokewidth 1 -draw "circle 10,11 10,2"
save_png "$room/key_tilt.png" -background none "$room/key.png" -rotate -35 +repage

# Magnifier: a brass ring round a faint lens on a wooden handle.
save_png "$room/magnifier.png" -size 60x60 xc:none \
  -stroke '#3a2412' -strokewidth 7 -draw "line 36,36 54,54" \
  -stroke '#1a0f08' -strokewidth 3 -draw "line 50,50 55,55" \
  -fill 'rgba(170,210,230,0.35)' -stroke '#c9a040' -strokewidth 4 -draw "circle 23,23 23,6" \
  -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 2 -draw "arc 12,12 34,34 200,260"

# Teacup on its saucer: white porcelain with a blue band.
save_png "$room/teacup.png" -size 52x36 xc:none \
  -fill '#d8d4cc' -stroke '#8c8880' -strokewidth 1 -draw "ellipse 26,30 24,5 0,360" \
  -fill none -stroke '#e9e6df' -strokewidth 3 -draw "ellipse 40,16 6,6 270,90" \
  -fill '#eeebe4' -stroke '#8c8880' -strokewidth 1 -draw "path 'M 10,8 L 38,8 C 38,22 32,29 24,29 C 16,29 10,22 10,8 Z'" \
  -fill '#6a3a1c' -stroke none -draw "ellipse 24,8 14,3 0,360" \
  -fill '#2a4c8c' -draw "rectangle 11,13 37,15"
shadow "$room/teacup.png" "$room/teacup_shadow.png"

# Candle in a brass stick, its flame lit.
save_png "$room/candle.png" -size 30x72 xc:none \
  \( -size 30x30 radial-gradient:'rgba(255,200,90,0.6)-rgba(255,200,90,0)' \) -geometry +0+0 -compose over -composite \
  -fill '#b8902e' -stroke '#6a5018' -strokewidth 1 -draw "ellipse 15,66 13,4 0,360" \
  -draw "rectangle 12,54 18,64" -draw "ellipse 15,53 8,3 0,360" \
  -fill '#efe6c8' -stroke '#b0a480' -draw "rectangle 10,22 20,51" \
  -stroke '#202020' -draw "line 15,22 15,18" -stroke none \
  -fill '#ffb030' -draw "path 'M 15,4 C 20,12 20,18 15,19 C 10,18 10,12 15,4 Z'" \
  -fill '#fff2b0' -draw "ellipse 15,15 2,3 0,360"
shadow "$room/candle.png" "$room/candle_shadow.png"

# Spectacles: two round rims on a bridge, with their arms.
save_png "$room/spectacles.png" -size 64x26 xc:none \
  -fill 'rgba(200,220,235,0.25)' -stroke '#9a7a30' -strokewidth 2 \
  -draw "circle 18,14 18,4" -draw "circle 46,14 46,4" \
  -fill none -draw "arc 26,8 38,18 200,340" \
  -draw "line 8,12 2,8" -draw "line 56,12 62,8" \
  -stroke 'rgba(255,255,255,0.5)' -strokewidth 1 -draw "arc 11,7 21,17 200,260" -draw "arc 39,7 49,17 200,260"
hotspot "$room/spectacles.png" "$room/spectacles_hit.png" 4

# Pipe: a briar bowl and a curved black stem.
save_png "$room/pipe.png" -size 60x34 xc:none \
  -fill none -stroke '#1a1a1a' -strokewidth 4 -draw "path 'M 4,10 C 18,14 30,22 42,20'" \
  -stroke none -fill '#5a3218' -draw "roundrectangle 38,6 56,30 6,6" \
  -fill '#1a0e06' -draw "ellipse 47,8 7,3 0,360" \
  -fill 'rgba(255,220,180,0.3)' -draw "rectangle 41,10 43,26"

# Book: a closed volume in red cloth, pages showing, gold on the spine.
save_png "$room/book.png" -size 58x42 xc:none \
  -fill '#e8dfc4' -draw "polygon 10,8 54,4 54,30 10,36" \
  -fill '#6a1c1c' -stroke '#3a0c0c' -strokewidth 1 -draw "polygon 4,10 48,6 48,34 4,38" \
  -fill '#7c2424' -draw "polygon 4,10 10,8 10,36 4,38" \
  -stroke '#d6b260' -draw "line 5,16 9,15" -draw "line 5,30 9,29" \
  -fill none -draw "rectangle 18,14 40,28"

# Letter: a sealed envelope; the room shows it with its right end under the
# desk lamp's foot, and whole once found.
save_png "$room/letter_whole.png" -size 56x38 xc:none \
  -fill '#eadfc2' -stroke '#9c9070' -strokewidth 1 -draw "rectangle 2,4 53,33" \
  -fill none -draw "polyline 2,4 28,22 53,4" \
  -stroke 'rgba(90,70,40,0.4)' -draw "line 8,28 24,28" \
  -stroke none -fill '#8c1a1a' -draw "circle 28,22 28,27" -fill '#b03030' -draw "circle 28,22 28,24"
save_png "$room/letter.png" "$room/letter_whole.png" \
  \( +clone -alpha extract -fill black -draw "rectangle 44,0 56,38" \) -alpha off -compose CopyOpacity -composite

# Revolver: a dark steel barrel and cylinder, a wooden grip.
save_png "$room/revolver.png" -size 66x42 xc:none \
  -fill '#3a3e44' -stroke '#15171a' -strokewidth 1 -draw "rectangle 4,8 40,14" \
  -draw "rectangle 38,6 50,20" -draw "roundrectangle 26,12 42,22 3,3" \
  -fill '#4a3018' -draw "path 'M 42,18 L 52,18 L 62,36 L 50,38 Z'" \
  -fill none -stroke '#2a2d31' -strokewidth 2 -draw "arc 32,18 46,30 0,180" \
  -stroke 'rgba(255,255,255,0.25)' -strokewidth 1 -draw "line 6,9 38,9" \
  -stroke none -fill '#15171a' -draw "rectangle 2,9 5,13"

# Glove: tan leather, fingers together, thumb out.
save_png "$room/glove.png" -size 44x56 xc:none \
  -fill '#9a6a3a' -stroke '#5a3a1a' -strokewidth 1 \
  -draw "roundrectangle 10,6 17,30 3,3" -draw "roundrectangle 17,2 24,30 3,3" \
  -draw "roundrectangle 24,4 31,30 3,3" -draw "roundrectangle 31,10 37,32 3,3" \
  -draw "path 'M 12,26 L 4,18 C 0,16 -1,22 4,28 L 12,40 Z'" \
  -draw "roundrectangle 10,24 37,46 8,8" \
  -fill '#7a4a24' -draw "rectangle 11,44 36,53"

# Hat: a black bowler with a ribbon, hanging by its brim.
save_png "$room/hat.png" -size 66x42 xc:none \
  -fill '#16161a' -stroke '#050505' -strokewidth 1 -draw "ellipse 33,34 31,7 0,360" \
  -draw "path 'M 12,34 C 12,4 54,4 54,34 Z'" \
  -fill '#3a2a40' -stroke none -draw "rectangle 13,26 53,31" \
  -fill 'rgba(255,255,255,0.18)' -draw "ellipse 24,16 6,8 0,360"

# Compass: a brass case with its lid ring, a white face and the needle.
cticks=()
for a in 0 45 90 135 180 225 270 315; do
  cticks+=(-draw "translate 21,24 rotate $a line 0,-14 0,-11")
done
save_png "$room/compass.png" -size 42x44 xc:none \
  -fill '#c9a040' -stroke '#6a5018' -strokewidth 1 -draw "circle 21,4 21,1" \
  -draw "circle 21,24 21,5" \
  -fill '#f2ecd8' -draw "circle 21,24 21,9" \
  -stroke '#303030' "${cticks[@]}" \
  -stroke none -fill '#b02020' -draw "polygon 21,12 24,24 18,24" -fill '#202020' -draw "polygon 21,36 24,24 18,24" \
  -fill '#c9a040' -draw "circle 21,24 21,26"

# Inkwell: a squat dark glass bottle with a silver collar.
save_png "$room/inkwell.png" -size 38x36 xc:none \
  -fill '#141a2a' -stroke '#05070c' -strokewidth 1 -draw "path 'M 6,34 L 4,18 C 4,12 12,10 19,10 C 26,10 34,12 34,18 L 32,34 Z'" \
  -fill '#a8a8b0' -stroke '#5a5a60' -draw "rectangle 13,4 25,11" \
  -fill 'rgba(120,150,220,0.35)' -stroke none -draw "ellipse 11,22 2,7 0,360"

# The locked jewel box and what belongs to it: the box closed (an item
# puzzle) and open, the small silver key that opens it, the locket inside,
# and the two cursors shown over the box. A cursor's point is (9, 24): the
# tip of the key's shaft.
save_png "$room/box.png" -size 50x34 xc:none \
  -fill '#4a1c14' -stroke '#1e0a06' -strokewidth 1 -draw "roundrectangle 2,12 47,32 3,3" \
  -fill '#6a2a1c' -draw "roundrectangle 1,4 48,14 4,4" \
  -stroke none -fill '#c9a040' -draw "rectangle 1,13 48,14" -draw "rectangle 21,10 28,20" \
  -fill '#1e0a06' -draw "circle 24.5,15 24.5,16.5" -draw "rectangle 24,15 25,18" \
  -fill 'rgba(255,220,170,0.25)' -draw "rectangle 4,6 44,7"
save_png "$room/box_open.png" -size 50x50 xc:none \
  -fill '#6a2a1c' -stroke '#1e0a06' -strokewidth 1 -draw "path 'M 3,20 L 8,2 L 46,2 L 46,20 Z'" \
  -fill '#8c1c2c' -draw "path 'M 8,18 L 11,6 L 42,6 L 42,18 Z'" \
  -fill '#4a1c14' -draw "roundrectangle 2,28 47,48 3,3" \
  -fill '#8c1c2c' -stroke none -draw "rectangle 5,26 44,30" \
  -fill '#c9a040' -draw "rectangle 2,28 47,29" -draw "rectangle 21,29 28,36"
save_png "$room/locket.png" -size 22x26 xc:none \
  -fill none -stroke '#d9b24a' -strokewidth 1.5 -draw "circle 11,4 11,7" \
  -fill '#d9b24a' -stroke '#7a5a18' -strokewidth 1 -draw "ellipse 11,16 8,9 0,360" \
  -fill none -stroke '#a8801e' -draw "ellipse 11,16 5,6 0,360" \
  -stroke none -fill 'rgba(255,250,220,0.6)' -draw "ellipse 8,13 2,3 0,360"
save_png "$room/boxkey.png" -size 30x14 xc:none \
  -fill none -stroke '#c8cdd4' -strokewidth 3 -draw "circle 6,7 6,3" \
  -stroke none -fill '#c8cdd4' -draw "rectangle 10,6 28,8" -draw "rectangle 22,8 24,12" -draw "rectangle 26,8 28,11" \
  -fill none -stroke '#6a707a' -strokewidth 1 -draw "circle 6,7 6,1.5"
cursor() {
  local out=$1 metal=$2 edge=$3 mark=$4
  save_png "$out" -size 36x36 xc:none \
    -stroke "$edge" -strokewidth 4 -draw "line 9,24 24,10" \
    -stroke "$metal" -strokewidth 2 -draw "line 9,24 24,10" \
    -fill none -stroke "$edge" -strokewidth 4 -draw "circle 28,7 28,2" \
    -stroke "$metal" -strokewidth 2 -draw "circle 28,7 28,2" \
    -stroke "$edge" -strokewidth 1 -fill "$metal" -draw "polygon 12,21 16,25 14,27 10,23" \
    "${@:5}" -fill none -stroke "$mark" -strokewidth 2 -draw "circle 27,28 27,33"
}
cursor "$room/cursor_key_ready.png" '#e8c860' '#3a2808' '#40c060'
cursor "$room/cursor_key_unready.png" '#a0a4aa' '#303236' '#d03030' -stroke '#d03030' -strokewidth 2 \
  -draw "line 23,32 31,24"

# ---------------------------------------------------------------------------
# Pictures every scene shares.

# Darkness: tiles of 320 x 240, so five of them cover the screen from any
# mouse position; the lit tile has a clear patch in the middle.
save_png "$common/mask_dark.png" -size 320x240 xc:'rgba(2,4,10,0.94)'
save_png "$common/mask_light.png" -size 320x240 xc:'rgb(2,4,10)' \
  \( -size 320x240 -define gradient:radii=160,120 radial-gradient:black-white -level 35%,85% -evaluate multiply 0.94 \) \
  -alpha off -compose CopyOpacity -composite

# The eye marker of an observed object.
save_png "$common/eye.png" -size 34x22 xc:none \
  -fill '#f4efe0' -stroke '#2a2a2a' -strokewidth 1.5 -draw "path 'M 2,11 C 10,1 24,1 32,11 C 24,21 10,21 2,11 Z'" \
  -fill '#3a6a9a' -stroke none -draw "circle 17,11 17,16" -fill '#101010' -draw "circle 17,11 17,13.5" \
  -fill white -draw "circle 19,9 19,10"

# The miss cross: two red strokes with a dark rim.
save_png "$assets/ui/common/misc/cross.png" -size 36x36 xc:none \
  -stroke 'rgba(0,0,0,0.6)' -strokewidth 8 -draw "line 7,7 29,29" -draw "line 29,7 7,29" \
  -stroke '#d42a20' -strokewidth 5 -draw "line 7,7 29,29" -draw "line 29,7 7,29"

# The chain line: a glowing gold beam, stretched between two chained objects.
save_png "$ho/combo_line.png" -size 64x10 xc:none \
  -fill 'rgba(255,210,90,0.35)' -draw "rectangle 0,1 63,8" \
  -fill 'rgba(255,235,150,0.8)' -draw "rectangle 0,3 63,6" \
  -fill 'rgba(255,255,230,1)' -draw "rectangle 0,4 63,5"

# An animation sheet: frames side by side in rows, with the ".xml" that describes it.
# Arguments: output base name (no extension), frame width, height, frame
# count, the animation script, then a function that draws frame i to a file.
# The engine loads no picture wider or taller than 1024 pixels, so a sheet
# whose frames would not fit in one row wraps them into rows; each frame's
# place in the sheet is written to the animation's frame list.
sheet() {
  local base=$1 w=$2 h=$3 n=$4 script=$5 draw=$6 name tmp i r
  local rx=${REGX:-$((w / 2))} ry=${REGY:-$((h / 2))}
  local cols=$((1024 / w)) rows
  if ((cols < 1)); then cols=1; fi
  if ((cols > n)); then cols=$n; fi
  rows=$(((n + cols - 1) / cols))
  name=$(basename "$base")
  tmp=$(mktemp -d)
  for ((i = 0; i < n; i++)); do
    "$draw" "$i" "$tmp/$(printf '%02d' "$i").png"
  done
  # A short last row is padded with clear frames so every row is as wide.
  for ((i = n; i < rows * cols; i++)); do
    convert -size "${w}x$h" xc:none "$tmp/$(printf '%02d' "$i").png"
  done
  local rowargs=()
  for ((r = 0; r < rows; r++)); do
    rowargs+=("(")
    for ((i = r * cols; i < (r + 1) * cols; i++)); do rowargs+=("$tmp/$(printf '%02d' "$i").png"); done
    rowargs+=(+append ")")
  done
  save_png "$base.png" "${rowargs[@]}" -background none -append
  rm -rf "$tmp"
  {
    echo '<?xml version="1.0"?>'
    echo "<sequence name=\"$name\" source=\"$name.png\">"
    echo "  <img name=\"$name.png\" mask=\"\" w=\"$((w * cols))\" h=\"$((h * rows))\" regx=\"$rx\" regy=\"$ry\"/>"
    echo "  <framelist>"
    for ((i = 0; i < n; i++)); do
      echo "    <frame name=\"f$i\" x=\"$((w * (i % cols)))\" y=\"$((h * (i / cols)))\" w=\"$w\" h=\"$h\" regx=\"$rx\" regy=\"$ry\"/>"
    done
    echo "  </framelist>"
    echo "  <script luascript=\"$script\"/>"
    echo "</sequence>"
  } >"$base.xml"
}
framelist() { local n=$1 i out=""; for ((i = 1; i <= n; i++)); do out+="${out:+, }$i"; done; echo "$out"; }

# The halo round a chained object: a gold ring that breathes.
halo_frame() {
  local i=$1 out=$2
  local r; r=$(awk -v i="$i" 'BEGIN { printf "%.1f", 30 + 3 * sin(i * 3.14159265 / 4) }')
  save_png "$out" -size 72x72 xc:none \
    -fill none -stroke 'rgba(255,200,80,0.35)' -strokewidth 8 -draw "circle 36,36 36,$(awk -v r="$r" 'BEGIN { print 36 - r }')" \
    -stroke 'rgba(255,236,160,0.95)' -strokewidth 2.5 -draw "circle 36,36 36,$(awk -v r="$r" 'BEGIN { print 36 - r }')"
}
sheet "$ho/combohaloanim/combohaloanim" 72 72 8 \
  "function DoAnim() delay(70); while true do frames{$(framelist 8)}; end end" halo_frame

# The lightning bolt: 392 pixels tall, pointing up, flickering over six frames
# and fading in the last two; drawn with additive blending, so its ground is
# clear.
bolt_frame() {
  local i=$1 out=$2 j x y pts glow
  RANDOM=$((400 + i % 3))
  pts="24,2"; x=24
  for ((y = 26; y <= 390; y += 24)); do
    x=$((24 + RANDOM % 20 - 10)); pts+=" $x,$y"
  done
  case $i in 4) glow=0.6 ;; 5) glow=0.3 ;; *) glow=1 ;; esac
  save_png "$out" -size 48x392 xc:none \
    -fill none -stroke "rgba(120,160,255,$(awk -v g="$glow" 'BEGIN { print 0.35 * g }'))" -strokewidth 9 -draw "polyline $pts" \
    -blur 0x3 \
    -stroke "rgba(200,220,255,$(awk -v g="$glow" 'BEGIN { print 0.8 * g }'))" -strokewidth 3.5 -draw "polyline $pts" \
    -stroke "rgba(255,255,255,$glow)" -strokewidth 1.5 -draw "polyline $pts"
}
sheet "$anim/lightning" 48 392 6 "function DoAnim() delay(50); frames{$(framelist 6)}; end" bolt_frame

# The magnifying glass over a hinted object: it sways a little.
mag_frame() {
  local i=$1 out=$2 a
  a=$(awk -v i="$i" 'BEGIN { printf "%.1f", 8 * sin(i * 3.14159265 / 4) }')
  save_png "$out" -size 80x80 xc:none \
    -draw "translate 40,40 rotate $a stroke '#3a2412' stroke-width 8 line 12,12 30,30" \
    -draw "translate 40,40 rotate $a fill 'rgba(190,225,255,0.30)' stroke '#d9b24a' stroke-width 5 circle 0,0 0,-20" \
    -draw "translate 40,40 rotate $a fill none stroke 'rgba(255,255,255,0.6)' stroke-width 2 arc -14,-14 6,6 200,260"
}
sheet "$ho/magnifyingglassanim/mag_glassanim" 80 80 8 \
  "function DoAnim() delay(90); while true do frames{$(framelist 8)}; end end" mag_frame

# The door cursor: an open door with an arrow that nudges through it.
door_frame() {
  local i=$1 out=$2 dx
  dx=$(((i < 3 ? i : 6 - i) * 2))
  save_png "$out" -size 48x48 xc:none \
    -fill '#2a1a10' -stroke '#f4ecd8' -strokewidth 2 -draw "rectangle 10,6 34,44" \
    -fill '#8a5a2e' -draw "polygon 10,6 22,10 22,46 10,44" \
    -fill '#f4ecd8' -stroke '#1a1a1a' -strokewidth 1 \
    -draw "polygon $((24 + dx)),20 $((36 + dx)),20 $((36 + dx)),14 $((46 + dx)),25 $((36 + dx)),36 $((36 + dx)),30 $((24 + dx)),30"
}
sheet "$ho/doorcursoranim/doorcursoranim" 48 48 6 \
  "function DoAnim() delay(100); while true do frames{$(framelist 6)}; end end" door_frame

# The pointer with a question mark that the items lesson shows: an item is
# picked, then clicked where it belongs.
save_png "$ho/cursor_question.png" -size 48x48 xc:none \
  -fill '#f4ecd8' -stroke '#1a1a1a' -strokewidth 1.5 -draw "polygon 4,4 4,34 11,27 17,40 22,38 16,25 26,25" \
  -fill '#d9b24a' -stroke '#3a2808' -strokewidth 1.5 -draw "circle 35,14 35,3" \
  -stroke none -fill '#2a1a10' -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -pointsize 16 \
  -gravity center -annotate +11-10 '?'

# The miss penalty: three letters z rising and fading beside the cursor.
zzz_frame() {
  local i=$1 out=$2 k args=() x y s a
  for k in 0 1 2; do
    y=$(((50 - 16 * k) - i * 2)); x=$((8 + 16 * k)); s=$((6 + 2 * k))
    a=$(awk -v i="$i" -v k="$k" 'BEGIN { v = 1 - 0.1 * i + 0.05 * k; if (v < 0.2) v = 0.2; printf "%.2f", v }')
    args+=(-stroke "rgba(230,236,255,$a)" -draw "polyline $x,$((y - s)) $((x + s)),$((y - s)) $x,$y $((x + s)),$y")
  done
  save_png "$out" -size 64x64 xc:none -fill none -strokewidth 2.5 "${args[@]}"
}
sheet "$anim/anim_zzz" 64 64 6 \
  "function DoAnim() delay(160); while true do frames{$(framelist 6)}; end end" zzz_frame

# The pencil stroke that crosses out a list entry, drawn left to right over
# 20 frames across a 98-pixel cell; the list stops it where the text ends.
cross_frame() {
  local i=$1 out=$2 x
  x=$((2 + (i + 1) * 94 / 20))
  save_png "$out" -size 98x12 xc:none \
    -fill none -stroke 'rgba(40,32,24,0.9)' -strokewidth 2 -draw "path 'M 2,7 Q $(((x + 2) / 2)),4 $x,6'"
}
REGX=0 REGY=6 sheet "$assets/ui/anim/crossout/crossout" 98 12 20 \
  "function DoAnim() delay(30); frames{$(framelist 20)}; end" cross_frame

# The patrol's footsteps outside the door: a pair of shoe prints that fall in
# turn, with the knock of each step drawn as arcs. Three strengths, from far
# off to right outside; the footsteps change strength without restarting.
klak_frame() {
  local i=$1 out=$2 a=$KLAK_ALPHA arcs=$KLAK_ARCS x k args=()
  # Left print on even frames, right print on odd ones, both faint between.
  for k in 0 1; do
    x=$((30 + 36 * k))
    local on=$(( (i % 2) == k ? 1 : 0 ))
    local alpha; alpha=$(awk -v a="$a" -v on="$on" 'BEGIN { printf "%.2f", on ? a : a * 0.35 }')
    args+=(-fill "rgba(235,225,200,$alpha)" -stroke none
      -draw "ellipse $x,$((30 - 6 * k)) 7,11 0,360" -draw "ellipse $x,$((46 - 6 * k)) 5,5 0,360")
  done
  for ((k = 1; k <= arcs; k++)); do
    local r=$((10 + 8 * k + 2 * (i % 2)))
    local cx=$((30 + 36 * (i % 2)))
    local alpha; alpha=$(awk -v a="$a" -v k="$k" 'BEGIN { printf "%.2f", a * (1 - 0.25 * k) }')
    args+=(-fill none -stroke "rgba(255,240,210,$alpha)" -strokewidth 2
      -draw "arc $((cx - r)),$((32 - r)) $((cx + r)),$((32 + r)) 200,340")
  done
  save_png "$out" -size 96x64 xc:none "${args[@]}"
}
for stage in 1 2 3; do
  KLAK_ALPHA=$(awk -v s="$stage" 'BEGIN { printf "%.2f", 0.3 + 0.3 * s }') KLAK_ARCS=$stage \
    sheet "$anim/anim_klak0$stage" 96 64 4 \
    "function DoAnim() delay($((300 - 50 * stage))); while true do frames{$(framelist 4)}; end end" klak_frame
done

# The caught screen: the study's door thrown open, lamplight falling across
# the floor and the constable's shadow in it.
caught="$ho/caught"
mkdir -p "$caught"
save_jpg "$caught/caught_bg.jpg" -size 800x600 xc:'#07090d' \
  -fill '#10151c' -draw "rectangle 0,0 800,420" -fill '#1a130d' -draw "rectangle 0,420 800,600" \
  -fill '#2b1d12' -draw "rectangle 300,90 500,420" \
  -fill '#e8c987' -draw "rectangle 318,104 482,420" \
  -fill 'rgba(232,201,135,0.55)' -draw "polygon 318,420 482,420 700,600 100,600" \
  -fill '#0b0907' -draw "ellipse 400,190 26,30 0,360" -draw "polygon 350,225 450,225 470,420 330,420" \
  -draw "rectangle 372,150 428,168" -draw "ellipse 400,150 36,10 180,360" \
  -draw "polygon 380,420 420,420 520,600 280,600" \
  -fill '#f6e2a8' -draw "circle 468,300 468,291" \
  -blur 0x1.2

# ---------------------------------------------------------------------------
# The storeroom off the study, 800 x 600, and the door that leads to it. The
# storeroom is a bare box room of dark planks lit by one hanging bulb: the
# doorway back to the lamplit study on the left with the light switch beside
# it, two shelves of jars and tins on the back wall, crates on the right and
# the closed door to the corridor, where the patrol is heard, at the far
# right. As in the study, what is worth looking at stands above y = 445.
store="$assets/rooms/storeroom01"
mkdir -p "$store"

RANDOM=2213
planks=()
for ((x = 0; x < 800; x += 42)); do
  shade=$((RANDOM % 3))
  planks+=(-fill "$(case $shade in 0) echo '#2a1e15' ;; 1) echo '#2f2218' ;; *) echo '#261b13' ;; esac)"
    -draw "rectangle $x,0 $((x + 41)),372" -fill 'rgba(0,0,0,0.45)' -draw "line $x,0 $x,372")
done
boards=()
for ((y = 384; y < 600; y += 22)); do
  boards+=(-draw "line 0,$y 800,$y")
done
# Jars and tins on the two shelves, leaving gaps for what lies there.
jars=()
jar_colours=('#3c4a3a' '#4a3a2a' '#56492c' '#38403f' '#503028')
for shelf in 0 1; do
  floor=$((shelf == 0 ? 148 : 258)); x=226
  while ((x < 594)); do
    w=$((16 + RANDOM % 14)); h=$((26 + RANDOM % 22))
    if { ((shelf == 0)) && ((x > 244 && x < 296)); } || { ((shelf == 0)) && ((x > 430 && x < 486)); } ||
       { ((shelf == 1)) && ((x > 324 && x < 376)); } || { ((shelf == 1)) && ((x > 480 && x < 560)); }; then
      x=$((x + 6)); continue
    fi
    ((x + w > 594)) && w=$((594 - x))
    c=${jar_colours[$((RANDOM % 5))]}
    jars+=(-fill "$c" -draw "roundrectangle $x,$((floor - h)) $((x + w - 1)),$floor 3,3")
    jars+=(-fill 'rgba(0,0,0,0.35)' -draw "rectangle $x,$((floor - h)) $((x + w - 1)),$((floor - h + 4))")
    jars+=(-fill 'rgba(255,240,200,0.10)' -draw "rectangle $((x + 3)),$((floor - h + 8)) $((x + 5)),$((floor - 4))")
    x=$((x + w + 4))
  done
done

save_jpg "$store/bg.jpg" \
  -size 800x600 xc:'#21170f' "${planks[@]}" \
  \( -size 800x600 xc:none -seed 23 +noise Random -channel A -evaluate set 5% +channel \) -compose over -composite \
  -fill '#3a2a1c' -draw "rectangle 0,366 800,378" \
  -fill '#191109' -draw "rectangle 0,378 800,600" \
  -stroke 'rgba(0,0,0,0.6)' -strokewidth 2 "${boards[@]}" -stroke none \
  \
  -fill '#120c07' -draw "rectangle 40,86 152,440" \
  -fill '#4a3422' -draw "rectangle 30,76 162,88" -draw "rectangle 30,76 42,442" -draw "rectangle 150,76 162,442" \
  \
  -fill '#4a3a26' -draw "rectangle 176,232 196,268" -fill '#2a2016' -draw "rectangle 180,236 192,264" \
  \
  -fill '#3a2818' -draw "rectangle 214,150 604,160" -draw "rectangle 214,260 604,270" \
  -fill '#2a1c10' -draw "rectangle 220,160 228,200" -draw "rectangle 590,160 598,200" \
  -draw "rectangle 220,270 228,310" -draw "rectangle 590,270 598,310" \
  "${jars[@]}" \
  \
  -stroke '#0c0805' -strokewidth 2 -draw "line 400,0 400,70" -stroke none \
  -fill '#3a3226' -draw "rectangle 392,66 408,76" \
  -fill '#5c5648' -draw "ellipse 400,90 12,15 0,360" \
  \
  -fill '#3b2716' -draw "rectangle 480,344 640,440" -fill '#4a321c' -draw "rectangle 486,350 634,434" \
  -stroke '#2a1a0e' -strokewidth 3 -draw "line 486,350 634,434" -draw "line 634,350 486,434" -stroke none \
  -fill '#36240f' -draw "rectangle 500,296 620,344" -fill '#452e18' -draw "rectangle 506,300 614,340" \
  -stroke '#2a1a0e' -strokewidth 2 -draw "line 506,320 614,320" -stroke none \
  \
  -fill '#2e1e12' -draw "rectangle 690,70 784,436" -fill '#3a2616' -draw "rectangle 700,82 774,250" \
  -draw "rectangle 700,262 774,426" -fill '#b08a44' -draw "circle 710,262 710,266" \
  -fill 'rgba(255,210,140,0.35)' -draw "rectangle 692,436 782,440" \
  \
  -fill '#0e0a06' -draw "ellipse 636,180 3,3 0,360" \
  \( -size 800x600 radial-gradient:'rgba(0,0,0,0)-rgba(0,0,0,0.55)' \) -compose over -composite

# The bulb's light: the lit glass and the warm cast round it. A light source
# of the scene, shown only while the room is lit.
save_png "$store/bulb.png" -size 300x200 xc:none \
  \( -size 300x200 radial-gradient:'rgba(255,214,140,0.38)-rgba(255,214,140,0)' \) -compose over -composite \
  -fill '#fff2c0' -stroke '#e0b050' -strokewidth 1 -draw "ellipse 150,90 12,15 0,360" \
  -fill '#ffffff' -stroke none -draw "ellipse 147,86 4,6 0,360"

# The doorway back to the study: the frame and the lamplit room beyond it,
# the door leaf swung open against the wall.
save_png "$store/studydoor.png" -size 136x370 xc:none \
  -fill '#4a3422' -draw "rectangle 0,0 132,12" -draw "rectangle 0,0 12,366" -draw "rectangle 120,0 132,366" \
  \( -size 108x354 gradient:'#6a5030-#2a1c10' \) -geometry +12+12 -compose over -composite \
  -fill 'rgba(255,220,150,0.35)' -draw "polygon 12,366 120,366 132,370 0,370" \
  -fill '#1e3238' -draw "rectangle 12,12 120,200" -fill '#6e5326' -draw "rectangle 30,60 90,120" \
  -fill '#2c4a3e' -draw "rectangle 36,66 84,114" \
  -fill '#5a3b24' -draw "rectangle 12,250 120,270" \
  -fill '#6a4a2c' -stroke '#2a1a0e' -strokewidth 1 -draw "polygon 120,12 134,2 134,368 120,366" -stroke none

# The light switch: a round brass plate with its lever, up (on).
save_png "$store/switch.png" -size 30x46 xc:none \
  -fill '#b08a44' -stroke '#5a4018' -strokewidth 1 -draw "roundrectangle 2,2 27,43 6,6" \
  -fill '#2a1a0e' -draw "circle 15,23 15,28" \
  -fill '#d8d0c0' -stroke '#3a3226' -draw "roundrectangle 12,8 18,24 2,2" \
  -stroke none -fill 'rgba(255,255,255,0.35)' -draw "rectangle 5,5 7,40"

# What lies in the storeroom.
# A green wine bottle, its cork in.
save_png "$store/bottle.png" -size 24x66 xc:none \
  -fill '#1e5a2e' -stroke '#0c2a14' -strokewidth 1 \
  -draw "path 'M 9,2 L 15,2 L 15,18 C 22,24 22,28 22,34 L 22,62 C 22,64 2,64 2,62 L 2,34 C 2,28 2,24 9,18 Z'" \
  -fill '#a07848' -stroke none -draw "rectangle 9,0 15,6" \
  -fill '#e8dcb8' -draw "rectangle 4,38 20,52" -fill '#8c1a1a' -draw "rectangle 6,42 18,44" \
  -fill 'rgba(200,255,210,0.35)' -draw "rectangle 5,26 7,60"
# A brown paper parcel tied with string.
save_png "$store/parcel.png" -size 62x42 xc:none \
  -fill '#a8804c' -stroke '#5a4020' -strokewidth 1 -draw "rectangle 2,8 59,40" \
  -fill '#b89058' -draw "polygon 2,8 12,2 60,2 59,8" \
  -stroke '#e8dcc0' -strokewidth 2 -draw "line 30,2 30,40" -draw "line 2,24 59,24" \
  -fill none -draw "ellipse 30,8 6,3 0,360"
# Scissors hanging open on a nail.
save_png "$store/scissors.png" -size 34x58 xc:none \
  -fill none -stroke '#1a1a1a' -strokewidth 4 -draw "circle 9,10 9,3" -draw "circle 25,10 25,3" \
  -stroke '#b8bcc4' -strokewidth 3 -draw "line 12,16 22,54" -draw "line 22,16 12,54" \
  -stroke '#6a6e76' -strokewidth 1 -draw "line 13,18 21,52" \
  -stroke none -fill '#3a3a3a' -draw "circle 17,33 17,35"
# An umbrella, furled, leaning on its handle.
save_png "$store/umbrella.png" -size 44x150 xc:none \
  -fill none -stroke '#6a4022' -strokewidth 5 -draw "arc 4,2 26,24 180,360" \
  -stroke '#6a4022' -strokewidth 4 -draw "line 25,13 25,30" \
  -stroke none -fill '#1a1c2a' -draw "path 'M 25,28 C 38,40 36,110 27,140 L 23,140 C 14,110 12,40 25,28 Z'" \
  -fill '#2a2c40' -draw "path 'M 25,34 C 31,60 30,110 26,136 L 24,136 C 24,100 24,60 25,34 Z'" \
  -stroke '#c0c0c0' -strokewidth 2 -draw "line 25,140 25,148" -stroke none \
  -fill '#8c7a50' -draw "rectangle 18,70 32,74"
# A lace-up boot.
save_png "$store/boot.png" -size 60x52 xc:none \
  -fill '#3a2616' -stroke '#140c06' -strokewidth 1 \
  -draw "path 'M 10,2 L 30,2 L 32,30 C 44,32 56,36 57,44 L 57,49 L 4,49 L 6,30 Z'" \
  -fill '#1a100a' -draw "rectangle 4,44 57,50" \
  -stroke '#c8b890' -draw "line 14,8 28,10" -draw "line 14,14 28,16" -draw "line 14,20 28,22" -stroke none \
  -fill 'rgba(255,230,200,0.2)' -draw "ellipse 44,38 8,3 0,360"
# A claw hammer.
save_png "$store/hammer.png" -size 70x34 xc:none \
  -fill '#8a5a2e' -stroke '#3a2410' -strokewidth 1 -draw "roundrectangle 2,15 50,21 3,3" \
  -fill '#5a5e66' -stroke '#202226' -draw "path 'M 48,6 L 58,6 L 58,30 L 48,30 Z'" \
  -draw "path 'M 58,10 L 66,4 L 68,8 L 60,14 Z'" -draw "path 'M 58,26 L 66,32 L 68,28 L 60,22 Z'" \
  -stroke none -fill 'rgba(255,255,255,0.3)' -draw "rectangle 50,8 52,28"
# The battery of the hint: a dry cell with its brass cap and a flash on the
# label, as on the HUD's battery button.
save_png "$store/battery.png" -size 26x48 xc:none \
  -fill '#b08a44' -stroke '#5a4018' -strokewidth 1 -draw "rectangle 9,1 16,6" \
  -fill '#2a5a9a' -stroke '#10243c' -draw "roundrectangle 2,5 23,46 3,3" \
  -fill '#d8d0b8' -stroke none -draw "rectangle 2,14 23,36" \
  -fill '#e8b020' -stroke '#5a3a08' -draw "polygon 14,16 7,27 12,27 10,35 18,23 13,23" \
  -stroke none -fill 'rgba(255,255,255,0.3)' -draw "rectangle 5,8 7,44"
# A small brass hand bell with a wooden handle.
save_png "$store/bell.png" -size 40x48 xc:none \
  -fill '#5a3a1c' -stroke '#2a1a0a' -strokewidth 1 -draw "roundrectangle 16,1 24,16 3,3" \
  -fill '#d0a040' -stroke '#6a4a14' -draw "path 'M 20,14 C 30,14 31,24 32,36 L 37,42 L 3,42 L 8,36 C 9,24 10,14 20,14 Z'" \
  -fill '#8a6a24' -draw "circle 20,45 20,42" \
  -stroke none -fill 'rgba(255,250,220,0.45)' -draw "ellipse 13,28 3,9 0,360"

# The door to the storeroom in the study, between the picture and the
# bookcase: a panelled door left ajar on the dark beyond, standing behind the
# desk; the desk lamp in front of it is cut out, so the room's lamp shows.
save_png "$room/storedoor.png" -size 94x290 xc:none \
  -fill '#2a1a10' -draw "rectangle 0,0 93,289" \
  -fill '#07080a' -draw "rectangle 8,8 85,289" \
  -fill '#5a3a22' -draw "polygon 8,8 66,14 66,289 8,289" \
  -fill '#4a301c' -draw "rectangle 16,28 58,128" -draw "rectangle 16,146 58,280" \
  -fill '#63432a' -draw "rectangle 20,32 54,124" -draw "rectangle 20,150 54,276" \
  -fill '#c9a040' -draw "circle 58,150 58,154" \
  \( -size 94x290 xc:none -fill 'rgba(255,210,130,0.28)' -draw "ellipse 76,270 70,90 0,360" -blur 0x12 \) \
  -compose over -composite \
  \( -size 94x290 xc:white -fill black \
     -draw "polygon 45,235 107,235 97,213 55,213" -draw "rectangle 72,232 80,289" \
     -draw "ellipse 76,286 24,7 0,360" \) -alpha off -compose CopyOpacity -composite

# The letter's story popup: the letter unfolded, in the professor's hand, and
# the frame round every story popup with its close button.
font_hand=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf
# The band along the top is left bare for the caption that other languages
# show there, and the bottom right corner for the close button.
save_png "$room/popup_letter.png" -size 380x260 xc:'#efe4c6' \
  \( -size 380x260 xc:none -seed 31 +noise Random -channel A -evaluate set 6% +channel \) -compose over -composite \
  -fill 'rgba(120,90,40,0.18)' -draw "rectangle 0,143 380,146" \
  -font "$font_hand" -fill '#2a2030' -pointsize 15 \
  -annotate +28+66 'My dear friend,' \
  -annotate +28+96 'Should anything happen to me, look in the' \
  -annotate +28+118 'little storeroom behind my study. What I' \
  -annotate +28+140 'found is hidden there, among the old things' \
  -annotate +28+162 'nobody looks at twice. Trust no one who' \
  -annotate +28+184 'comes asking for it at night.' \
  -annotate +200+222 '- H. A.' \
  -fill 'rgba(140,26,26,0.8)' -draw "circle 60,222 60,236"
popup="$ho/popup"
mkdir -p "$popup"
save_png "$popup/border.png" -size 396x276 xc:none \
  -fill none -stroke '#3a2412' -strokewidth 8 -draw "rectangle 4,4 391,271" \
  -stroke '#c9a040' -strokewidth 2 -draw "rectangle 4,4 391,271" -draw "rectangle 9,9 386,266"
close_button() {
  local out=$1 fill=$2 cross=$3
  save_png "$out" -size 30x30 xc:none \
    -fill "$fill" -stroke '#2a1a0e' -strokewidth 2 -draw "circle 15,15 15,2" \
    -stroke "$cross" -strokewidth 3 -draw "line 10,10 20,20" -draw "line 20,10 10,20"
}
close_button "$popup/close_up.png" '#8c2a20' '#f4ecd8'
close_button "$popup/close_down.png" '#5a1a14' '#d8ccb0'
close_button "$popup/close_over.png" '#b8382a' '#ffffff'
close_button "$popup/close_disabled.png" '#5a5a5a' '#9a9a9a'
