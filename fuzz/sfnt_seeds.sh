#!/usr/bin/env bash
# Seeds for the sfnt reader: small TrueType fonts made with fontTools, sound
# and damaged, and the head of an installed font.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
make() { /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$out/$1" "${@:2}"; }
if /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
  make plain.ttf
  make symbol.ttf --symbol
  make os2v1.ttf --os2-version 1 --fstype 0x208
  make upem0.ttf --upem 0
  make hmetrics.ttf --hmetrics-past-glyphs
  make loca.ttf --loca-past-glyf
  make twocmaps.ttf --both-windows-cmaps
fi
printf 'OTTO\0\1\0\0\0\0\0\0' >"$out/otto-empty"
printf '\0\1\0\0\0\1\0\0\0\0\0\0cmap\0\0\0\0\0\0\0\34\0\0\0\4\0\0\0\0' >"$out/cmap-short"
# OpenType fonts with CFF outlines, CID-keyed and name-keyed: a few glyphs
# of installed faces, subset with HarfBuzz.
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
nimbus=/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf
if command -v hb-subset >/dev/null; then
  [ -f "$noto" ] && hb-subset "$noto" --face-index=2 --unicodes=41,4E2D,6587 --drop-tables='GSUB,GPOS,GDEF,BASE,VORG,vhea,vmtx' -o "$out/cff-cid.otf" || true
  [ -f "$nimbus" ] && hb-subset "$nimbus" --unicodes=41-43 --retain-gids -o "$out/cff-named.otf" || true
fi
