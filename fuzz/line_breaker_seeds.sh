#!/usr/bin/env bash
# Seeds for the line breaker: words, long words, tight and wide pages.
set -euo pipefail
out=$1
printf '\001\012\012\011\011\014\001\040xx abcdefg yy\nhello world of words\n\n' >"$out/words.txt"
printf '\002\000\000\200\200\377\003\001aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n\f\nb' >"$out/tight.txt"
printf '\000\377\377\010\010\014\002\377short\nlines\nonly\n' >"$out/wide.txt"
printf '\001\012\012\011\011\014\005\040xx\xe4\xb8\xadabcdefg \xe6\x96\x87\xe6\x96\x87\xe6\x96\x87\xe6\x96\x87\n\xe4\xb8' >"$out/utf8.txt"
