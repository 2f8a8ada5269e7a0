#!/usr/bin/env bash
# Seeds for the resource file reader.
set -euo pipefail
out=$1
printf 'PS-Resources-1.0\n.\nFontOutline\nTimes-Roman=tir.pfb\na\\=b=c\n.\n/fonts\nFontAFM\nHelvetica=hv.afm\nCourier==/abs/c.afm\n.\n' >"$out/blocks.upr"
printf '.\nEncoding %% comment\nmine=m.enc \\\n  continued\n\\\n' >"$out/continued.upr"
printf 'no dot line\nFontOutline\nx=y\n' >"$out/nodot.upr"
printf '.\n/\n//\n=\n==\n.\n.\n' >"$out/odd.upr"
