#!/usr/bin/env bash
# Makes the sample game's interface pictures with ImageMagick (installed by
# tools/install-deps.sh): the two mouse cursors, the button states, the panel
# of dialogs, the main menu's background and the backgrounds of the screens
# that have no picture of their own (the level select, the puzzles, the high
# scores). The pictures are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui="$root/assets/ui"
mkdir -p "$ui/common/cursors" "$ui/common/bg" "$ui/mainmenu" "$ui/backgrounds" "$ui/hiscore"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
save_jpg() { local out=$1; shift; convert "$@" -strip -quality 82 -sampling-factor 2x2 "$out"; }

# An arrow pointing up-left with its tip at (0, 0): ivory fill, dark outline.
arrow="path 'M 1,1 L 1,22 L 6,17 L 10,26 L 14,24 L 10,15 L 17,15 Z'"
save_png "$ui/common/cursors/genericcursorsoftware.png" \
  -size 32x32 xc:none -fill '#f4ecd8' -stroke '#1a1a1a' -strokewidth 1.5 -draw "$arrow"
# The hardware cursor is the same arrow with a faint shadow.
save_png "$ui/common/cursors/genericcursorhardware.png" \
  -size 32x32 xc:none \
  \( -size 32x32 xc:none -fill 'rgba(0,0,0,0.35)' -draw "translate 2,2 $arrow" -blur 0x1 \) -composite \
  -fill '#f4ecd8' -stroke '#1a1a1a' -strokewidth 1.5 -draw "$arrow"

# Buttons, 220 x 48: a rounded plate with a brass rim; lighter on hover,
# darker and pressed down one pixel when held.
button() {
  local out=$1 top=$2 bottom=$3 rim=$4 shift=$5
  save_png "$out" -size 220x48 xc:none \
    \( -size 216x44 "gradient:$top-$bottom" \
       \( -size 216x44 xc:black -fill white -draw "roundrectangle 0,0 215,43 12,12" \) \
       -alpha off -compose CopyOpacity -composite \) \
    -geometry "+2+$((2 + shift))" -compose over -composite \
    -fill none -stroke "$rim" -strokewidth 2 -draw "roundrectangle 2,$((2 + shift)) 217,$((45 + shift - 1)) 12,12"
}
button "$ui/common/button_up.png" '#3d6e73' '#1d3b40' '#c9a554' 0
button "$ui/common/button_over.png" '#58939a' '#2a5359' '#f0cf7a' 0
button "$ui/common/button_down.png" '#1d3b40' '#2c5257' '#a8863e' 1

# The panel behind dialogs and level titles, 520 x 320, dark and opaque: a
# dialog opened over a level's card must hide the card's texts.
save_png "$ui/common/panel.png" -size 520x320 xc:none \
  -fill '#0c121e' -stroke '#c9a554' -strokewidth 3 \
  -draw "roundrectangle 2,2 517,317 20,20" \
  -fill none -stroke 'rgba(201,165,84,0.45)' -strokewidth 1 \
  -draw "roundrectangle 10,10 509,309 14,14"

# A veil laid over the screen below a dialog.
save_png "$ui/common/dim.png" -size 800x600 xc:'rgba(4,6,12,0.6)'

# The box of a text field, 290 x 30: a dark inset with a brass rim, so that an
# empty field shows where to type.
save_png "$ui/common/field.png" -size 290x30 xc:none \
  -fill '#05080f' -stroke '#c9a554' -strokewidth 1.5 -draw "roundrectangle 1,1 288,28 5,5" \
  -fill none -stroke 'rgba(0,0,0,0.8)' -strokewidth 1 -draw "line 3,3 286,3"

# A check box with room for its label on the right, 260 x 30: the box, empty
# or ticked, each lighter under the mouse.
checkbox() {
  local out=$1 rim=$2 tick=$3
  local draw=( -fill '#05080f' -stroke "$rim" -strokewidth 2 -draw "roundrectangle 2,3 25,26 4,4" )
  if [ "$tick" = yes ]; then
    draw+=( -fill none -stroke '#f0d48c' -strokewidth 3.5 -draw "polyline 7,14 12,20 21,8" )
  fi
  save_png "$out" -size 260x30 xc:none "${draw[@]}"
}
checkbox "$ui/common/check_off.png" '#c9a554' no
checkbox "$ui/common/check_on.png" '#c9a554' yes
checkbox "$ui/common/check_off_over.png" '#f0cf7a' no
checkbox "$ui/common/check_on_over.png" '#f0cf7a' yes

# A night street behind the main menu: a dark sky fading to fog, a row of
# rooftops, one lit window and a large magnifying lens over the scene.
save_jpg "$ui/mainmenu/bg_mainmenu.jpg" -size 800x600 gradient:'#0b1326'-'#2b3645' \
  -fill '#070b14' -draw "polygon 0,600 0,430 60,430 60,380 140,380 140,410 210,410 210,340 300,340 300,420 380,420 380,360 430,330 480,360 480,440 560,440 560,390 640,390 640,350 720,350 720,420 800,420 800,600" \
  -fill '#e8c66a' -draw "rectangle 238,362 252,380" -draw "rectangle 660,372 672,388" \
  -fill 'rgba(232,198,106,0.10)' -stroke '#c9a554' -strokewidth 10 -draw "circle 560,215 560,335" \
  -stroke '#8a6a2a' -strokewidth 22 -draw "line 475,300 390,385" \
  -stroke none -fill 'rgba(255,255,255,0.10)' -draw "ellipse 520,175 40,22 200,260"

# The same street in a colour of its own for each kind of screen.
level_bg() {
  local out=$1 top=$2 bottom=$3
  save_jpg "$out" -size 800x600 "gradient:$top-$bottom" \
    -fill 'rgba(0,0,0,0.35)' -draw "polygon 0,600 0,470 90,470 90,420 180,420 180,455 260,455 260,400 350,400 350,470 470,470 470,430 560,430 560,470 650,470 650,410 730,410 730,460 800,460 800,600"
}
level_bg "$ui/backgrounds/bg_chapter.jpg" '#1d1b2e' '#4a3f5c'
level_bg "$ui/backgrounds/bg_puzzle.jpg" '#16262e' '#345e6b'
level_bg "$ui/backgrounds/bg_tally.jpg" '#162e1c' '#346b45'

# The high-score table's marker of a registered player's row: a small brass dot.
save_png "$ui/hiscore/marker.png" -size 16x16 xc:none -fill '#f0d48c' -stroke '#5a4a20' -strokewidth 1 \
  -draw "circle 7.5,7.5 7.5,1.5"

# The tall panel of the options and player-choice screens, 560 x 500, in the
# style of the dialog panel.
mkdir -p "$ui/options" "$ui/chooseplayer"
save_png "$ui/common/panel_tall.png" -size 560x500 xc:none \
  -fill '#0c121e' -stroke '#c9a554' -strokewidth 3 \
  -draw "roundrectangle 2,2 557,497 20,20" \
  -fill none -stroke 'rgba(201,165,84,0.45)' -strokewidth 1 \
  -draw "roundrectangle 10,10 549,489 14,14"

# A volume slider's rail, drawn along its length from three pieces (rounded
# ends and a stretched middle, each given upright), and its brass thumb,
# lighter under the mouse.
save_png "$ui/options/rail_end1.png" -size 14x8 xc:none -fill '#05080f' -stroke '#c9a554' -strokewidth 1.5 \
  -draw "roundrectangle 3,1 10,14 3,3"
save_png "$ui/options/rail_mid.png" -size 14x16 xc:none -fill '#05080f' -draw "rectangle 3,0 10,15" \
  -stroke '#c9a554' -strokewidth 1.5 -draw "line 3,0 3,15" -draw "line 10,0 10,15"
save_png "$ui/options/rail_end2.png" -size 14x8 xc:none -fill '#05080f' -stroke '#c9a554' -strokewidth 1.5 \
  -draw "roundrectangle 3,-7 10,6 3,3"
thumb() {
  save_png "$1" -size 22x32 xc:none -fill "$2" -stroke '#5a4a20' -strokewidth 1.5 \
    -draw "roundrectangle 2,2 19,29 5,5" -stroke 'rgba(255,255,255,0.5)' -draw "line 7,9 7,22" -draw "line 14,9 14,22"
}
thumb "$ui/options/thumb.png" '#c9a554'
thumb "$ui/options/thumb_over.png" '#f0d48c'

# A player's slot in the player choice, 250 x 36: a dark plate, brass when
# chosen, each lighter under the mouse.
slot() {
  save_png "$1" -size 250x36 xc:none -fill "$2" -stroke "$3" -strokewidth 2 -draw "roundrectangle 2,2 247,33 8,8"
}
slot "$ui/chooseplayer/slot_off.png" '#1d2b3a' '#6b5a34'
slot "$ui/chooseplayer/slot_on.png" '#7a6230' '#f0d48c'
slot "$ui/chooseplayer/slot_off_over.png" '#2a3d52' '#c9a554'
slot "$ui/chooseplayer/slot_on_over.png" '#937638' '#fff0c0'
