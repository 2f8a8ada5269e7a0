#!/usr/bin/env python3
"""Odd image files for the image import tests, written with zlib and struct.

usage: image_fixtures.py KIND OUT [ARG...]
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, color, rows, interlace=0, extra=b"", idat_split=1):
    """rows: raw scanlines without filter bytes (non-interlaced layout)."""
    if interlace:
        raw = interlaced_rows(width, height, depth, color, rows)
    else:
        raw = b"".join(b"\0" + r for r in rows)
    data = zlib.compress(raw, 9)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace))
    out += extra
    step = max(1, (len(data) + idat_split - 1) // idat_split)
    for i in range(0, len(data), step):
        out += chunk(b"IDAT", data[i:i + step])
    out += chunk(b"IEND", b"")
    return out


def interlaced_rows(width, height, depth, color, rows):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    bpp = channels * depth // 8
    assert depth >= 8
    out = b""
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        if x0 >= width or y0 >= height:
            continue
        for y in range(y0, height, dy):
            line = b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in range(x0, width, dx))
            out += b"\0" + line
    return out


def gray_ramp(width, height):
    return [bytes((x * 7 + y * 13) & 0xFF for x in range(width)) for y in range(height)]


def tiff(width, height, entries, strips, counts=None):
    """A little-endian TIFF with the given tags (tag, type, values) and strip data."""
    header = b"II*\0" + struct.pack("<I", 8)
    count = len(entries) + 2
    ifd_size = 2 + count * 12 + 4
    data_at = 8 + ifd_size
    blobs = b""
    offsets = []
    for s in strips:
        offsets.append(data_at + len(blobs))
        blobs += s
    extra_at = data_at + len(blobs)
    extra = b""
    all_entries = list(entries) + [(273, 4, offsets), (279, 4, counts or [len(s) for s in strips])]
    all_entries.sort()
    ifd = struct.pack("<H", count)
    sizes = {3: 2, 4: 4, 5: 8}
    for tag, kind, values in all_entries:
        if kind == 5:
            raw = b"".join(struct.pack("<II", a, b) for a, b in values)
            n = len(values)
        else:
            raw = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values)
            n = len(values)
        if len(raw) <= 4:
            ifd += struct.pack("<HHI", tag, kind, n) + raw.ljust(4, b"\0")
        else:
            ifd += struct.pack("<HHII", tag, kind, n, extra_at + len(extra))
            extra += raw
    ifd += struct.pack("<I", 0)
    return header + ifd + blobs + extra


def packbits_with_noop(width, height):
    """8-bit gray, PackBits, each row a literal run with a no-op header 128 in front."""
    rows = gray_ramp(width, height)
    strip = b""
    for r in rows:
        strip += b"\x80" + bytes([width - 1]) + r
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8]), (259, 3, [32773]), (262, 3, [1]),
               (277, 3, [1]), (278, 4, [height])]
    return tiff(width, height, entries, [strip]), rows


def gif_parts(data):
    """Header and palette, image descriptor with code size, sub-block payloads, rest."""
    pos = 13
    packed = data[10]
    if packed & 0x80:
        pos += 3 * (2 << (packed & 7))
    while data[pos] == 0x21:
        pos += 2
        while data[pos]:
            pos += 1 + data[pos]
        pos += 1
    assert data[pos] == 0x2C
    desc_end = pos + 10
    if data[pos + 9] & 0x80:
        desc_end += 3 * (2 << (data[pos + 9] & 7))
    head = data[:desc_end + 1]
    pos = desc_end + 1
    payload = b""
    while data[pos]:
        payload += data[pos + 1:pos + 1 + data[pos]]
        pos += 1 + data[pos]
    return head, payload, data[pos:]


def gif_reblock(data, size):
    head, payload, rest = gif_parts(data)
    out = head
    for i in range(0, len(payload), size):
        piece = payload[i:i + size]
        out += bytes([len(piece)]) + piece
    return out + rest


def gif_lzw_codes(codes):
    """Packs (code, width) pairs least significant bit first."""
    acc = 0
    bits = 0
    out = bytearray()
    for code, width in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_full_table(width, height):
    """Codes that fill the table and go on without a clear (deferred clear)."""
    codes = [(256, 9)]
    next_code = 258
    width_bits = 9
    first = True
    for i in range(width * height):
        codes.append((i * 31 % 256, width_bits))
        if first:
            first = False
            continue
        if next_code < 4096:
            next_code += 1
            if next_code == (1 << width_bits) and width_bits < 12:
                width_bits += 1
    codes.append((257, width_bits))
    payload = gif_lzw_codes(codes)
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    out += bytes(range(256)) * 3
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    for i in range(0, len(payload), 255):
        piece = payload[i:i + 255]
        out += bytes([len(piece)]) + piece
    return out + b"\0;"


def main():
    kind, out = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    if kind == "png-gray-sbit-interlaced":
        rows = gray_ramp(16, 12)
        data = png(16, 12, 8, 0, rows, interlace=1, extra=chunk(b"sBIT", b"\x04"))
    elif kind == "png-gray16-trns":
        rows = [b"".join(struct.pack(">H", (x * 4000 + y) & 0xFFFF) for x in range(8)) for y in range(6)]
        data = png(8, 6, 16, 0, rows, extra=chunk(b"tRNS", struct.pack(">H", 0xAB12)))
    elif kind == "png-split-idat":
        rows = [bytes((x * 11 + y * 3 + c * 50) & 0xFF for x in range(20) for c in range(3)) for y in range(15)]
        data = png(20, 15, 8, 2, rows, idat_split=4, extra=chunk(b"tEXt", b"k\0v"))
    elif kind == "png-palette-4bit":
        palette = b"".join(bytes((i * 16, 255 - i * 16, (i * 80) & 0xFF)) for i in range(16))
        rows = [bytes(((x * 2 + y) % 16) << 4 | ((x * 2 + 1 + y) % 16) for x in range(15)) for y in range(20)]
        alpha = b"\xff\x00\xff" if args and args[0] == "trns" else b""
        extra = chunk(b"PLTE", palette) + (chunk(b"tRNS", alpha) if alpha else b"")
        data = png(30, 20, 4, 3, rows, extra=extra)
    elif kind == "png-huge-chunk":
        data = png(4, 4, 8, 0, gray_ramp(4, 4))
        data = data[:33] + struct.pack(">I", 0xFFFFFFFF) + b"abcd" + data[33:]
    elif kind == "png-large-text-chunk":
        # A text chunk that claims almost 2 GB, and the file ends in it.
        data = png(4, 4, 8, 0, gray_ramp(4, 4))
        data = data[:33] + struct.pack(">I", 0x7E000000) + b"tEXtkey\0value"
    elif kind == "png-cut-idat":
        rows = [bytes((x * 37 + y * 101) & 0xFF for x in range(200)) for y in range(200)]
        full = png(200, 200, 8, 0, rows)
        data = full[:len(full) // 2]
    elif kind == "tiff-packbits-noop":
        data, _ = packbits_with_noop(16, 8)
    elif kind == "tiff-huge-bytecount":
        rows = gray_ramp(16, 8)
        strip = b"".join(bytes([15]) + r for r in rows)
        entries = [(256, 4, [16]), (257, 4, [8]), (258, 3, [8]), (259, 3, [32773]), (262, 3, [1]),
                   (277, 3, [1]), (278, 4, [8])]
        data = tiff(16, 8, entries, [strip], counts=[0x7FFFFFF0])
    elif kind == "gif-reblock":
        data = gif_reblock(open(args[0], "rb").read(), int(args[1]))
    elif kind == "gif-full-table":
        data = gif_full_table(80, 80)
    else:
        raise SystemExit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(data)


main()
