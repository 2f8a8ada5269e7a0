#!/usr/bin/env bash
# Seeds for the small-object parser: page and resource dictionaries as the
# interpreter and qpdf write them, nested values, and forms it leaves alone.
set -euo pipefail
out=$1
printf '7 0 obj\n<</Type/Page/MediaBox [0 0 595 842]\n/Rotate 0/Parent 3 0 R\n/Resources<</ProcSet[/PDF /Text]\n/Font 8 0 R\n>>\n/Contents 5 0 R\n>>\nendobj\n' >"$out/interpreter.txt"
printf '7 0 obj\r\n<<\r\n  /Contents 5 0 R\r\n  /MediaBox [\r\n    0\r\n    0\r\n    612\r\n    792\r\n  ]\r\n  /Type /Page\r\n>>\r\nendobj\r\n' >"$out/qpdf.txt"
printf '7 0 obj<</A[[1 -2 [true false null]]<</B<<>>/C[]>>]/D -0 /E 007 /A 1 2 3 R>>endobj ' >"$out/nested.txt"
printf '7 0 obj [ 1 2 3 R 4 5 6 7 R 8 0 0 R 5 -1 R ] endobj\n' >"$out/references.txt"
printf '7 0 obj << /T (text) /R 1.5 /N#20 1 >> endobj\n' >"$out/other.txt"
printf '7 0 obj << /A [ 1 2' >"$out/cut.txt"
