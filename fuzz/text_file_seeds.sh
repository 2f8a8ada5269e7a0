#!/usr/bin/env bash
# Seeds for the text-file loader: line ends, tabs, form feeds, marks, bad sequences.
set -euo pipefail
out=$1
printf '\001one\r\ntwo\rthree\n\tfour\fpage\n' >"$out/plain.txt"
printf '\003\xef\xbb\xbfGr\xc3\xbc\xc3\x9fe \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\n' >"$out/utf8.txt"
printf 'X' >"$out/utf16le.txt"
printf 'Gr\xfc\xdfe\r\n\tx\n' | iconv -f latin1 -t utf-16 >>"$out/utf16le.txt"
printf '\200\xfe\xff\x00A\xd8\x00\x00\n\xdc\x00' >"$out/utf16be.txt"
printf '\377caf\xe9\0hidden' >"$out/ansi.txt"
printf '\001\xe4\xb8\xad\xe6\x96\x87 caf\xc3\xa9 line one\n' >"$out/cjk.txt"
