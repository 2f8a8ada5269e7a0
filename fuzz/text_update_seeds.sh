#!/usr/bin/env bash
# Seeds for the text-level update: interpreter and qpdf files with classic
# tables (one with an incremental update already), a linearized one, an RC4
# file with an empty user password, one with a cross-reference stream, a
# hand-made tree with inherited values (also under crop boxes past its media
# box and apart from it), a hand-made page whose font dictionary never
# closes, the update's tables of the objects in use (one numbered far beyond
# the file's length), pages drawing inline images in colour spaces named in
# their resources, and an information dictionary with a value nested
# deeper than readers read.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont\n1 1 3 { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n' >"$work/in.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile="$work/gs.pdf" "$work/in.ps"
cp "$work/gs.pdf" "$out/gs.pdf"
qpdf --object-streams=disable "$work/gs.pdf" "$out/qpdf.pdf"
qpdf --linearize --object-streams=disable "$work/gs.pdf" "$out/linearized.pdf"
qpdf --allow-weak-crypto --object-streams=disable --encrypt "" o 128 --use-aes=n -- "$work/gs.pdf" "$out/rc4.pdf"
qpdf --object-streams=generate --force-version=1.5 "$work/gs.pdf" "$out/xrefstream.pdf"
# A tree with inherited values, its table made by qpdf from numbered objects.
{
  printf '%%PDF-1.4\n'
  printf '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
  printf '2 0 obj << /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /Rotate -90 /MediaBox [0 0 300 400] /Resources << /Font << /F1 5 0 R >> >> >> endobj\n'
  printf '3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n'
  printf '4 0 obj << /Length 40 >>\nstream\nBT /F1 24 Tf 20 200 Td (Hand made) Tj ET\nendstream\nendobj\n'
  printf '5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n'
  printf '6 0 obj << /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Resources 8 0 R >> endobj\n'
  printf '7 0 obj << /Type /Page /Parent 6 0 R /Contents [4 0 R] /Annots [] /Note (str >> endobj ]) >> endobj\n'
  printf '8 0 obj << /Font << /F1 5 0 R >> >> endobj\n'
  printf 'trailer << /Size 9 /Root 1 0 R /ID [(a\\)b)<00ff>] >>\n%%%%EOF\n'
} >"$work/tree-raw.pdf"
qpdf --object-streams=disable --preserve-unreferenced "$work/tree-raw.pdf" "$out/tree.pdf" 2>/dev/null || test -s "$out/tree.pdf"
# The same tree under crop boxes past its media box and apart from it.
for crop in "past 100 50 1300 1500" "apart 700 900 900 1100"; do
  sed "s|/MediaBox \[0 0 300 400\]|& /CropBox [${crop#* }]|" "$work/tree-raw.pdf" >"$work/crop-raw.pdf"
  qpdf --object-streams=disable --preserve-unreferenced "$work/crop-raw.pdf" "$out/crop-${crop%% *}.pdf" 2>/dev/null ||
    test -s "$out/crop-${crop%% *}.pdf"
done
# The tree's pages drawing inline images in colour spaces named in their
# resources (Indexed by reference, ICCBased, DeviceN), " EI " in the data.
sed -e 's|/Resources << /Font << /F1 5 0 R >> >> >>|/Resources << /Font << /F1 5 0 R >> /ColorSpace << /C1 9 0 R /C2 [/ICCBased 10 0 R] /C3 [/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>] >> >> >>|' \
  -e 's|/Length 40 >>|/Length 155 >>|' -e 's|^BT /F1 24 Tf 20 200 Td (Hand made) Tj ET$|BI /W 3 /H 1 /BPC 8 /CS /C1 ID abc EI q BI /W 1 /H 1 /BPC 8 /CS /C2 ID def EI BI /W 1 /H 1 /BPC 8 /CS /C3 ID gh EI BT /F1 24 Tf 20 200 Td (Hand made) Tj ET|' \
  -e 's|^trailer|9 0 obj [/Indexed /DeviceRGB 1 <ff000000ff00>] endobj\n10 0 obj << /N 3 /Length 4 >>\nstream\nxxxx\nendstream\nendobj\ntrailer|' \
  "$work/tree-raw.pdf" >"$work/named-raw.pdf"
qpdf --object-streams=disable --preserve-unreferenced "$work/named-raw.pdf" "$out/named-spaces.pdf" 2>/dev/null ||
  test -s "$out/named-spaces.pdf"
# The update's hand-made page whose font dictionary never closes.
mkdir "$work/update"
bash "$(dirname "$0")/update_seeds.sh" "$work/update"
cp "$work/update/unclosed.pdf" "$out/unclosed.pdf"
cp "$work/update/sparse.pdf" "$out/sparse.pdf"
cp "$work/update/far.pdf" "$out/far.pdf"
python3 - "$work/update/hand.pdf" "$out/deep.pdf" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
deep = b"<< /Author (Someone) /Deep " + b"[" * 600 + b"]" * 600 + b" /Producer (Seed) >>"
data = data.replace(b"<< /Title (Old) >>", deep)
table = data.rindex(b"\nxref\n") + 1
offsets = [m.start() for m in re.finditer(rb"(?m)^\d+ 0 obj", data[:table])]
head = b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
rows = b"".join(b"%010d 00000 n \n" % o for o in offsets)
trailer = data[data.index(b"trailer", table):data.index(b"startxref", table)]
open(sys.argv[2], "wb").write(data[:table] + head + rows + trailer + b"startxref\n%d\n%%%%EOF\n" % table)
PY
