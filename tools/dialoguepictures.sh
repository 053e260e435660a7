#!/usr/bin/env bash
# Makes the sample game's dialogue and score-tally pictures with ImageMagick:
# the two people of the station dialogue drawn from the waist up on a clear
# ground (the inspector and the heroine), the signal lamp that blinks on the
# station hall's wall behind them, the chapter's newspaper page that
# the score tally shows, and the spinning-newspaper animation that opens the
# tally (the same page, turned and grown frame by frame through the frames'
# transforms), and the game summary's backdrop. The page carries no words: its headlines are text laid on it
# by the level. The pictures are committed; run this again only to change
# them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dialog="$root/assets/dialog"
story="$root/assets/ui/story"
spin="$root/assets/cutscenes/animations/newspaper"
mkdir -p "$dialog" "$story" "$spin"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }

# The inspector, 240 x 340: a heavy grey coat over a waistcoat, a bowler hat,
# a broad face with a moustache, one hand raised to the lapel.
save_png "$dialog/inspector.png" -size 240x340 xc:none \
  -fill '#3e4147' -stroke '#22252a' -strokewidth 3 -draw "polygon 20,339 34,214 80,178 160,178 206,214 220,339" \
  -fill '#6b5a48' -stroke '#3d3126' -strokewidth 2 -draw "polygon 98,182 142,182 150,339 90,339" \
  -fill '#e8e2d4' -stroke '#8d857a' -draw "polygon 106,182 134,182 120,214" \
  -fill '#7a2a2a' -stroke none -draw "polygon 116,196 124,196 128,250 120,262 112,250" \
  -fill '#2d3035' -stroke '#1a1c20' -strokewidth 2 -draw "polygon 80,178 104,182 96,262 70,214" \
  -draw "polygon 160,178 136,182 144,262 170,214" \
  -fill '#cfc6b2' -stroke '#3d3126' -draw "circle 120,290 120,295" -draw "circle 120,316 120,321" \
  -fill '#d9a982' -stroke '#8c6247' -strokewidth 2 -draw "rectangle 106,152 134,184" \
  -draw "ellipse 120,118 42,50 0,360" \
  -fill '#d9a982' -draw "ellipse 78,122 7,11 0,360" -draw "ellipse 162,122 7,11 0,360" \
  -fill '#1e1d1c' -stroke none -draw "ellipse 104,110 4,4 0,360" -draw "ellipse 136,110 4,4 0,360" \
  -fill none -stroke '#5a3d2c' -strokewidth 3 -draw "line 94,98 112,96" -draw "line 128,96 146,98" \
  -fill '#4a3426' -stroke '#33241a' -strokewidth 1 -draw "polygon 96,140 120,132 144,140 136,148 120,142 104,148" \
  -fill none -stroke '#8c6247' -strokewidth 2 -draw "line 120,114 116,130" -draw "line 110,158 130,158" \
  -fill '#26282c' -stroke '#111214' -strokewidth 2 -draw "ellipse 120,80 60,10 0,360" \
  -draw "ellipse 120,62 38,30 180,360" -draw "rectangle 82,62 158,78" \
  -fill '#5b2020' -stroke none -draw "rectangle 83,70 157,76" \
  -fill '#d9a982' -stroke '#8c6247' -strokewidth 2 -draw "ellipse 74,250 16,14 0,360" \
  -fill '#3e4147' -stroke '#22252a' -strokewidth 3 -draw "polygon 34,214 60,206 84,244 66,262"

# The heroine, 220 x 340: dark bobbed hair, a cream blouse with a bow under
# a dark red jacket, a notebook held at her side.
save_png "$dialog/tavelin.png" -size 220x340 xc:none \
  -fill '#7d2530' -stroke '#4a141b' -strokewidth 3 -draw "polygon 26,339 36,222 74,188 146,188 184,222 194,339" \
  -fill '#efe6d2' -stroke '#a79c86' -strokewidth 2 -draw "polygon 86,190 134,190 126,339 94,339" \
  -fill '#2b2f3a' -stroke none -draw "polygon 110,204 90,196 92,216" -draw "polygon 110,204 130,196 128,216" \
  -draw "circle 110,206 110,211" \
  -fill '#5e1a23' -stroke '#4a141b' -strokewidth 2 -draw "polygon 74,188 94,192 98,262 62,222" \
  -draw "polygon 146,188 126,192 122,262 158,222" \
  -fill '#eac1a0' -stroke '#a67b5b' -strokewidth 2 -draw "rectangle 98,160 122,192" \
  -draw "ellipse 110,122 36,44 0,360" \
  -fill '#1d1714' -stroke '#0e0b0a' -strokewidth 2 \
  -draw "path 'M 70,150 C 60,90 80,66 110,64 C 142,66 162,92 150,150 L 140,150 C 142,118 134,96 110,92 C 88,96 80,118 82,150 Z'" \
  -fill '#1d1714' -stroke none -draw "ellipse 100,88 30,14 200,360" \
  -fill '#2a211c' -draw "ellipse 98,118 4,4 0,360" -draw "ellipse 122,118 4,4 0,360" \
  -fill none -stroke '#3a2a20' -strokewidth 2 -draw "line 90,106 104,104" -draw "line 116,104 130,106" \
  -stroke '#a67b5b' -draw "line 110,122 107,136" \
  -stroke '#a23d45' -strokewidth 3 -draw "line 101,148 119,148" \
  -fill '#e2d7bd' -stroke '#6b5f48' -strokewidth 2 -draw "polygon 150,262 186,254 194,306 158,314" \
  -fill none -stroke '#9d917a' -strokewidth 1 -draw "line 160,272 184,267" -draw "line 161,282 186,277" \
  -draw "line 162,292 188,287" \
  -fill '#eac1a0' -stroke '#a67b5b' -strokewidth 2 -draw "ellipse 160,290 13,12 0,360"

# The chapter's newspaper page, 440 x 310, shown centred at (400, 250): a
# masthead band, two stories each under the place of its headline and a
# by-line rule, a photograph box beside the second, and columns of text.
page() {
  save_png "$1" -size 440x310 xc:'#eee3c6' \
    -fill none -stroke '#3b3326' -strokewidth 3 -draw "rectangle 2,2 437,307" \
    -fill '#3b3326' -stroke none -draw "rectangle 14,12 425,38" \
    -fill '#eee3c6' -draw "rectangle 190,20 250,30" \
    -stroke '#3b3326' -strokewidth 1 -draw "line 14,44 425,44" \
    -fill none -stroke '#b3a788' -draw "line 30,126 220,126" \
    -stroke '#9a907c' \
    -draw "line 24,134 206,134" -draw "line 24,142 196,142" -draw "line 24,150 208,150" \
    -draw "line 232,134 416,134" -draw "line 232,142 400,142" -draw "line 232,150 412,150" \
    -stroke '#3b3326' -strokewidth 2 -draw "line 14,160 425,160" \
    -stroke '#b3a788' -strokewidth 1 -draw "line 30,240 220,240" \
    -fill '#6d6455' -stroke '#3b3326' -strokewidth 2 -draw "rectangle 300,236 416,296" \
    -fill '#8c8371' -stroke none -draw "circle 358,258 358,272" -draw "rectangle 338,272 378,296" \
    -fill none -stroke '#9a907c' -strokewidth 1 \
    -draw "line 24,250 280,250" -draw "line 24,258 272,258" -draw "line 24,266 284,266" \
    -draw "line 24,274 262,274" -draw "line 24,282 280,282" -draw "line 24,290 254,290"
}
page "$story/tallypage.png"
page "$spin/spinningnewspaper.png"

# The animation: 24 frames of the page, from a tenth of its size turning
# twice round to full size and upright, then held. Each frame is the whole
# page under a transform (a, b, c, d, 0, 0) of turn and scale.
{
  echo '<?xml version="1.0"?>'
  echo '<!-- The newspaper that opens the score tally: the page spins in from a'
  echo '     tenth of its size, two turns, and settles upright at full size. -->'
  echo '<sequence name="spinningnewspaper" source="spinningnewspaper.png">'
  echo '  <img name="spinningnewspaper.png" mask="" w="440" h="310" regx="220" regy="155"/>'
  echo '  <framelist>'
  awk 'BEGIN {
    n = 24; pi = 3.14159265358979
    for (i = 0; i < n; ++i) {
      t = i / (n - 1)
      s = 0.1 + 0.9 * t
      a = 4 * pi * (1 - t)
      printf "    <frame name=\"f%d\" x=\"0\" y=\"0\" w=\"440\" h=\"310\" regx=\"220\" regy=\"155\" xform=\"%.4f %.4f %.4f %.4f 0 0\"/>\n", i, s * cos(a), s * sin(a), -s * sin(a), s * cos(a)
    }
  }'
  echo '  </framelist>'
  printf '  <script luascript="function DoAnim() delay(40); frames{'
  printf '%s' "$(seq -s ', ' 1 24)"
  echo '}; end"/>'
  echo '</sequence>'
} > "$spin/spinningnewspaper.xml"

# The signal lamp on the station hall's wall, two frames of 28 x 36 side by
# side: a red glass globe in a brass cage hanging from its bracket, lit with
# a glow round it, then dark. It blinks for as long as the dialogue lasts.
lamp_frame() {
  local x=$1 glass=$2 shine=$3
  printf '%s\n' -fill "$glass" -stroke '#4a3810' -strokewidth 1.5 -draw "circle $((x + 14)),21 $((x + 14)),10" \
    -fill none -stroke '#b08a3a' -strokewidth 1.5 -draw "line $((x + 14)),11 $((x + 14)),31" \
    -draw "line $((x + 4)),21 $((x + 24)),21" \
    -fill '#8a6a2a' -stroke '#4a3810' -strokewidth 1 -draw "rectangle $((x + 9)),0 $((x + 19)),4" \
    -draw "rectangle $((x + 13)),4 $((x + 15)),10" \
    -fill "$shine" -stroke none -draw "circle $((x + 10)),17 $((x + 10)),15"
}
mapfile -t lit < <(lamp_frame 0 '#ff4a32' 'rgba(255,235,210,0.9)')
mapfile -t dark < <(lamp_frame 28 '#5a1c16' 'rgba(255,200,180,0.25)')
save_png "$dialog/signallamp.png" -size 56x36 xc:none \
  -fill 'rgba(255,90,60,0.35)' -stroke none -draw "circle 14,21 14,7" "${lit[@]}" "${dark[@]}"
cat > "$dialog/signallamp.xml" << 'EOF'
<?xml version="1.0"?>
<!-- The station hall's signal lamp: lit, then dark, half a second each, for
     as long as it is shown. -->
<sequence name="signallamp" source="signallamp.png">
  <img name="signallamp.png" mask="" w="56" h="36" regx="14" regy="18"/>
  <framelist>
    <frame name="lit" x="0" y="0" w="28" h="36" regx="14" regy="18"/>
    <frame name="dark" x="28" y="0" w="28" h="36" regx="14" regy="18"/>
  </framelist>
  <script luascript="function DoAnim() delay(500); while true do frames{1, 2}; end end"/>
</sequence>
EOF

# The game summary's backdrop, 800 x 600: a desk blotter of old paper with a
# ruled card on the left for the statistics and a taller ledger on the right
# for the score table.
save_png "$story/summary.png" -size 800x600 xc:'#3a2a1e' \
  -fill '#e9dfc5' -stroke '#5a4a36' -strokewidth 3 -draw "rectangle 84,88 362,246" \
  -draw "rectangle 404,58 702,470" \
  -fill none -stroke '#b9ab8a' -strokewidth 1 \
  -draw "line 96,130 350,130" -draw "line 420,110 686,110" -draw "line 420,440 686,440" \
  -stroke '#c77b6b' -draw "line 410,120 410,460"
