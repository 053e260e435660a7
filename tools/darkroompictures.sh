#!/usr/bin/env bash
# Makes the pictures of the three darkroom puzzles with ImageMagick
# (installed by tools/install-deps.sh). The exposure puzzle: the enlarger's
# bench under the safelight, the photograph of the harbour at night, the
# developed print shown in the story popup and the control panel's buttons.
# The pH-balance puzzle: the shelf, the brown chemical bottle, the developing
# tank with its pH strip and indicators, the stream poured into it and the
# paper labels. The agitation puzzle: the sink, the developing bottle and
# one pattern: the path's picture, the same path lit, and its hidden mask
# (800 x 600, white off the path, the path painted without smoothing in the
# exact colours blue from the start at (407, 391), then green, yellow,
# magenta, cyan, black and red at its end). The output is the same on every
# run; the pictures are committed, run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
photo="$root/assets/minigames/photo"
expose="$photo/expose"
buttons="$photo/exposures"
pour="$photo/pour"
shake="$photo/shake"
patterns="$photo/shakepatterns"
mkdir -p "$expose" "$buttons" "$pour" "$shake" "$patterns"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
save_jpg() { local out=$1; shift; convert "$@" -strip -quality 85 -sampling-factor 2x2 "$out"; }
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf

# --- The exposure puzzle -----------------------------------------------------

# The bench, 800 x 600, in the safelight's red: the enlarger's baseboard with
# its easel around the focus point (364, 312), the panel of the focus and
# size controls on the right and the timer's plate on the left. The plate's
# caption stands under it: the lesson's arrow comes down onto the button from
# above.
save_jpg "$expose/bg.jpg" -size 800x600 gradient:'#3a0c0c'-'#120404' \
  -fill '#1c0a08' -stroke '#5a2018' -strokewidth 3 -draw "roundrectangle 150,120 578,470 10,10" \
  -fill '#e8e0d0' -stroke none -draw "rectangle 200,188 528,436" \
  -fill '#0e0403' -draw "rectangle 206,194 522,430" \
  -fill none -stroke '#7a3a2a' -strokewidth 1 -draw "line 364,180 364,444" -draw "line 192,312 536,312" \
  -fill '#241010' -stroke '#6a2a20' -strokewidth 3 -draw "roundrectangle 640,140 784,420 12,12" \
  -fill '#241010' -draw "roundrectangle 6,226 66,330 10,10" \
  -fill '#d89a80' -stroke none -font "$sans" -pointsize 14 -annotate +672+134 'ENLARGER' \
  -annotate +6+350 'EXPOSE' -annotate +686+252 'FOCUS'

# The photograph, 400 x 300: the harbour at night, a lamp on the pier and a
# figure under it, the warehouse roofs against the sky.
save_png "$expose/photo_a.png" -size 400x300 gradient:'#8a8f9a'-'#23262c' \
  -fill '#15171b' -draw "polygon 0,170 60,150 60,120 130,120 130,160 210,140 260,150 260,110 320,110 330,150 400,140 400,300 0,300" \
  -fill '#3a3e46' -draw "rectangle 0,220 400,300" \
  -fill '#6a6e78' -draw "rectangle 150,205 400,222" \
  -fill '#0c0d10' -draw "rectangle 268,120 272,205" \
  -fill '#f2ead0' -draw "circle 270,116 270,108" \
  -fill 'rgba(242,234,208,0.25)' -draw "polygon 270,116 230,205 310,205" \
  -fill '#0c0d10' -draw "rectangle 284,170 294,205" -draw "circle 289,164 289,158" \
  -draw "polygon 280,176 298,176 300,196 278,196" \
  -fill '#9aa0aa' -draw "line 0,240 400,236" -draw "line 0,262 400,258" \
  -fill none -stroke '#f2ead0' -strokewidth 4 -draw "rectangle 2,2 397,297"

# The print out of the tray, shown in the story popup inside its frame
# (396 x 276): the photograph on white paper, below the caption strip.
save_png "$expose/popup_print.png" -size 396x276 xc:'#f4efe2' \
  -fill none -stroke '#b8ab90' -strokewidth 2 -draw "rectangle 1,1 394,274" \
  \( "$expose/photo_a.png" -resize 288x216 \) -geometry +54+40 -composite

# The panel's buttons. An arrow cell (44 x 44, drawn at its three states)
# and the arrow laid over it, pointing up; the view turns it.
cell() {
  local out=$1 face=$2 rim=$3
  save_png "$out" -size 44x44 xc:none -fill "$face" -stroke "$rim" -strokewidth 2 \
    -draw "roundrectangle 2,2 41,41 7,7"
}
cell "$buttons/drbutton_up.png" '#3a1612' '#8a3a2c'
cell "$buttons/drbutton_down.png" '#220a08' '#c05a40'
cell "$buttons/drbutton_over.png" '#4e1e18' '#e07a5a'
arrow() {
  save_png "$1" -size 44x44 xc:none -fill "$2" -stroke none -draw "polygon 22,9 33,24 26,24 26,34 18,34 18,24 11,24"
}
arrow "$buttons/arbutton_up.png" '#d89a80'
arrow "$buttons/arbutton_down.png" '#ffffff'
arrow "$buttons/arbutton_over.png" '#ffd8c0'
# The size buttons, 64 x 40: a plus above a minus.
sizebutton() {
  local out=$1 face=$2 rim=$3 sign=$4
  save_png "$out" -size 64x40 xc:none -fill "$face" -stroke "$rim" -strokewidth 2 \
    -draw "roundrectangle 2,2 61,37 8,8" -fill '#f0c0a8' -stroke none -draw "$sign"
}
plus="rectangle 22,18 42,22 rectangle 30,10 34,30"
minus="rectangle 22,18 42,22"
sizebutton "$buttons/zoomup_up.png" '#3a1612' '#8a3a2c' "$plus"
sizebutton "$buttons/zoomup_down.png" '#220a08' '#c05a40' "$plus"
sizebutton "$buttons/zoomup_over.png" '#4e1e18' '#e07a5a' "$plus"
sizebutton "$buttons/scaledown_up.png" '#3a1612' '#8a3a2c' "$minus"
sizebutton "$buttons/scaledown_down.png" '#220a08' '#c05a40' "$minus"
sizebutton "$buttons/scaledown_over.png" '#4e1e18' '#e07a5a' "$minus"
# The expose button, 56 x 56: a round lamp switch, dark until it may be
# pressed (its disabled state shows the pressed picture).
exposebutton() {
  save_png "$1" -size 56x56 xc:none -fill "$2" -stroke "$3" -strokewidth 3 -draw "circle 28,28 28,4" \
    -fill "$4" -stroke none -draw "circle 28,28 28,16"
}
exposebutton "$buttons/exposebutton_up.png" '#5a1a14' '#e07a5a' '#ff5a3a'
exposebutton "$buttons/exposebutton_down.png" '#2a0c0a' '#6a2a20' '#4a1410'
exposebutton "$buttons/exposebutton_over.png" '#7a2a1c' '#ffb090' '#ff8060'

# --- The pH-balance puzzle ---------------------------------------------------

# The shelf, 800 x 600: the tank's place on the left, two shelves for the
# bottles on the right and the labels' board at the right edge, below the
# skip button's corner.
save_jpg "$pour/bg.jpg" -size 800x600 gradient:'#341010'-'#140606' \
  -fill '#4a2a1a' -stroke '#22120a' -strokewidth 2 -draw "rectangle 410,272 740,286" -draw "rectangle 410,442 740,456" \
  -fill '#1a0c08' -draw "rectangle 96,346 384,384" \
  -fill '#c8b89a' -stroke '#6a5a40' -strokewidth 2 -draw "rectangle 722,52 798,262"

# A brown bottle, 60 x 130, with a blank paper patch for a label; the
# highlighted one has a pale rim.
bottle() {
  save_png "$1" -size 60x130 xc:none -fill "$2" -stroke "$3" -strokewidth 2 \
    -draw "roundrectangle 6,40 53,127 10,10" -draw "rectangle 22,12 37,42" \
    -fill '#1a1a1a' -stroke none -draw "rectangle 20,2 39,14" \
    -fill 'rgba(255,255,255,0.18)' -draw "rectangle 12,50 18,118"
}
bottle "$pour/bottle.png" '#5a2e10' '#2a1406'
bottle "$pour/bottle_highlight.png" '#7a4218' '#ffd8a0'
# The stream poured from the tilted bottle, 120 x 110: it leaves the
# bottle's mouth at the picture's top left and falls into the tank's mouth.
save_png "$pour/bottlepouring.png" -size 120x110 xc:none -fill 'rgba(200,170,90,0.85)' \
  -draw "polygon 0,0 9,0 12,110 4,110"
# The tank, 150 x 180: a steel drum with a dark window where its pH shows,
# a gauge slot across its base, left open for the pH strip and its marks
# behind it, and a dark foot under which the target is written. The drum is
# drawn 10 px above the canister's centre, so the window (rows 104 to 149)
# holds the whole of the reading's 40 px high box centred 30 px below that
# centre, and the slot (rows 150 to 167) lies where the strip is placed.
tank() {
  save_png "$1" -size 150x180 xc:none -fill "$2" -stroke "$3" -strokewidth 3 \
    -draw "roundrectangle 10,14 139,176 12,12" -fill '#2a2e34' -stroke none -draw "ellipse 75,16 64,10 0,360" \
    -fill '#0a0c10' -draw "roundrectangle 14,104 135,149 6,6" -fill '#1a1c20' -draw "rectangle 12,168 137,178" \
    \( -size 150x180 xc:white -fill black -draw "rectangle 0,150 149,167" -alpha copy \) \
    -compose DstIn -composite
}
tank "$pour/canister.png" '#8a9098' '#3a3e44'
tank "$pour/canisterhighlight.png" '#a8b0b8' '#ffe0a0'
# The pH strip, 260 x 16: red for pH 0 to 5, green for 6 to 8, blue for 9
# to 14, pH n at x = 29 + n x 230 / 14, with a tick at every whole value.
ticks=""
for n in $(seq 0 14); do
  x=$(( 29 + n * 230 / 14 ))
  ticks+=" line $x,11 $x,15"
done
save_png "$pour/phstrip.png" -size 260x16 xc:'#1a1a1a' \
  -fill '#c02020' -draw "rectangle 2,2 119,10" \
  -fill '#20a030' -draw "rectangle 120,2 168,10" \
  -fill '#2040c0' -draw "rectangle 169,2 257,10" \
  -stroke '#e0e0e0' -strokewidth 1 -draw "$ticks"
# The fixed mark at pH 7 and the moving pointer, 12 x 14.
save_png "$pour/indicatorfix.png" -size 12x14 xc:none -fill '#e0e0e0' -draw "rectangle 5,0 6,13"
save_png "$pour/indicatormoving.png" -size 12x14 xc:none -fill '#ffe060' -stroke '#302000' -strokewidth 1 \
  -draw "polygon 0,0 11,0 6,13"
# A paper label, 70 x 28, and its highlight.
save_png "$pour/label.png" -size 70x28 xc:none -fill '#efe6cc' -stroke '#8a7a5a' -strokewidth 2 \
  -draw "roundrectangle 1,1 68,26 4,4"
save_png "$pour/label_highlight.png" -size 70x28 xc:none -fill '#fff6d8' -stroke '#ffc040' -strokewidth 3 \
  -draw "roundrectangle 1,1 68,26 4,4"

# --- The agitation puzzle ----------------------------------------------------

# The sink, 800 x 600, with the drying line above it.
save_jpg "$shake/bg.jpg" -size 800x600 gradient:'#2e0c0c'-'#0e0404' \
  -fill '#1e1a1a' -stroke '#4a3a3a' -strokewidth 3 -draw "roundrectangle 120,80 680,440 16,16" \
  -fill '#141010' -stroke none -draw "roundrectangle 136,96 664,424 10,10" \
  -stroke '#6a4a3a' -strokewidth 2 -draw "line 0,30 800,22"
# The developing bottle, 50 x 90.
save_png "$patterns/shakebottle.png" -size 50x90 xc:none -fill '#3a3e46' -stroke '#9aa0aa' -strokewidth 2 \
  -draw "roundrectangle 4,24 45,87 8,8" -draw "rectangle 16,4 33,26" \
  -fill '#c8b070' -stroke none -draw "rectangle 10,50 39,80"

# The path of the first pattern: seven stretches, one per colour of the
# mask, from the start at (407, 391) round the sink to the end.
path_blue="407,391 330,360"
path_green="330,360 230,300"
path_yellow="230,300 220,200"
path_magenta="220,200 330,140"
path_cyan="330,140 480,140"
path_black="480,140 590,210"
path_red="590,210 580,320"
stroke() { echo "stroke-linecap round stroke $1 line $2"; }
# The mask: exact colours, nothing smoothed, 40 px wide with round ends so
# the stretches join; the start and the end are round pads.
save_png "$patterns/p1_map.png" -size 800x600 xc:'#ffffff' +antialias -fill none -strokewidth 40 \
  -draw "$(stroke '#0000ff' "$path_blue")" -draw "$(stroke '#00ff00' "$path_green")" \
  -draw "$(stroke '#ffff00' "$path_yellow")" -draw "$(stroke '#ff00ff' "$path_magenta")" \
  -draw "$(stroke '#00ffff' "$path_cyan")" -draw "$(stroke '#000000' "$path_black")" \
  -draw "$(stroke '#ff0000' "$path_red")" \
  -stroke none -fill '#0000ff' -draw "circle 407,391 407,365" -fill '#ff0000' -draw "circle 580,320 580,294"
# What the player sees: the path as a dotted trail with its start and end,
# and the same path lit while the bottle follows it.
trail="polyline 407,391 330,360 230,300 220,200 330,140 480,140 590,210 580,320"
segments="line $path_blue line $path_green line $path_yellow line $path_magenta line $path_cyan line $path_black line $path_red"
save_png "$patterns/p1_ui.png" -size 800x600 xc:none -fill none \
  -stroke 'rgba(230,200,160,0.35)' -strokewidth 36 -draw "stroke-linecap round stroke-linejoin round $trail" \
  -stroke '#e8c8a0' -strokewidth 4 -draw "stroke-dasharray 10,10 $trail" \
  -stroke none -fill '#60a0ff' -draw "circle 407,391 407,375" -fill '#ff6050' -draw "circle 580,320 580,304" \
  -fill '#f0e0c0' -font "$sans" -pointsize 16 -annotate +333+397 'START' -annotate +560+356 'END'
save_png "$patterns/p1_over.png" -size 800x600 xc:none -fill none \
  -stroke 'rgba(255,220,140,0.55)' -strokewidth 40 -draw "stroke-linecap round stroke-linejoin round $trail" \
  -stroke '#fff0c8' -strokewidth 6 -draw "stroke-linecap round $segments" \
  -stroke none -fill '#80c0ff' -draw "circle 407,391 407,373" -fill '#ff8070' -draw "circle 580,320 580,302" \
  -fill '#fff4e0' -font "$sans" -pointsize 16 -annotate +333+397 'START' -annotate +560+356 'END'
