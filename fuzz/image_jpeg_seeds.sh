#!/usr/bin/env bash
# Seeds for the JPEG importer: baseline, progressive, gray, CMYK with an Adobe
# segment, a JFIF density, junk before the image and damaged segments.
set -euo pipefail
out=$1
convert -size 16x12 gradient:red-blue -depth 8 ppm:- | cjpeg >"$out/rgb.jpg"
convert -size 16x12 gradient: -depth 8 pgm:- | cjpeg -grayscale -progressive >"$out/gray_progressive.jpg"
convert -size 8x8 xc:cyan -colorspace cmyk -depth 8 -density 300 -units PixelsPerInch "$out/cmyk.jpg"
{ head -c 50 /dev/zero; cat "$out/rgb.jpg"; } >"$out/junk_before.jpg"
printf '\377\330\377\341\000\001\377\300\000\013\010\000\010\000\010\001\001\021\000' >"$out/short_segment.jpg"
printf '\377\330\377\355\000\040Photoshop 3.0\0008BIM\003\355\000\000\377\377\377\377' >"$out/photoshop.jpg"
