#!/usr/bin/env bash
# Seeds for the Type 1 reader: small PFB and PFA programs made here, and the
# start of an installed font's PFB file when there is one.
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
clear = b"%!PS-AdobeFont-1.0: Seed 1.0\n/FontName /Seed def\ncurrentfile eexec\n"
binary = bytes([1, 2, 0xFF, 0, 0x80, 0x7F]) * 8
trailer = b"0000000000000000\n" * 8 + b"cleartomark\n"
seg = lambda t, d: b"\x80" + bytes([t]) + struct.pack("<I", len(d)) + d
open(out + "/seed.pfb", "wb").write(seg(1, clear) + seg(2, binary) + seg(1, trailer) + b"\x80\x03")
open(out + "/seed.pfa", "wb").write(clear + binary.hex().encode() + b"\n" + trailer)
open(out + "/bad.pfb", "wb").write(seg(1, clear)[:6] + b"\x80\x02\xff\xff\xff\x7f")
PY
font=/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb
if [ -f "$font" ]; then head -c 6000 "$font" >"$out/nimbus-start.pfb"; fi
