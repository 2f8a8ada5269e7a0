#!/usr/bin/env bash
# Seeds for the content scan: sound page content with strings, arrays,
# marked-content dictionaries, inline images, comments and odd numbers and
# names; content readers stop drawing part-way.
set -euo pipefail
out=$1
printf 'q 1 0 0 1 0 0 cm BT /F1 12 Tf (q Q \\) (Q)) Tj [(a) -5 (b)] TJ ET Q' >"$out/text.txt"
printf '/P << /MCID 0 /A [1 (x) <41>] >> BDC .5 -3. +1 0 re f EMC %% q\n/N#20a gs' >"$out/marked.txt"
printf 'q BI /W 2 /H 1 /BPC 8 /CS /G ID \x00\x01 EI Q true false null m' >"$out/image.txt"
printf '[1 2] d 24 Tf 1 m 0 0 1 sc' >"$out/too_few.txt"
printf 'BT (never closed ET' >"$out/string.txt"
printf '<< /A [ 1 << /B ) >> ] 1 2 m [ [ <4' >"$out/open.txt"
printf 'Q Q 1.2.3 1-2 m 1e5 2 l BI /W 1 ID x' >"$out/stray.txt"
