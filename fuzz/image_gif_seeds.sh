#!/usr/bin/env bash
# Seeds for the GIF importer: 256 colours, transparency, and a file cut
# inside its data.
set -euo pipefail
out=$1
convert -size 16x12 plasma:fractal -seed 3 -colors 256 "$out/plain.gif"
convert -size 16x12 plasma:fractal -seed 4 -colors 256 -transparent-color white -transparent white "$out/transparent.gif"
head -c 900 "$out/plain.gif" >"$out/cut.gif"
