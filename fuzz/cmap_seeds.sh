#!/usr/bin/env bash
# Seeds for the cmap reader: the cmap tables of fonts made with fontTools and
# of an installed font, each after a glyph count, and damaged tables.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
if /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$tmp/plain.ttf"
  /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$tmp/symbol.ttf" --symbol
  /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$tmp/two.ttf" --both-windows-cmaps
  fonts=("$tmp"/*.ttf)
  [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] &&
    fonts+=(/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  for f in "${fonts[@]}"; do
    /usr/bin/python3 - "$f" "$out/$(basename "$f" .ttf).cmap" <<'PY'
import struct, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
table = font.reader["cmap"]
open(sys.argv[2], "wb").write(struct.pack(">H", font["maxp"].numGlyphs) + table)
PY
  done
fi
# Glyph count 4; one format-4 subtable whose segment arrays run past its length.
printf '\0\4\0\0\0\1\0\3\0\1\0\0\0\14\0\4\0\30\0\0\0\10\0\0\0\0\0\0\377\377\0\0\0\101' >"$out/short-arrays"
# Glyph count 2; 'A' mapped by delta to glyph 7.
printf '\0\2\0\0\0\1\0\3\0\1\0\0\0\14\0\4\0\40\0\0\0\4\0\0\0\0\0\0\0\101\377\377\0\0\0\101\377\377\0\306\0\1\0\0\0\0' >"$out/delta-past-glyphs"
