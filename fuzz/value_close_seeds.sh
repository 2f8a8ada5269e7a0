#!/usr/bin/env bash
# Seeds for where stored values close: plain and nested values, streams,
# keys that are no names, stray brackets, and values that never close.
set -euo pipefail
out=$1
printf '7 0 obj\n<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>\nendobj\n' >"$out/page.txt"
printf '7 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n' >"$out/font.txt"
printf '7 0 obj << /A << /B [ 1 [ 2 ] ] >> /C [ /D 3 0 R ] >> endobj\n' >"$out/nested.txt"
printf '7 0 obj << /Length 5 >>\nstream\nhello\nendstream\nendobj\n' >"$out/stream.txt"
printf '7 0 obj << 1 2 /A /B << /C 1 >> >> endobj\n' >"$out/keys.txt"
printf '7 0 obj << /A (a) b) /B { 1 } /C 1 %% >>\n>> endobj\n' >"$out/stray.txt"
printf '7 0 obj << /A >> >> endobj\n' >"$out/end_value.txt"
printf '7 0 obj << /Type /Font /X << /A 1\nendobj\n' >"$out/unclosed.txt"
printf '7 0 obj [ 1 >> (never\nendobj\n' >"$out/string.txt"
printf '7 0 obj << /A /B#a>> /C /Helveti#a>>\nendobj\n' >"$out/escape.txt"
printf '7 0 obj << /A [ << /B > [ >> ] >> /C << /D ) >>\nendobj\n' >"$out/stray_value.txt"
printf '7 0 obj<</<</<</>stream>>>>endobj [ << >> stream\nendstream ]\nendobj\n' >"$out/nested_stream.txt"
printf '7 0 obj<</A [ << /B } [ >> ] >> /C { 1 } >>endobj\n' >"$out/braces.txt"
