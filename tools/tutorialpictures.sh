#!/usr/bin/env bash
# Makes the pictures of the tutorial overlay, speech bubbles and popups with
# ImageMagick (installed by tools/install-deps.sh): the nine-slice bubble
# tiles and their shadows, the popup frame, the popup buttons, the tutorial
# popup's panel, and the sprite sheets of the pointer and sparkle animations
# (their descriptions are written beside them). The caption strip's fade is
# the transitions' (tools/transitionpictures.sh).
# The pictures are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui="$root/assets/ui"
mkdir -p "$ui/common/bubbles" "$ui/common/buttons" "$ui/common/bg" "$ui/hiddenobject/pointeranim" \
  "$root/assets/minigames/equipment/common"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }

# Bubble tiles of 32 pixels; the popup frame's too, because every frame
# keeps the speech bubble's shadow pictures. The side tile is the top edge (the frame turns
# and flips it for the others): a rounded rim along its upper part over the
# bubble's paper, which fills its lower part seamlessly into the middle. The
# corner is the upper left one.
tiles() {
  local prefix=$1 size=$2 paper=$3 rim=$4
  local last=$((size - 1)) mid=$((size / 2))
  save_png "$ui/common/bubbles/${prefix}_middle.png" -size ${size}x${size} "xc:$paper"
  save_png "$ui/common/bubbles/${prefix}_side.png" -size ${size}x${size} xc:none \
    -fill "$paper" -draw "rectangle 0,$mid $last,$last" \
    -stroke "$rim" -strokewidth 2 -draw "line 0,$mid $last,$mid"
  save_png "$ui/common/bubbles/${prefix}_corner.png" -size ${size}x${size} xc:none \
    -fill "$paper" -stroke "$rim" -strokewidth 2 \
    -draw "roundrectangle $mid,$mid $((size * 2)),$((size * 2)) $((mid - 2)),$((mid - 2))"
}
tiles bubble 32 '#fbf6e9' '#3a2f25'
tiles tutbubble 32 '#f3e3bf' '#6b4a1f'

# Shadows: the same shapes in translucent black, softened.
for kind in middle side corner; do
  save_png "$ui/common/bubbles/bubble_${kind}_shadow.png" "$ui/common/bubbles/bubble_${kind}.png" \
    -fill 'rgba(0,0,0,1)' -colorize 100 -channel A -evaluate multiply 0.35 +channel
done

# Popup buttons, 96 x 32: a rounded plate, lighter on hover, darker when held.
button() {
  local out=$1 top=$2 bottom=$3 rim=$4
  save_png "$out" -size 96x32 xc:none \
    \( -size 94x30 "gradient:$top-$bottom" \
       \( -size 94x30 xc:black -fill white -draw "roundrectangle 0,0 93,29 9,9" \) \
       -alpha off -compose CopyOpacity -composite \) \
    -geometry +1+1 -compose over -composite \
    -fill none -stroke "$rim" -strokewidth 1.5 -draw "roundrectangle 1,1 94,30 9,9"
}
button "$ui/common/buttons/buttonup.png" '#efdcae' '#c9a866' '#6b4a1f'
button "$ui/common/buttons/buttonrollover.png" '#fff0c8' '#dcbd7a' '#8a6426'
button "$ui/common/buttons/buttondown.png" '#c9a866' '#e2c98e' '#4d3516'

# The tutorial popup's panel, 420 x 240: paper with a brown rim.
save_png "$ui/common/bg/tutorialpopup.png" -size 420x240 xc:none \
  -fill '#f3e3bf' -stroke '#6b4a1f' -strokewidth 3 -draw "roundrectangle 2,2 417,237 18,18" \
  -fill none -stroke 'rgba(107,74,31,0.4)' -strokewidth 1 -draw "roundrectangle 9,9 410,230 13,13"

# The pointer: an arrow pointing up with its tip at the frame's top centre,
# six frames of 40 x 56 bobbing down and back.
frames=()
for dy in 0 3 6 8 5 2; do
  frames+=( \( -size 40x56 xc:none -fill '#ffd84a' -stroke '#5a3a0a' -strokewidth 2 \
    -draw "translate 0,$dy path 'M 20,1 L 37,22 L 27,22 L 27,46 L 13,46 L 13,22 L 3,22 Z'" \) )
done
save_png "$ui/hiddenobject/pointeranim/pointeranim.png" "${frames[@]}" +append

# The highlight: a four-pointed star that grows, turns and fades, in frames
# of 200 x 200 whose upper left corner is the sprite's position (the overlay
# places it 100 pixels up and left of the point it marks). Two rows of three
# frames, as pictures are at most 1024 pixels wide.
row1=(); row2=()
for step in 1 2 3 4 5 6; do
  r=$((20 + step * 12)); a=$(( step * 10 )); alpha=$(awk "BEGIN { print 1 - ($step - 1) * 0.15 }")
  frame=( \( -size 200x200 xc:none -fill "rgba(255,250,210,$alpha)" \
    -draw "translate 100,100 rotate $a path 'M 0,-$r L 8,-8 L $r,0 L 8,8 L 0,$r L -8,8 L -$r,0 L -8,-8 Z'" \) )
  if [ "$step" -le 3 ]; then row1+=( "${frame[@]}" ); else row2+=( "${frame[@]}" ); fi
done
save_png "$root/assets/minigames/equipment/common/camerasparkle.png" \
  \( "${row1[@]}" +append \) \( "${row2[@]}" +append \) -append

# The animations' descriptions. Both loop for as long as they play: the
# overlay stops a pointer or the highlight at its last frame unless it is
# told to hold it. Arguments: the description's path, its comment, the sheet,
# the frame size, frames per row, the registration point and the delay.
sheet_xml() {
  local out=$1 comment=$2 sheet=$3 w=$4 h=$5 across=$6 count=$7 regx=$8 regy=$9 delay=${10}
  local rows=$(( (count + across - 1) / across )) i list=""
  {
    echo '<?xml version="1.0"?>'
    echo "<!-- $comment -->"
    echo "<sequence name=\"$(basename "$out" .xml)\" source=\"$sheet\">"
    echo "  <img name=\"$sheet\" mask=\"\" w=\"$((w * across))\" h=\"$((h * rows))\" regx=\"$regx\" regy=\"$regy\"/>"
    echo "  <framelist>"
    for ((i = 0; i < count; i++)); do
      echo "    <frame name=\"f$((i + 1))\" x=\"$(( (i % across) * w ))\" y=\"$(( (i / across) * h ))\" w=\"$w\" h=\"$h\" regx=\"$regx\" regy=\"$regy\"/>"
      list="$list${list:+, }$((i + 1))"
    done
    echo "  </framelist>"
    echo "  <script luascript=\"function DoAnim()"
    echo "    delay($delay);"
    echo "    while true do"
    echo "        frames{$list};"
    echo "    end"
    echo "end\"/>"
    echo "</sequence>"
  } > "$out"
}
sheet_xml "$ui/hiddenobject/pointeranim/pointeranim.xml" \
  "An arrow pointing up, its tip at the sprite's position, bobbing." pointeranim.png 40 56 6 6 20 0 70
sheet_xml "$root/assets/minigames/equipment/common/camerasparkle.xml" \
  "A star that grows, turns and fades; the frame's upper left corner sits at the sprite's position." \
  camerasparkle.png 200 200 3 6 0 0 60
