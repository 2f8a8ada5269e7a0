#!/usr/bin/env bash
# Seeds for object text: dictionaries and arrays as files hold them, with
# odd references, names, strings and reals.
set -euo pipefail
out=$1
printf '<< /Type /Page /Parent 2 0 R /Contents [4 0 R 0 0 R -1 0 R] /Resources << /Font << /F1 5 0 R >> >> /Bare foo >>' >"$out/page.txt"
printf '<< /Title <FEFF00C400E9> /Author (a\\(b\\)\\\\ \\000c) /Producer (plain) /Pages 3 0 R >>' >"$out/info.txt"
printf '[ 1.5 -0.000000000001 612.0 1e5 /A#20B /#ff true null 12345678901234567890 ] [[[[ ]]]]' >"$out/array.txt"
printf '<< /Length 100 /Filter /FlateDecode >> stream' >"$out/stream.txt"
