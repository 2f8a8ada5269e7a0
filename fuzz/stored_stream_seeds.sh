#!/usr/bin/env bash
# Seeds for the stream-head parser: heads as the interpreter and qpdf write
# them, heads with comments and nested values, and damaged ones.
set -euo pipefail
out=$1
printf '7 0 obj\n<</Length 8 0 R/Filter /FlateDecode>>\nstream\nx\x9c\x03\x00\x00\x00\x00\x01\nendstream\n' >"$out/interpreter.txt"
printf '1 0 obj\r\n<< /Length 5 /Filter [ /Fl ] /DecodeParms [ null ] >>\r\nstream\r\nhello\r\nendstream\r\n' >"$out/crlf.txt"
printf '7 0 obj %% c\n<< /A << /B [ (s\\)) <0aF> 1 2 R ] >> /Length 4 /Filter /LZWDecode >> stream\nDATA endstream' >"$out/nested.txt"
printf '7 0 obj\n<</Length 4 /F (x) /N#41 1 [ [ [ ( >>\nstream\n' >"$out/broken.txt"
printf 'endstream' >"$out/end.txt"
printf '8 0 obj\n181\nendobj\n' >"$out/length.txt"
printf '8 0 obj %% c\r\n 42 %% d\r\nendobj' >"$out/length-comments.txt"
printf '8 0 obj 181 0 R endobj' >"$out/length-ref.txt"
