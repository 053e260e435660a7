#!/usr/bin/env bash
# Makes the pictures of the JPEG 2000 decode benchmark in /tmp/qm-jp2-bench
# (or the folder given). First the dearest real encoder output of each side
# limit from 1024 to 8192: OpenJPEG's own encoder coding RGBA noise (every
# sample costs its full coding passes) losslessly, in each of the five
# progression orders, in
# - the smallest tiles it makes at that side (a code stream numbers at most
#   65535 tiles: 3 x 6, 1 x 17, 4 x 5 and 5 x 5 at 1024; 8 x 9, 5 x 13,
#   3 x 22 and 1 x 67 at 2048; 16 x 17 at 4096; 32 x 33 at 8192), with as
#   many resolutions as they hold and blocks of 4 x 4 where their bands hold
#   more,
# - blocks of 4 x 4 in one tile (at 4096 the encoder needs some 21 GB for it,
#   made only where the machine has them; at 8192 it runs out of memory, so
#   there in tiles of 1024 x 1024),
# - precincts of 32 x 32 holding blocks of 4 x 4 (in tiles of 1024 x 1024 at
#   4096 and 8192, for the same reason).
# Named dearest<side>-<kind>-<order>.j2k. The encoder refuses a few of them
# (its output buffer falls short for noise in some orders); those are left
# out. The 8192 pictures take it a minute or two each.
set -euo pipefail
out=${1:-/tmp/qm-jp2-bench}
mkdir -p "$out"

noise() {
  python3 - "$1" "$2" <<'PY'
import os, sys
side = int(sys.argv[1])
with open(sys.argv[2], 'wb') as f:
    f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (side, side))
    for _ in range(side):
        f.write(os.urandom(side * 4))
PY
}

# Kilobytes of memory the machine has free.
available() {
  awk '/^MemAvailable:/ {print $2}' /proc/meminfo
}

dearest() {
  local side=$1 kind=$2 need=$3
  shift 3
  if [ "$need" -gt 0 ] && [ "$(available)" -lt "$need" ]; then
    echo "dearest$side-$kind: not made (the encoder needs $((need / 1048576)) GB)" >&2
    return
  fi
  local order
  for order in LRCP RLCP RPCL PCRL CPRL; do
    local name=$out/dearest$side-$kind-$order.j2k
    [ -f "$name" ] && continue
    [ -f "$out/noise$side.pam" ] || noise "$side" "$out/noise$side.pam"
    opj_compress -i "$out/noise$side.pam" -o "$name" -p "$order" "$@" > /dev/null 2>&1 ||
      { rm -f "$name"; echo "dearest$side-$kind-$order: the encoder refuses it" >&2; }
  done
}
dearest 1024 tiles3x6 0 -t 3,6 -n 2
dearest 1024 tiles1x17 0 -t 1,17 -n 1
dearest 1024 tiles4x5 0 -t 4,5 -n 3
dearest 1024 tiles5x5 0 -t 5,5 -n 3
dearest 1024 blocks4 0 -b 4,4
dearest 1024 precincts32 0 -c '[32,32]' -b 4,4
dearest 2048 tiles8x9 0 -t 8,9 -n 4 -b 4,4
dearest 2048 tiles5x13 0 -t 5,13 -n 3
dearest 2048 tiles3x22 0 -t 3,22 -n 2
dearest 2048 tiles1x67 0 -t 1,67 -n 1
dearest 2048 blocks4 0 -b 4,4
dearest 2048 precincts32 0 -c '[32,32]' -b 4,4
dearest 4096 tiles16x17 0 -t 16,17 -n 5 -b 4,4
dearest 4096 blocks4 24000000 -b 4,4
dearest 4096 precincts32 0 -t 1024,1024 -c '[32,32]' -b 4,4
dearest 8192 tiles32x33 0 -t 32,33 -b 4,4
dearest 8192 blocks4 0 -t 1024,1024 -b 4,4
dearest 8192 precincts32 0 -t 1024,1024 -c '[32,32]' -b 4,4
rm -f "$out"/noise*.pam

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
