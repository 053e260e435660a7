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
