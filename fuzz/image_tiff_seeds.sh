#!/usr/bin/env bash
# Seeds for the TIFF importer: CCITT, LZW with predictor, Deflate, PackBits
# palette, uncompressed RGB and CMYK.
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 24x20 pattern:checkerboard -monochrome -depth 1 "$tmp/bw.tif"
tiffcp -c g4 -r 8 "$tmp/bw.tif" "$out/g4.tif"
tiffcp -c g3:2d "$tmp/bw.tif" "$out/g3.tif"
convert -size 16x12 gradient:red-cyan -depth 8 "$tmp/rgb.tif"
tiffcp -c lzw:2 "$tmp/rgb.tif" "$out/lzw.tif"
tiffcp -c zip "$tmp/rgb.tif" "$out/zip.tif"
convert -size 16x12 plasma:fractal -seed 2 -colors 16 -depth 4 -type palette "$tmp/pal.tif"
tiffcp -c packbits "$tmp/pal.tif" "$out/packbits.tif"
convert -size 8x8 gradient:red-blue -colorspace cmyk -depth 8 -compress none "$out/cmyk.tif"
