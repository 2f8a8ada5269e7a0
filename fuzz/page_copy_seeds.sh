#!/usr/bin/env bash
# Seeds for page copying: interpreter output, object streams, encryption,
# annotations and outlines, a linearized file, and damaged files (one with a
# key given twice, resources naming the page tree and an unknown filter).
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont\n1 1 3 { 72 72 moveto (Page ) show 3 string cvs show showpage } for\n' >"$work/a.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$out/gs.pdf" "$work/a.ps" >/dev/null 2>&1
qpdf --object-streams=generate "$out/gs.pdf" "$out/objstm.pdf" || true
qpdf --encrypt "" o 128 --use-aes=y -- "$out/gs.pdf" "$out/aes.pdf" || true
printf '%%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 200 200] >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R] >> endobj\n4 0 obj << /Length 8 >> stream\n0 0 m S \nendstream endobj\n5 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest [3 0 R /Fit] /P 3 0 R >> endobj\n6 0 obj << /First 7 0 R /Last 7 0 R >> endobj\n7 0 obj << /Title (x) /Parent 6 0 R /Next 7 0 R /Dest [3 0 R /Fit] >> endobj\ntrailer << /Root 1 0 R /Size 8 >>\n%%%%EOF\n' >"$work/hand.raw"
qpdf "$work/hand.raw" "$out/hand.pdf" || true
head -c 1500 "$out/gs.pdf" >"$out/cut.pdf"
qpdf --linearize "$out/gs.pdf" "$out/linearized.pdf" || true
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Type /Pages /Resources << /Font << /F1 2 0 R >> >> >> endobj\n3 0 obj << /Type /Pages /Type /Page /Parent 2 0 R /Kids [] /Contents [4 0 R] >> endobj\n4 0 obj << /Length 8 /Filter /FlateDecod >> stream\n0 0 m S \nendstream endobj\ntrailer << /Root 1 0 R /Size 5 >>\n%%%%EOF\n' >"$out/twice.pdf"
