#!/usr/bin/env bash
# Seeds for the collection rebuild: a two-face collection made with
# fontTools, and hand-made headers.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
if /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
  /usr/bin/python3 "$here/../tests/pdfw/make_sfnt.py" "$out/pair.ttc" --collection
fi
printf 'ttcf\0\1\0\0\0\0\0\1\0\0\0\20\0\1\0\0\0\1\0\0\0\0\0\0head\0\0\0\0\0\0\0\0\0\0\0\66' >"$out/one-table"
printf 'ttcf\0\2\0\0\377\377\377\377' >"$out/huge-count"
