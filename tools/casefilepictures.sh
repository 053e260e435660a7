#!/usr/bin/env bash
# Makes the case file's and the dossiers' pictures with ImageMagick: the
# folder pages behind both screens, their paging arrows and buttons, the
# frames of the entries (rooms, subway, mini-games, photographs, newspaper,
# evidence, characters), the thumbnails of the sample chapter's places and of
# the first chapters, the evidence items with their close-up pictures (the
# size of the popup's border, which hiddenpictures.sh makes), a newspaper
# page, and the characters' portraits. The
# pictures are committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
recap="$root/assets/ui/recapscreen"
popup="$root/assets/ui/hiddenobject/popup"
news="$root/assets/cutscenes/animations/newspaper"
mkdir -p "$recap/hog" "$recap/minigames" "$recap/newspaper" "$recap/evidence" "$recap/profile" "$popup" "$news"

save_png() { local out=$1; shift; convert "$@" -strip -depth 8 "PNG32:$out"; }
sans=DejaVu-Sans-Bold
serif=DejaVu-Serif-Bold

# The case file: a manila folder open on a dark desk, down to the HUD's top
# edge (y 444); ruled boxes for the places, the activities, the people and
# the evidence (the people's and the evidence's arrows sit inside their
# boxes, beside the entries); a strip for the chapter's title.
save_png "$recap/bg.png" -size 800x600 xc:'#2a1d14' \
  -fill '#d9c08a' -stroke '#8a6d3b' -strokewidth 3 -draw "roundrectangle 14,8 786,470 14,14" \
  -fill '#e8d6a6' -stroke none -draw "rectangle 24,60 776,460" \
  -fill '#f4ead0' -stroke '#a0875a' -strokewidth 1 -draw "rectangle 220,18 594,54" \
  -fill 'rgba(255,255,255,0.25)' -stroke '#a0875a' \
  -draw "roundrectangle 40,68 276,456 6,6" -draw "roundrectangle 300,68 476,456 6,6" \
  -draw "roundrectangle 484,68 780,280 6,6" -draw "roundrectangle 484,286 780,456 6,6"

# Paging arrows, 28 x 40, and the two buttons, 140 x 36.
arrow() {
  local out=$1 fill=$2 points=$3
  save_png "$out" -size 28x40 xc:none -fill "$fill" -stroke '#3b2a17' -strokewidth 2 -draw "polygon $points"
}
for state in up:'#8a6d3b' over:'#b48d4c' down:'#5e4726'; do
  name=${state%%:*}; fill=${state#*:}
  arrow "$recap/arrow_left_$name.png" "$fill" "24,3 24,37 4,20"
  arrow "$recap/arrow_right_$name.png" "$fill" "4,3 4,37 24,20"
done
button() {
  save_png "$1" -size 140x36 xc:none -fill "$2" -stroke '#3b2a17' -strokewidth 2 \
    -draw "roundrectangle 1,1 138,34 8,8"
}
button "$recap/button_up.png" '#7a5a32'
button "$recap/button_over.png" '#a07a44'
button "$recap/button_down.png" '#54391c'

# Entry frames: a plain state and a lit one with a gold rim.
frame() {
  local out=$1 size=$2 fill=$3 rim=$4 w=${2%x*} h=${2#*x}
  save_png "$out" -size "$size" xc:none -fill "$fill" -stroke "$rim" -strokewidth 3 \
    -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 6,6"
}
frames() {
  local base=$1 size=$2 fill=$3
  frame "${base}_up.png" "$size" "$fill" '#5e4726'
  frame "${base}_over.png" "$size" "$fill" '#f0c24a'
}
frames "$recap/hog/frame" 104x80 '#3b2a17'
frames "$recap/hog/subway_frame" 104x56 '#2b3440'
frames "$recap/minigames/frame_minigame" 68x76 '#4a3a5a'
frames "$recap/minigames/frame_pd" 68x76 '#f4f0e6'
frames "$recap/newspaper/frame_snc" 64x56 '#efe5cc'
frames "$recap/evidence/frame" 72x56 '#f4ead0'
frames "$recap/profile/frame" 104x124 '#6b4f2c'

# Thumbnails drawn inside the frames: rooms 92 x 68, mini-games and
# photographs 56 x 64, the newspaper 52 x 44.
room() {
  save_png "$recap/hog/$1.png" -size 92x68 "gradient:$2-$3" \
    -fill 'rgba(0,0,0,0.35)' -draw "rectangle 0,50 92,68" -fill "$4" -draw "$5"
}
room hog_ginjointalley01 '#1d2a3a' '#0b1424' '#f2d27a' "rectangle 14,16 26,30 rectangle 62,12 74,26 circle 46,10 46,13"
room hog_tavelinlivingroomclean01 '#7a5a3c' '#3b2a17' '#b3412f' "rectangle 10,36 44,52 rectangle 60,14 80,40"
room hog_tavelinbathroomclean01 '#c9d6d8' '#7f9497' '#ffffff' "roundrectangle 12,34 60,54 8,8 circle 76,20 76,28"
room hog_editorsoffice01 '#6b5a44' '#2e241a' '#d9c08a' "rectangle 18,30 74,46 rectangle 58,12 70,30"
room hog_subwaycar01 '#4d5966' '#1f262e' '#f2d27a' "rectangle 8,14 24,30 rectangle 32,14 48,30 rectangle 56,14 72,30"
room hog_archiveroom01 '#5a4a3a' '#2a1d14' '#9a907c' "rectangle 8,10 28,48 rectangle 34,10 54,48 rectangle 60,10 80,48"
room hog_hotdogstand01 '#3a4a5a' '#1a2030' '#d06020' "rectangle 20,28 72,48 ellipse 46,26 28,8 180,360"
room hog_terrysoffice01 '#4a5a4a' '#202a20' '#f4f0e6' "rectangle 14,30 50,46 rectangle 60,14 78,34"
room hog_mayorsoffice01 '#6a3a2a' '#2a1410' '#f0c24a' "rectangle 20,34 72,48 rectangle 40,10 52,26"
convert "$recap/hog/hog_subwaycar01.png" -resize 92x44\! -strip "PNG32:$recap/hog/hog_subwaycar01.png"

pictogram() {
  save_png "$recap/minigames/$1.png" -size 56x64 xc:"$2" -fill "$3" -stroke none -draw "$4" \
    -font "$sans" -pointsize 9 -fill '#f4ead0' -gravity south -annotate +0+2 "$5"
}
pictogram plg_chiefwilkins '#4a3a5a' '#d9c08a' "circle 18,22 18,30 circle 38,22 38,30 line 18,40 38,40" "TALK"
pictogram wsg_terry '#4a3a5a' '#d9c08a' "rectangle 10,10 46,46" "WORDS"
pictogram swg_breakfast '#4a3a5a' '#d9c08a' "rectangle 12,12 44,44 line 16,20 40,20" "STORY"
pictogram plg_hotdogguy '#4a3a5a' '#d9c08a' "circle 18,22 18,30 circle 38,22 38,30 line 18,40 38,40" "TALK"
pictogram plg_mayorsweeney01 '#4a3a5a' '#d9c08a' "circle 18,22 18,30 circle 38,22 38,30 line 18,40 38,40" "TALK"
pictogram wsg_mayor '#4a3a5a' '#d9c08a' "rectangle 10,10 46,46" "WORDS"
pictogram mag_typewriter '#4a3a5a' '#d9c08a' "rectangle 8,24 48,44 rectangle 14,12 42,24" "TYPE"
pictogram swg_familyman '#4a3a5a' '#d9c08a' "rectangle 12,12 44,44 line 16,20 40,20" "STORY"
pictogram tpg_newspaperaffair '#f4f0e6' '#6d6455' "rectangle 8,8 48,44 line 12,14 44,14" ""
pictogram tpg_letter01 '#f4f0e6' '#6d6455' "polygon 8,10 48,14 44,46 10,42" ""
# The sample chapter's other puzzles.
pictogram mag_camera01 '#4a3a5a' '#d9c08a' "rectangle 10,22 46,44 circle 28,33 28,39 rectangle 16,16 28,22" "CAMERA"
pictogram plg_porter01 '#4a3a5a' '#d9c08a' "circle 18,22 18,30 circle 38,22 38,30 line 18,40 38,40" "TALK"
pictogram wsg_docks01 '#4a3a5a' '#d9c08a' "rectangle 10,10 46,46" "WORDS"
pictogram swg_letter01 '#4a3a5a' '#d9c08a' "rectangle 12,12 44,44 line 16,20 40,20" "STORY"
pictogram pd3_darkroom01 '#f4f0e6' '#6d6455' "rectangle 8,10 48,46 polygon 8,40 22,28 32,36 48,24 48,46 8,46" ""

save_png "$recap/newspaper/hlg_familyman.png" -size 52x44 xc:'#efe5cc' \
  -fill '#3b3326' -draw "rectangle 4,4 48,10" -fill '#8c8371' -draw "rectangle 4,14 22,40" \
  -stroke '#9a907c' -draw "line 26,16 48,16 line 26,22 48,22 line 26,28 48,28 line 26,34 48,34"
save_png "$recap/newspaper/hlg_headline01.png" -size 52x44 xc:'#efe5cc' \
  -fill '#3b3326' -draw "rectangle 4,4 48,12" -fill '#8c8371' -draw "rectangle 30,16 48,40" \
  -stroke '#9a907c' -draw "line 4,18 26,18 line 4,24 26,24 line 4,30 26,30 line 4,36 26,36"

# The pictures the popup shows inside its border (396 x 276): the newspaper
# cutting of the prologue and the evidence close-ups.
save_png "$popup/newspaperaffair.png" -size 396x276 xc:'#efe5cc' \
  -fill '#3b3326' -draw "rectangle 24,24 372,56" -fill '#8c8371' -draw "rectangle 24,72 184,252" \
  -stroke '#9a907c' -draw "line 200,80 372,80 line 200,104 372,104 line 200,128 372,128 line 200,152 340,152"

evidence() {
  local key=$1 color=$2 draw=$3
  save_png "$recap/evidence/$key.png" -size 60x44 xc:none -fill "$color" -stroke '#3b2a17' -draw "$draw"
  save_png "$popup/$key.png" -size 396x276 xc:'#2a1d14' \
    \( "$recap/evidence/$key.png" -filter point -resize 500% \) -gravity center -composite
}
evidence laslowritingcheque '#cfe3c4' "rectangle 4,10 56,34 line 10,26 40,26"
evidence charityfoundation '#f4ead0' "rectangle 12,4 48,40 line 18,12 42,12 line 18,18 42,18"
evidence tarello '#9fb4c8' "rectangle 6,6 54,38 circle 20,22 20,30"
evidence envelopemoney '#e6d7b0' "rectangle 4,8 56,36 line 4,8 30,24 line 56,8 30,24"

# The front page, 600 x 400, shown centred at (400, 250): its headlines and
# by-lines are printed over it in screen space, so the page leaves their
# boxes clear: the masthead's band over the headline, Terry's by-line over
# the photograph on the left, the second story's headline and by-line on the
# right with its column rules under them.
save_png "$news/snc_familyman.png" -size 600x400 xc:'#efe5cc' \
  -fill none -stroke '#3b3326' -strokewidth 3 -draw "rectangle 4,4 595,395" \
  -fill '#3b3326' -stroke none -draw "rectangle 24,18 576,58" \
  -fill none -stroke '#3b3326' -strokewidth 2 -draw "line 24,70 576,70" -strokewidth 1 -draw "line 24,76 576,76" \
  -draw "line 24,206 576,206" \
  -fill '#8c8371' -stroke '#3b3326' -strokewidth 2 -draw "rectangle 40,244 290,384" \
  -fill '#5e5648' -stroke none -draw "circle 110,290 110,304 circle 165,282 165,298 circle 220,296 220,308" \
  -draw "roundrectangle 92,306 128,384 8,8 roundrectangle 145,300 185,384 8,8 roundrectangle 204,312 236,384 8,8" \
  -fill none -stroke '#3b3326' -strokewidth 1 -draw "line 310,226 580,226 line 310,230 580,230" \
  -stroke '#9a907c' -draw "line 330,374 560,374 line 330,382 540,382 line 330,390 550,390"

# Portraits, 96 x 116: a face under a hat or hair in each character's colours,
# and a grey silhouette for a face not yet known.
portrait() {
  local id=$1 skin=$2 hair=$3 coat=$4 extra=$5
  save_png "$recap/profile/${id}_up.png" -size 96x116 "gradient:#f1e3c0-#c9b07a" \
    -fill "$coat" -draw "ellipse 48,116 40,30 180,360" \
    -fill "$skin" -draw "ellipse 48,56 22,28 0,360" \
    -fill "$hair" -draw "$extra" \
    -fill '#2a1d14' -draw "circle 40,54 40,56 circle 56,54 56,56" \
    -stroke '#7a3b2a' -strokewidth 2 -draw "line 42,72 54,72"
}
portrait editor '#e8c49a' '#6e6e6e' '#3b4a5a' "ellipse 48,34 22,12 180,360"
portrait terry '#e0b48a' '#3b2a17' '#6b4f2c' "rectangle 20,22 76,32 rectangle 30,8 66,26"
portrait mayor '#f0c8a0' '#d0d0d0' '#1f1f2a' "ellipse 48,32 24,10 180,360 rectangle 26,62 70,64"
portrait united '#d8b088' '#1f1f1f' '#2b3440' "rectangle 18,24 78,30 rectangle 32,4 64,26"
portrait boxer '#c8906a' '#2a1d14' '#8a2a2a' "ellipse 48,30 20,6 180,360"
portrait velmora '#f4d0b0' '#b3412f' '#5a2a5a' "ellipse 48,40 30,24 180,360"
portrait tara '#f0c8a0' '#e0c060' '#4a6a8a' "ellipse 48,38 28,20 180,360"
portrait director '#e0b890' '#5a5a5a' '#2a3a2a' "rectangle 22,24 74,30 rectangle 34,10 62,26"
portrait laslo '#e8c49a' '#8a6d3b' '#3a2a4a' "ellipse 48,32 22,10 180,360"
portrait ginger '#f4d0b0' '#d06020' '#2a4a3a' "ellipse 48,40 30,22 180,360"
portrait chief '#d8a880' '#1f2a4a' '#1f2a4a' "rectangle 20,22 76,32 rectangle 28,6 68,26"
save_png "$recap/profile/unknown_up.png" -size 96x116 "gradient:#d0d0d0-#8a8a8a" \
  -fill '#3a3a3a' -draw "ellipse 48,116 40,30 180,360 ellipse 48,56 22,28 0,360" \
  -fill '#f4f4f4' -font "$serif" -pointsize 36 -gravity center -annotate +0-6 "?"

# The dossiers: a folder with the grid of tabs on the left and a typed sheet
# on the right, long enough for the page arrows under its tenth line.
save_png "$recap/profile/bg.png" -size 800x600 xc:'#2a1d14' \
  -fill '#d9c08a' -stroke '#8a6d3b' -strokewidth 3 -draw "roundrectangle 14,14 786,586 14,14" \
  -fill '#e8d6a6' -stroke none -draw "rectangle 24,24 386,576" \
  -fill '#f7f1e1' -stroke '#a0875a' -strokewidth 1 -draw "rectangle 396,40 770,578" \
  -stroke '#d9cfb6' -draw "line 404,210 762,210"
