#!/usr/bin/env bash
# Seeds for the dictionary lexer: resource dictionaries in the forms the
# /ProcSet merge and the check of names given twice meet.
set -euo pipefail
out=$1
printf '/Resources << /ProcSet [/PDF /Text] /Font << /F1 5 0 R /F#32 6 0 R >> >>' >"$out/resources.txt"
printf '12 0 obj << /ProcSet 7 0 R /XObject << >> /Font 8 0 R >> endobj' >"$out/object.txt"
printf '<< /ProcSet /PDF (a ) string >> %% comment\n /Font <</F1 1 0 R>> <0a0b> >>' >"$out/strings.txt"
printf '[4 0 R 1 0 obj 5 0 R 12 %% c\n 0 R 7 1 (x) 9 0 obj] 3' >"$out/kids.txt"
printf '<< /Font << /F1 null /F#31 5 0 R /F2 5 0 R /F2 5 0 R >> /ExtGState << /G1 << /CA 1 >> /G1 <</CA  1>> >> /XObject 7 0 R >>' >"$out/names_twice.txt"
printf '<< /Font << /F1 5 0 R /F1 null >> /Shading << /S1 1 0 R /S1 2 0 R >> >>' >"$out/names_differ.txt"
