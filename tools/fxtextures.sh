#!/usr/bin/env bash
# Makes the textures of the sample particle effects in assets/fx/ with
# ImageMagick (installed by tools/install-deps.sh). The pictures are
# committed; run this again only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/fx"
mkdir -p "$out"

# A white glow that fades out from the middle, for additive sparks.
convert -size 16x16 radial-gradient:'rgba(255,255,255,1)'-'rgba(255,255,255,0)' \
  -strip -depth 8 "PNG32:$out/spark.png"
# A soft grey puff for smoke.
convert -size 32x32 radial-gradient:'rgba(220,220,220,0.9)'-'rgba(160,160,160,0)' \
  -strip -depth 8 "PNG32:$out/smoke.png"
# A small pale-blue drop, bright at its foot, for a falling shower.
convert -size 4x8 gradient:'rgba(150,190,255,0.2)'-'rgba(210,230,255,1)' \
  -strip -depth 8 "PNG32:$out/drop.png"
