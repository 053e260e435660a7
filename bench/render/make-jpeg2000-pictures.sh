#!/usr/bin/env bash
# Makes the pictures of the JPEG 2000 decode benchmark in /tmp/qm-jp2-bench
# (or the folder given): the dearest real encoder output of each side the
# benchmark measures, OpenJPEG's own encoder coding RGBA noise (every sample
# costs its full coding passes) losslessly. At 1024 and 2048 in precincts of
# 32 x 32, the dearest of the settings tried (RGB and RGBA; one tile, tiles
# and precincts of 32 to 256; one or ten layers; blocks of 16 to 64). At 8192
# in one tile: the encoder runs out of memory on precincts of 32 x 32 and
# refuses tiles of 32 x 32 there. The 8192 picture takes it a few minutes.
set -euo pipefail
out=${1:-/tmp/qm-jp2-bench}
mkdir -p "$out"
for side in 1024 2048 8192; do
  [ -f "$out/noise$side.j2k" ] && continue
  python3 - "$side" "$out/noise$side.pam" <<'PY'
import os, sys
side = int(sys.argv[1])
with open(sys.argv[2], 'wb') as f:
    f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (side, side))
    for _ in range(side):
        f.write(os.urandom(side * 4))
PY
  if [ "$side" -lt 8192 ]; then
    opj_compress -i "$out/noise$side.pam" -o "$out/noise$side.j2k" -c '[32,32]' > /dev/null
  else
    opj_compress -i "$out/noise$side.pam" -o "$out/noise$side.j2k" > /dev/null
  fi
  rm -f "$out/noise$side.pam"
done

# Noise in the finest code blocks and precincts the encoder makes, as content
# authors have made them: RGB 800 x 800 in blocks of 4 x 4 at a rate of 40,
# RGB and RGBA 1024 x 1024 in blocks of 4 x 4 or in precincts of 16 x 16 (at
# 5 resolutions: with 6 the encoder halves them to a size the decoder
# refuses), and RGBA 2048 x 2048 in blocks of 4 x 4, all but the first
# losslessly.
fine() {
  local name=$1 side=$2 depth=$3
  shift 3
  [ -f "$out/$name" ] && return
  python3 - "$side" "$depth" "$out/fine.pam" <<'PY'
import os, sys
side, depth = int(sys.argv[1]), int(sys.argv[2])
kind = b'RGB_ALPHA' if depth == 4 else b'RGB'
with open(sys.argv[3], 'wb') as f:
    f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n' % (side, side, depth, kind))
    for _ in range(side):
        f.write(os.urandom(side * depth))
PY
  opj_compress -i "$out/fine.pam" -o "$out/$name" "$@" > /dev/null
  rm -f "$out/fine.pam"
}
fine rgb800-blocks4.j2k 800 3 -b 4,4 -r 40
fine rgb1024-blocks4.j2k 1024 3 -b 4,4
fine rgba1024-blocks4.j2k 1024 4 -b 4,4
fine rgb1024-precincts16.j2k 1024 3 -c '[16,16]' -n 5
fine rgba1024-precincts16.j2k 1024 4 -c '[16,16]' -n 5
fine rgba2048-blocks4.j2k 2048 4 -b 4,4

# Pictures in the smallest tiles: flat ones, which cost the library least per
# tile component (grey in 255 x 255 tiles of one sample, about the most tiles
# a code stream can number; 256 components in 32 x 32 such tiles), and grey
# and RGB noise of 1024 x 1024 coded losslessly in tiles of 8 x 8 and 16 x 16.
tiles() {
  local name=$1 side=$2 depth=$3 fill=$4
  shift 4
  [ -f "$out/$name" ] && return
  python3 - "$side" "$depth" "$fill" "$out/tiles.raw" <<'PY'
import os, sys
side, depth, fill = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
with open(sys.argv[4], 'wb') as f:
    for _ in range(side):
        f.write(os.urandom(side * depth) if fill == 'noise' else bytes([128]) * (side * depth))
PY
  opj_compress -i "$out/tiles.raw" -F "$side,$side,$depth,8,u" -o "$out/$name" "$@" > /dev/null
  rm -f "$out/tiles.raw"
}
tiles flat-tiles1.j2k 255 1 flat -t 1,1 -n 1
tiles flat256-tiles1.j2k 32 256 flat -t 1,1 -n 1
tiles grey1024-tiles8.j2k 1024 1 noise -t 8,8 -n 4
tiles rgb1024-tiles16.j2k 1024 3 noise -t 16,16 -n 5
