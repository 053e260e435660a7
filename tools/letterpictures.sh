#!/usr/bin/env bash
# Makes the pictures of the two letter puzzles with ImageMagick (installed by
# tools/install-deps.sh): for the headline puzzle the printer's desk with its
# frame and type case and one metal type block per letter, the colon, the
# apostrophe and the space; for the word search the notepad, the word
# buttons, the rubber band's cap and body and the picture beside the
# notepad; and the hand cursor shown while a block is carried. The pictures
# are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headline="$root/assets/minigames/headline"
search="$root/assets/minigames/wordsearch"
ui="$root/assets/ui"
mkdir -p "$headline" "$search" "$ui/wordsearch" "$ui/common/buttons" "$ui/common/misc" "$ui/common/cursors"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
save_jpg() { local out=$1; shift; convert "$@" -strip -quality 85 -sampling-factor 2x2 "$out"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# The desk, 800 x 600: dark wood; a steel chase around the frame's 4 x 14
# slots (centres from (148, 67), 39 x 54 apart) and the wooden type case
# with its three rows of compartments below (the places' centres).
case_cells=""
for run in "0 4 199 350" "4 2 410 350" "6 3 527 350" "9 4 194 409" "13 2 405 409" "15 3 526 409" \
           "18 4 112 464" "22 3 312 464" "25 1 476 464" "26 4 533 464"; do
  set -- $run
  for ((k = 0; k < $2; ++k)); do
    x=$(($3 + 39 * k)); y=$4
    case_cells+=" rectangle $((x - 19)),$((y - 26)) $((x + 19)),$((y + 26))"
  done
done
save_jpg "$headline/bg.jpg" -size 800x600 xc:'#3a2618' -attenuate 0.35 +noise Gaussian \
  -motion-blur 0x25+0 \
  -fill '#565c63' -stroke '#2b2f33' -strokewidth 3 -draw "roundrectangle 116,28 696,268 8,8" \
  -fill '#2c3035' -stroke none -draw "rectangle 126,38 686,258" \
  -fill '#7a5534' -stroke '#2a1a0e' -strokewidth 3 -draw "roundrectangle 82,314 700,500 6,6" \
  -fill '#4a3020' -stroke '#2a1a0e' -strokewidth 2 -draw "$case_cells" \
  -fill '#c9b27a' -stroke none -font "$font" -pointsize 15 -annotate +120+298 'THE FRONT PAGE' \
  -annotate +540+298 'TYPE CASE'

# A type block, 38 x 52: a metal face with the letter standing out in ink.
block() {
  local out=$1 text=$2
  local args=(-size 38x52 xc:none -fill '#b9bcc0' -stroke '#55595e' -strokewidth 2
              -draw "roundrectangle 1,1 36,50 4,4" -stroke none -fill '#d7d9dc' -draw "rectangle 4,4 33,8")
  if [ -n "$text" ]; then
    args+=(-fill '#141414' -font "$font" -pointsize 30 -gravity center -annotate +0+2 "$text")
  fi
  save_png "$out" "${args[@]}"
}
for letter in {a..z}; do
  block "$headline/block_$letter.png" "${letter^^}"
done
block "$headline/block_collen.png" ":"
block "$headline/block_apostrophe.png" "'"
block "$headline/block_space.png" ""

# The notepad, 580 x 480: lined paper with a red margin and a spiral top.
lines=""
for ((y = 70; y < 470; y += 24)); do lines+=" line 12,$y 567,$y"; done
rings=""
for ((x = 40; x < 560; x += 36)); do rings+=" circle $x,14 $x,20"; done
save_png "$ui/wordsearch/notepad.png" -size 580x480 xc:none \
  -fill '#f6f0dc' -stroke '#8c7f62' -strokewidth 2 -draw "roundrectangle 2,8 577,477 10,10" \
  -stroke '#b7cde0' -strokewidth 1 -draw "$lines" \
  -stroke '#d88a8a' -draw "line 52,30 52,470" -draw "line 270,30 270,470" \
  -fill '#4b4b4b' -stroke '#1f1f1f' -draw "$rings"

# The word buttons, 24 x 24 (shown at half size): an empty box, and a box
# with a tick once the word is found.
save_png "$ui/common/buttons/ws_up.png" -size 24x24 xc:none \
  -fill '#fffdf4' -stroke '#3a3a3a' -strokewidth 2 -draw "roundrectangle 2,2 21,21 3,3"
save_png "$ui/common/buttons/ws_down.png" -size 24x24 xc:none \
  -fill '#fffdf4' -stroke '#3a3a3a' -strokewidth 2 -draw "roundrectangle 2,2 21,21 3,3" \
  -fill none -stroke '#1f7a2e' -strokewidth 3 -draw "polyline 5,12 10,18 20,5"

# The rubber band: a half ring as its cap (open to the right, mirrored for
# the far end) and a body of 20 pixels stretched along the selection.
save_png "$ui/common/misc/rubberband_end.png" -size 24x22 xc:none \
  -fill none -stroke 'rgba(206,60,40,0.85)' -strokewidth 3 -draw "arc 2,2 40,19 90,270"
save_png "$ui/common/misc/rubberband_body.png" -size 20x22 xc:none \
  -stroke 'rgba(206,60,40,0.85)' -strokewidth 3 -draw "line 0,2 19,2" -draw "line 0,19 19,19"

# Beside the notepad, 130 x 300: a pinned snapshot of the harbour at night.
save_png "$search/left.png" -size 130x300 xc:none \
  -fill '#efe9da' -stroke '#6c634f' -strokewidth 2 -draw "rectangle 4,4 125,295" \
  \( -size 106x200 gradient:'#1a2a44-#3d5770' \
     -fill '#101820' -draw "rectangle 0,150 106,200" \
     -fill '#2b2218' -draw "polygon 10,150 40,120 70,150" -draw "rectangle 60,110 66,150" \
     -fill '#f2d27a' -draw "circle 80,40 80,48" \) -geometry +12+14 -composite \
  -fill '#2a2a2a' -stroke none -font "$sans" -pointsize 13 -annotate +18+250 'THE DOCKS' \
  -fill '#b03a2e' -draw "circle 65,10 65,16"

# The hand cursor the puzzles share is made by puzzlepictures.py.
