#!/usr/bin/env bash
# Seeds for the PFM reader: a small well-formed file (header, extension,
# device name, widths, font name) and damaged copies of it.
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
b = bytearray(210)
struct.pack_into("<H", b, 0, 0x100)
struct.pack_into("<H", b, 74, 718)
struct.pack_into("<H", b, 83, 400)
b[90] = 0x21
struct.pack_into("<H", b, 93, 1000)
b[95], b[96] = 32, 126
for at, v in ((161, 718), (163, 523), (167, 207), (179, 100), (181, 50)):
    struct.pack_into("<h", b, at, v)
b[199:209] = b"PostScript"
struct.pack_into("<I", b, 123, len(b))
for code in range(32, 127):
    b += struct.pack("<H", 400 + code)
struct.pack_into("<I", b, 139, len(b))
b += b"Seed-Regular\0"
struct.pack_into("<I", b, 2, len(b))
open(out + "/good.pfm", "wb").write(b)
open(out + "/cut.pfm", "wb").write(b[:150])
bad = bytearray(b)
struct.pack_into("<I", bad, 123, 0xFFFFFFF0)
bad[95], bad[96] = 200, 10
open(out + "/offsets.pfm", "wb").write(bad)
PY
