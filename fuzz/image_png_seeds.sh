#!/usr/bin/env bash
# Seeds for the PNG importer: passed-through and decoded images (palette,
# 1-bit gray, interlaced, 16-bit with alpha) and a file cut inside its data.
set -euo pipefail
out=$1
convert -size 16x12 gradient:yellow-navy -depth 8 PNG24:"$out/rgb.png"
convert -size 16x12 plasma:fractal -seed 1 -colors 16 PNG8:"$out/palette.png"
convert -size 16x12 pattern:checkerboard -monochrome PNG:"$out/gray1.png"
convert -size 16x12 gradient:yellow-navy -depth 8 -interlace PNG PNG24:"$out/interlaced.png"
convert -size 16x12 gradient:green-white -depth 16 -alpha on PNG64:"$out/rgba16.png"
head -c 60 "$out/rgb.png" >"$out/cut.png"
