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
