#!/usr/bin/env bash
# Seeds for the subsetter: small TrueType fonts made with fontTools, with
# composite glyphs and without, and with odd metrics.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
make() { /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$out/$1" "${@:2}"; }
if /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
  make plain.ttf
  make composite.ttf --composite
  make symbol.ttf --symbol --composite
  make hmetrics.ttf --hmetrics-past-glyphs
fi
printf '\0\1\0\0\0\0\0\0\0\0\0\0' >"$out/no-tables"
