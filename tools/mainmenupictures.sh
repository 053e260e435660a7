#!/usr/bin/env bash
# Makes the main menu's pictures with ImageMagick (installed by
# tools/install-deps.sh): the backdrop, a study wall with a window the
# backdrop movie shows through; the three faces of the menu's buttons;
# and the movie itself, thirteen segments of four frames each, a rainy night
# street under a lamp that a figure in a hat crosses from left to right over
# the whole loop. The pictures are committed; run this again only to change
# them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui="$root/assets/ui/mainmenu"
mkdir -p "$ui"
png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }

# The movie's frame: 360 x 260, centred on (450, 341) by the view.
fw=360
fh=260
# The window in the backdrop leaves the movie's edges under its frame.
hole="280,221 620,461"

# The backdrop: dark green panelled wall, a wooden window frame with a cross
# bar, a desk edge along the bottom and a pinned paper card, tilted like the
# menu's words, that they are written on; the window pane is transparent.
png "$ui/bg_mainmenu.png" -size 800x600 gradient:'#1d2a24'-'#0b120f' \
  -fill 'rgba(255,255,255,0.04)' -draw 'rectangle 0,40 800,44' -draw 'rectangle 0,540 800,544' \
  -fill none -stroke 'rgba(0,0,0,0.35)' -strokewidth 2 \
  -draw 'rectangle 30,60 250,520' -draw 'rectangle 680,60 780,520' \
  -fill '#4a2f1a' -stroke '#2a190c' -strokewidth 3 -draw 'rectangle 262,203 638,479' \
  -fill '#3a2412' -stroke none -draw 'rectangle 262,470 638,490' \
  -fill none -stroke '#6b4a2a' -strokewidth 2 -draw 'rectangle 270,211 630,471' \
  -fill '#0b0b0b' -draw "rectangle $hole" \
  -fill '#4a2f1a' -draw 'rectangle 446,221 454,461' -draw 'rectangle 280,337 620,345' \
  -fill '#2e1d0f' -draw 'rectangle 0,560 800,600' \
  -stroke none -fill 'rgba(255,214,140,0.06)' -draw 'circle 450,341 450,120' \
  \( +clone -alpha extract -fill black -draw "rectangle 280,221 445,336" \
     -draw "rectangle 455,221 620,336" -draw "rectangle 280,346 445,461" \
     -draw "rectangle 455,346 620,461" \) -alpha off -compose CopyOpacity -composite -compose over \
  -fill 'rgba(0,0,0,0.45)' -draw 'polygon 27,373 352,272 411,462 86,564' \
  -fill '#e9dcb8' -stroke '#8a7350' -strokewidth 2 -draw 'polygon 19,365 344,264 403,454 78,556' \
  -fill '#8a1c1c' -stroke '#3a0808' -strokewidth 1 -draw 'circle 190,318 190,312'

# The menu's words lie on the backdrop's card; their button pictures only
# tint a band behind the word, 26 pixels high so the bands stack 26 pixels
# apart, at the top of a 300 x 40 picture, where the label falls: almost clear
# at rest (a fully clear pixel could not be clicked), gold under the mouse,
# brown while held.
band() {
  local out=$1 colour=$2
  png "$out" -size 300x40 xc:none -fill "$colour" -draw 'roundrectangle 4,1 295,25 10,10' -blur 0x1.5
}
band "$ui/mainmenu_button_up.png" 'rgba(255,255,255,0.06)'
band "$ui/mainmenu_button_over.png" 'rgba(217,169,58,0.55)'
band "$ui/mainmenu_button_down.png" 'rgba(120,80,30,0.55)'

# The movie: 52 frames in 13 sheets of four.
frames=4
segments=13
total=$((segments * frames))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for ((s = 0; s < segments; s++)); do
  for ((f = 0; f < frames; f++)); do
    n=$((s * frames + f))
    # The walker crosses from off the left edge to off the right one.
    x=$((n * (fw + 60) / total - 30))
    step=$((n % 2 == 0 ? 4 : -4))
    # The lamp flickers on a few frames.
    glow='rgba(255,210,120,0.35)'
    if ((n % 9 == 4)); then glow='rgba(255,210,120,0.15)'; fi
    rain=()
    for ((r = 0; r < 40; r++)); do
      rx=$(((r * 97 + n * 23) % fw))
      ry=$(((r * 53 + n * 41) % fh))
      rain+=(-draw "line $rx,$ry $((rx - 4)),$((ry + 14))")
    done
    convert -size ${fw}x${fh} gradient:'#1b2440'-'#3b4658' \
      -fill '#10141f' -draw 'rectangle 0,70 70,200' -draw 'rectangle 80,40 150,200' \
      -draw 'rectangle 250,90 360,200' -draw 'rectangle 170,110 240,200' \
      -fill '#d8b860' -draw 'rectangle 95,60 105,72' -draw 'rectangle 120,90 130,102' \
      -draw 'rectangle 270,110 280,122' \
      -fill '#2a2d34' -draw "rectangle 0,200 $fw,$fh" \
      -fill "$glow" -draw 'ellipse 210,205 70,18 0,360' -draw 'circle 210,62 210,34' \
      -fill '#15171c' -draw 'rectangle 207,66 213,205' -draw 'rectangle 200,56 220,68' \
      -fill '#ffe7a8' -draw 'circle 210,62 210,58' \
      -fill '#0c0d10' -draw "ellipse $((x)),150 9,26 0,360" -draw "circle $x,116 $x,108" \
      -draw "rectangle $((x - 13)),105 $((x + 13)),109" -draw "rectangle $((x - 8)),96 $((x + 8)),106" \
      -stroke '#0c0d10' -strokewidth 3 -draw "line $x,170 $((x + step)),200" \
      -draw "line $x,170 $((x - step)),200" \
      -stroke 'rgba(200,210,230,0.35)' -strokewidth 1 "${rain[@]}" \
      -strip "PNG32:$tmp/f$f.png"
  done
  name=$(printf 'mmmovie%02d' $((s + 1)))
  # Two by two: a texture is at most 1024 pixels wide.
  convert \( "$tmp/f0.png" "$tmp/f1.png" +append \) \( "$tmp/f2.png" "$tmp/f3.png" +append \) -append \
    -strip -depth 8 "PNG32:$ui/$name.png"
  {
    echo '<?xml version="1.0"?>'
    echo "<sequence name=\"$name\" source=\"$name.png\">"
    echo "  <img name=\"$name.png\" mask=\"\" w=\"$((fw * 2))\" h=\"$((fh * 2))\" regx=\"$((fw / 2))\" regy=\"$((fh / 2))\"/>"
    echo "  <framelist>"
    for ((f = 0; f < frames; f++)); do
      echo "    <frame name=\"f$f\" x=\"$((f % 2 * fw))\" y=\"$((f / 2 * fh))\" w=\"$fw\" h=\"$fh\" regx=\"$((fw / 2))\" regy=\"$((fh / 2))\"/>"
    done
    echo "  </framelist>"
    # Each segment plays once; the view chains them into the loop.
    echo '  <script luascript="function DoAnim() delay(150); frames{1, 2, 3, 4} end"/>'
    echo "</sequence>"
  } > "$ui/$name.xml"
done
