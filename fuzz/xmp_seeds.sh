#!/usr/bin/env bash
# Seeds for the XMP packet edit: the packets the interpreter writes (plain
# and with a PDF/A claim, taken from its output), other writers' forms,
# and damaged ones.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Seed) show showpage\n' >"$work/in.ps"
for pdfa in 0 1; do
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFA=$pdfa -sOutputFile="$work/$pdfa.pdf" "$work/in.ps" \
    2>/dev/null || continue
  exiftool -b -XMP "$work/$pdfa.pdf" >"$out/interpreter$pdfa.xmp" 2>/dev/null || true
done
rdf="xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
printf "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF %s><rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/' xap:CreatorTool='a' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li xml:lang='de'>T</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator></rdf:Description><rdf:Description><dc:title xmlns:dc='http://purl.org/dc/elements/1.1/'>x</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>" "$rdf" >"$out/other.xmp"
printf "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:pdf='urn:x'><rdf:RDF %s><rdf:Description pdf:Producer='p'/></rdf:RDF></x:xmpmeta>" "$rdf" >"$out/taken-prefix.xmp"
printf "<rdf:RDF %s/>" "$rdf" >"$out/empty-rdf.xmp"
printf "<!DOCTYPE r [<!ENTITY a 'aaaa'>]><rdf:RDF %s>&a;</rdf:RDF>" "$rdf" >"$out/doctype.xmp"
printf "<x:xmpmeta><rdf:RDF %s><rdf:Description>" "$rdf" >"$out/truncated.xmp"
printf '\xfe\xff\x00<\x00r\x00/\x00>' >"$out/utf16.xmp"
