#!/usr/bin/env bash
# Seeds for the scanner primitives: object texts, a table, odd numbers.
set -euo pipefail
out=$1
printf '1 0 obj << /Type /Page /Resources << /Font << /F1 5 0 R >> >> /Contents [4 0 R] >> endobj\n' >"$out/object.txt"
printf 'xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000074 00000 n \ntrailer << /Size 3 >>\n' >"$out/table.txt"
printf '12345678901234567890 -90 3.14.15 <<[[<<>>]]>> /Font 7 0 R endobj' >"$out/numbers.txt"
printf '\0\0 obj\r\n\t\f endobj' >"$out/blanks.txt"
