#!/usr/bin/env bash
# Seeds for the update: files from the interpreter and qpdf in the forms
# the update meets (classic, object streams, linearized, also after bytes
# before its header, encrypted with the user password "u") and five small
# files written by hand.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont\n1 1 2 { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n' >"$work/in.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$work/gs.pdf" "$work/in.ps"
cp "$work/gs.pdf" "$out/gs.pdf"
qpdf --object-streams=generate "$work/gs.pdf" "$out/streams.pdf"
qpdf --linearize "$work/gs.pdf" "$out/linear.pdf"
qpdf --allow-weak-crypto --encrypt u o 40 -- "$work/gs.pdf" "$out/rc4.pdf"
qpdf --object-streams=generate --encrypt u o 128 --use-aes=y -- "$work/gs.pdf" "$out/aes.pdf"
# Bytes before the header of a linearized file.
{ head -c 599 /dev/zero | tr '\0' 'x'; echo; cat "$out/linear.pdf"; } >"$out/leading.pdf"
python3 - "$out/hand.pdf" "$out/inherit.pdf" "$out/unclosed.pdf" "$out/sparse.pdf" "$out/far.pdf" <<'PY'
import sys
def write(path, objs, trailer=b" /Info 6 0 R"):
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, trailer, xref)
    open(path, "wb").write(out)
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
        "/Resources << /ProcSet 7 0 R /Font << /F1 5 0 R >> >> /Odd 0 0 R >>",
        "<< /Length 40 >>\nstream\nBT /F1 24 Tf 20 200 Td (Hand made) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Old) >>",
        "[ /PDF /Text ]"]
write(sys.argv[1], objs)
# A table listing only the objects in use, in three subsections: 1 to 3,
# 9 and 10, 20 and 21 with /Size 22; or the last two numbered far beyond the
# file's length.
import re
def gapped(path, numbers):
    body = [re.sub(rb"(\d+) 0 R", lambda m: b"%d 0 R" % (numbers[int(m[1]) - 1] if int(m[1]) else 0), o.encode())
            for o in objs]
    out = b"%PDF-1.4\n"
    offsets = {}
    for n, o in zip(numbers, body):
        offsets[n] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (n, o)
    xref = len(out)
    out += b"xref\n0 4\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in numbers[:3])
    for first in (3, 5):
        out += b"%d 2\n" % numbers[first]
        out += b"".join(b"%010d 00000 n \n" % offsets[n] for n in numbers[first:first + 2])
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        numbers[-1] + 1, numbers[5], xref)
    open(path, "wb").write(out)
gapped(sys.argv[4], [1, 2, 3, 9, 10, 20, 21])
gapped(sys.argv[5], [1, 2, 3, 9, 10, 150000, 150001])
# The page's font as the last object, its dictionary never closed.
write(sys.argv[3], objs[:2] + [objs[2].replace("/ProcSet 7 0 R ", "")] + objs[3:4] +
      [objs[4].replace(" >>", " /X << /A 1")], b"")
# Inheritable entries of the page that readers pass over, the tree's values taken.
objs[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 300 400] " \
          "/Resources << /Font << /F1 5 0 R >> >> >>"
objs[2] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 8 0 R /MediaBox null " \
          "/CropBox [0 0 300] /Rotate 90.0 >>"
write(sys.argv[2], objs + ["null"])
PY
