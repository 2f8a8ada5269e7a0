#!/usr/bin/env bash
# Seeds for the encoding file reader: the name and Unicode forms and bad lines.
set -euo pipefail
out=$1
printf 'space 32\nA 0x41\n%% comment\n\nEuro 128\n' >"$out/names.enc"
printf '0x20AC 0x80\n0x0041 65\n0x10000 1\n' >"$out/unicode.enc"
printf 'A 256\nB -1\n\\\n' >"$out/bad.enc"
