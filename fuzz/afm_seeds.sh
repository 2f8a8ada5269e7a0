#!/usr/bin/env bash
# Seeds for the AFM reader: a whole metrics file, the start of an installed
# font's one when there is one, and short files with odd lines.
set -euo pipefail
out=$1
gs_afm=$(ls /usr/share/fonts/type1/urw-base35/*.afm 2>/dev/null | head -1 || true)
if [ -n "$gs_afm" ]; then head -c 8000 "$gs_afm" >"$out/installed.afm"; fi
printf 'StartFontMetrics 4.1\nFontName Seed-Roman\nFullName Seed Roman\nWeight Roman\nItalicAngle -12.5\nIsFixedPitch false\nFontBBox -10 -200 900 800\nCapHeight 700\nXHeight 450\nAscender 750\nDescender -200\nStdVW 85\nEncodingScheme AdobeStandardEncoding\nStartCharMetrics 4\nC 32 ; WX 250 ; N space ; B 0 0 0 0 ;\nC 65 ; WX 722 ; N A ; B 15 0 706 674 ;\nC 97 ; WX 444 ; N a ; B 37 -10 442 460 ;\nC -1 ; WX 500 ; N Euro ; B 0 0 500 700 ;\nEndCharMetrics\nStartKernData\nStartKernPairs 1\nKPX A a -20\nEndKernPairs\nEndKernData\nEndFontMetrics\n' >"$out/seed.afm"
printf 'StartFontMetrics 4.1\nFontName X\nStartCharMetrics 2\nC 65 ; WX 600 ; N A ; B 0 0 1 1 ;\nC -1 ; WX 99999999999 ; N \n' >"$out/short.afm"
printf 'StartFontMetrics 2.0\r\nComment\r\nFontBBox a b c d\r\nStartCharMetrics -5\r\nEndCharMetrics\r\nEndFontMetrics\r\n' >"$out/odd.afm"
