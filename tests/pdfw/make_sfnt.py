#!/usr/bin/env python3
"""Writes a small TrueType font for the font tests and fuzz seeds.

make_sfnt.py OUT [--family NAME] [--upem N] [--fstype N] [--os2-version N]
                 [--symbol] [--both-windows-cmaps] [--hmetrics-past-glyphs]
                 [--loca-past-glyf] [--xmin N] [--cap-height N] [--collection]
"""
import argparse
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.ttCollection import TTCollection


def box(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((width - 50, height))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def build(a, family):
    fb = FontBuilder(2048 if a.upem in (0, 8) else a.upem, isTTF=True)
    names = [".notdef", "space", "A", "B", "C"]
    fb.setupGlyphOrder(names)
    base = 0xF020 if a.symbol else 0x20
    fb.setupCharacterMap({base: "space", base + 0x21: "A", base + 0x22: "B", base + 0x23: "C"})
    glyphs = {n: box(600, 700) for n in names}
    glyphs["space"] = TTGlyphPen(None).glyph()
    widths = {".notdef": 500, "space": 250, "A": 1366, "B": 1024, "C": 2048}
    if a.composite:
        # D = A + B moved; E = D + C (a composite of a composite).
        names += ["D", "E"]
        fb.setupGlyphOrder(names)
        fb.setupCharacterMap({base: "space", base + 0x21: "A", base + 0x22: "B",
                              base + 0x23: "C", base + 0x24: "D", base + 0x25: "E"})
        for name, parts in (("D", ("A", "B")), ("E", ("D", "C"))):
            pen = TTGlyphPen(glyphs)
            pen.addComponent(parts[0], (1, 0, 0, 1, 0, 0))
            pen.addComponent(parts[1], (1, 0, 0, 1, 300, 100))
            glyphs[name] = pen.glyph()
            widths[name] = 1500
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (widths[n], 0) for n in names})
    fb.setupHorizontalHeader(ascent=1600, descent=-400)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "fullName": family + " Regular",
                       "psName": family.replace(" ", "") + "-Regular"})
    os2 = dict(sTypoAscender=1600, sTypoDescender=-400, usWinAscent=1600, usWinDescent=400,
               fsType=a.fstype, version=a.os2_version)
    if a.os2_version >= 2:
        os2.update(sxHeight=1000, sCapHeight=a.cap_height)
    fb.setupOS2(**os2)
    fb.setupPost()
    font = fb.font
    font["head"].xMin = a.xmin
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.platformID == 3]
    if a.symbol:
        for t in cmap.tables:
            t.platEncID = 0
    if a.both_windows_cmaps:
        other = CmapSubtable.newSubtable(4)
        other.platformID, other.platEncID, other.language = 3, 0, 0
        other.cmap = dict(cmap.tables[0].cmap)
        cmap.tables.append(other)
    return font


def patch(path, a):
    data = bytearray(open(path, "rb").read())
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = (off, length)
    if a.upem in (0, 8):
        off = tables["head"][0]
        data[off + 18:off + 20] = struct.pack(">H", a.upem)
    if a.hmetrics_past_glyphs:
        off = tables["hhea"][0]
        data[off + 34:off + 36] = struct.pack(">H", 40)
    if a.loca_past_glyf:
        off = tables["loca"][0]
        data[off + 2:off + 4] = struct.pack(">H", 0x7FFF)
    open(path, "wb").write(data)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--family", default="Qm Test Sans")
    p.add_argument("--upem", type=int, default=2048)
    p.add_argument("--fstype", type=lambda v: int(v, 0), default=0)
    p.add_argument("--os2-version", type=int, default=4)
    p.add_argument("--xmin", type=int, default=0)
    p.add_argument("--cap-height", type=int, default=1400)
    p.add_argument("--symbol", action="store_true")
    p.add_argument("--both-windows-cmaps", action="store_true")
    p.add_argument("--hmetrics-past-glyphs", action="store_true")
    p.add_argument("--loca-past-glyf", action="store_true")
    p.add_argument("--composite", action="store_true", help="glyphs D and E made of others")
    p.add_argument("--collection", action="store_true", help="two faces in a .ttc")
    a = p.parse_args()
    if a.collection:
        c = TTCollection()
        c.fonts = [build(a, a.family), build(a, a.family + " Two")]
        c.save(a.out)
        return
    font = build(a, a.family)
    font.save(a.out)
    patch(a.out, a)


if __name__ == "__main__":
    main()
