#!/usr/bin/env bash
# Seeds for stamp-text macros: every macro letter, counters with widths and
# numbers, and texts cut in the middle of a macro or a UTF-8 sequence.
set -euo pipefail
out=$1
printf 'Page \\p of \\c \\t \\d \\D \\T \\A \\S \\f \\F \\h \\H \\n \\\\' >"$out/all.txt"
printf '\\P3 \\P-2 \\b00012 \\B999999999999999 \\b0000000000000000000000000000000000000000001' >"$out/counters.txt"
printf '\xE6\xA0\x87\xE9\xA2\\T\\' >"$out/cut.txt"
