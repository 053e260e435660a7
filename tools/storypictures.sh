#!/usr/bin/env bash
# Makes the sample game's story pictures with ImageMagick: the pictures of the
# opening and closing cutscenes and the newspaper page. The page carries no
# words of its own: its masthead, headline and article are text blocks laid on
# it by the level, so they come from the string table. The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
story="$root/assets/ui/story"
mkdir -p "$story"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
save_jpg() { local out=$1; shift; convert "$@" -strip -quality 82 -sampling-factor 2x2 "$out"; }

# The opening: a night street under a lamp, an envelope glowing on a doorstep.
save_jpg "$story/cut_intro01.jpg" -size 800x600 gradient:'#0b1424-#1d2a3a' \
  -fill '#0a0f18' -draw "rectangle 0,420 800,600" \
  -fill '#121b2b' -draw "rectangle 40,120 260,420" -draw "rectangle 540,80 760,420" \
  -fill '#f2d27a' -draw "rectangle 80,170 120,220" -draw "rectangle 600,140 640,190" \
  -fill '#2a2f38' -draw "rectangle 392,150 404,470" \
  \( -size 800x600 xc:none -fill 'rgba(255,214,120,0.35)' -draw "circle 398,160 398,260" -blur 0x30 \) -composite \
  -fill '#f2d27a' -draw "circle 398,150 398,162" \
  -fill '#3a2e25' -draw "rectangle 320,470 480,490" \
  -fill '#efe6d2' -stroke '#8a7a5e' -strokewidth 2 -draw "rectangle 372,450 428,472" \
  -draw "line 372,450 400,464" -draw "line 428,450 400,464"

# The close: dawn over the rooftops, the case solved.
save_jpg "$story/cut_outro01.jpg" -size 800x600 gradient:'#f3b46b-#3b4a6b' \
  -fill '#1a1f2a' -draw "polygon 0,600 0,380 90,380 90,330 170,330 170,400 260,400 260,300 300,270 340,300 340,410 460,410 460,350 560,350 560,390 650,390 650,320 720,320 720,400 800,400 800,600" \
  \( -size 800x600 xc:none -fill 'rgba(255,230,170,0.5)' -draw "circle 560,250 560,320" -blur 0x20 \) -composite \
  -fill '#ffe9b8' -draw "circle 560,250 560,290"

# The newspaper page, 640 x 480: yellowed paper with a rule under the
# masthead, a boxed photograph on the left and the column rules of the text.
save_png "$story/newspaper01.png" -size 640x480 xc:'#efe5cc' \
  -fill none -stroke '#3b3326' -strokewidth 3 -draw "rectangle 4,4 635,475" \
  -strokewidth 2 -draw "line 24,82 616,82" -strokewidth 1 -draw "line 24,88 616,88" \
  -draw "line 24,168 616,168" \
  -fill '#6d6455' -stroke '#3b3326' -strokewidth 2 -draw "rectangle 32,184 250,396" \
  -fill '#8c8371' -stroke none -draw "circle 141,262 141,300" -draw "rectangle 90,300 192,396" \
  -fill none -stroke '#9a907c' -strokewidth 1 \
  -draw "line 32,412 250,412" -draw "line 32,424 220,424" -draw "line 32,436 240,436" -draw "line 32,448 200,448" \
  -draw "line 268,184 268,460" -stroke '#3b3326' -draw "line 452,184 452,460"

# The desk the newspaper lands on: dark wood with a faint grain, so that the
# spinning page leaves nothing behind it.
save_jpg "$story/desk.jpg" -size 600x800 xc:'#2b1d14' -attenuate 0.4 +noise Gaussian -motion-blur 0x30+90 \
  -rotate 90 -fill 'rgba(0,0,0,0.25)' -draw "rectangle 0,0 800,600"
