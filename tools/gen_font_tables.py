#!/usr/bin/env python3
"""Generates the font data tables of the PDF writer library.

Run at development time; the output files are committed:

  pdfw/fonts/glyph_list_data.inc   the Adobe Glyph List by name and by value
  pdfw/fonts/encodings_data.inc    the winansi, macroman and ebcdic encodings
  pdfw/fonts/core_fonts_data.cpp   the metrics of the 14 core fonts

Sources (Debian packages):
  aglfn                  /usr/share/aglfn/glyphlist.txt and aglfn.txt
  python-matplotlib-data .../mpl-data/fonts/pdfcorefonts/*.afm (Adobe Core14 AFM)
  the code pages         Python's cp1252 and mac_roman codecs, iconv's IBM1047

The AFM files are read with the same rules as pdfw/fonts/afm.cpp, and the
widths are computed as pdfw_font_load_afm computes them; a test reads the same
files with the C++ reader and compares against the committed table.

Python 3 standard library only (plus the iconv program for IBM1047).
"""

import argparse
import glob
import math
import os
import struct
import subprocess
import sys

AGL_DIR = "/usr/share/aglfn"
AFM_DIRS = [
    "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts",
    "/usr/lib/python3/dist-packages/matplotlib/mpl-data/fonts/pdfcorefonts",
]

# Names that the Adobe Glyph List 1.2 mapped to two values. By name they
# resolve to the first value; by value both values give the name.
LEGACY_DOUBLE_MAPPINGS = [
    ("Delta", 0x0394, 0x2206),
    ("Omega", 0x03A9, 0x2126),
    ("Scedilla", 0x015E, 0xF6C1),
    ("Tcommaaccent", 0x0162, 0x021A),
    ("fraction", 0x2044, 0x2215),
    ("hyphen", 0x002D, 0x00AD),
    ("macron", 0x00AF, 0x02C9),
    ("mu", 0x03BC, 0x00B5),
    ("periodcentered", 0x00B7, 0x2219),
    ("scedilla", 0x015F, 0xF6C2),
    ("space", 0x0020, 0x00A0),
    ("tcommaaccent", 0x0163, 0x021B),
]

CORE_FONT_ORDER = [
    "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Courier",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Helvetica",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfDingbats",
]
SYMBOLIC_CORE_FONTS = {"Symbol", "ZapfDingbats"}

# ---------------------------------------------------------------------------
# AFM reading (same rules as pdfw/fonts/afm.cpp)

AFM_KEYWORDS = [
    "Ascender", "B", "C", "CC", "CapHeight", "CharWidth", "Characters",
    "CharacterSet", "Comment", "Descender", "EncodingScheme", "EndCharMetrics",
    "EndComposites", "EndFontMetrics", "EndKernData", "EndKernPairs",
    "EndTrackKern", "FamilyName", "FontBBox", "FontName", "FullName",
    "IsFixedPitch", "ItalicAngle", "KP", "KPX", "L", "N", "Notice", "PCC",
    "StartCharMetrics", "StartComposites", "StartFontMetrics", "StartKernData",
    "StartKernPairs", "StartTrackKern", "StdHW", "StdVW", "TrackKern",
    "UnderlinePosition", "UnderlineThickness", "Version", "W", "WX", "Weight",
    "XHeight",
]
MAX_TOKEN = 4095
NUMBER_LIMIT = 16777216.0


class AfmError(Exception):
    pass


class AfmReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def token(self):
        d, n = self.data, len(self.data)
        while self.pos < n and d[self.pos] in b" \t\r\n,;":
            self.pos += 1
        if self.pos >= n:
            return None
        if d[self.pos:self.pos + 1] == b":":
            self.pos += 1
            return b":"
        start = self.pos
        while self.pos < n and d[self.pos] not in b" \t\r\n:;":
            self.pos += 1
        tok = d[start:self.pos]
        if self.pos < n and d[self.pos:self.pos + 1] == b":":
            self.pos += 1
        if len(tok) > MAX_TOKEN:
            raise AfmError("token too long")
        return tok

    def line_rest(self):
        d, n = self.data, len(self.data)
        while self.pos < n and d[self.pos] in b" \t":
            self.pos += 1
        start = self.pos
        while self.pos < n and d[self.pos] not in b"\r\n":
            self.pos += 1
        if self.pos - start > MAX_TOKEN:
            raise AfmError("line too long")
        return d[start:self.pos]

    def number(self):
        tok = self.token()
        if tok is None:
            raise EOFError()
        return parse_number(tok)

    def integer(self):
        return int(self.number())  # truncates toward zero


def parse_number(tok):
    """The longest decimal prefix of the token, as the C++ reader takes it."""
    s = tok.decode("latin-1")

    def digit(ch):
        return "0" <= ch <= "9"

    if s.startswith("+"):
        s = s[1:]
    i = 0
    if i < len(s) and s[i] == "-":
        i += 1
    digits = 0
    while i < len(s) and digit(s[i]):
        i += 1
        digits += 1
    if i < len(s) and s[i] == ".":
        i += 1
        while i < len(s) and digit(s[i]):
            i += 1
            digits += 1
    if digits == 0:
        raise AfmError("number expected")
    if i < len(s) and s[i] in "eE":
        j = i + 1
        if j < len(s) and s[j] in "+-":
            j += 1
        if j < len(s) and digit(s[j]):
            while j < len(s) and digit(s[j]):
                j += 1
            i = j
    value = float(s[:i])
    if not math.isfinite(value) or abs(value) > NUMBER_LIMIT:
        raise AfmError("number out of range")
    return value


def weight_stdvw(weight):
    return {b"Light": 71, b"SemiBold": 135, b"Bold": 165,
            b"ExtraBold": 201, b"Black": 241}.get(weight, 109)


def afm_defaults():
    return {
        "name": b"", "encoding_key": -1, "flags": 0, "font_type": 0,
        "encoding_name": b"", "italic_angle": 0.0, "fixed_pitch": 0,
        "bbox": [-50.0, -200.0, 1000.0, 900.0],
        "underline_position": -100, "underline_thickness": 50,
        "cap_height": 700, "x_height": 0, "ascender": 800, "descender": -200,
        "std_vw": 0, "std_hw": 0, "chars": None, "weight": b"",
    }


def afm_parse(data):
    """Returns the record, or raises AfmError/EOFError."""
    r = AfmReader(data)
    rec = afm_defaults()
    result = afm_globals(r, rec)
    if result == 1:
        return afm_finish(rec)
    tok = r.token()
    if tok is None:
        raise EOFError()
    count = parse_number(tok)
    if count < 0:
        raise AfmError("negative count")
    count = int(count)
    rec["chars"] = []
    result = afm_char_metrics(r, rec, count)
    if result < 0:
        raise AfmError("bad character metrics")
    if result == 1:
        return afm_finish(rec)
    sections = {b"StartTrackKern": (b"EndTrackKern", b"EndKernData"),
                b"StartKernPairs": (b"EndKernPairs", b"EndKernData"),
                b"StartComposites": (b"EndComposites",)}
    while True:
        tok = r.token()
        if tok is None:
            raise EOFError()
        if tok == b"EndFontMetrics":
            return afm_finish(rec)
        if tok in sections:
            if r.token() is None:
                raise EOFError()
            while True:
                t = r.token()
                if t is None:
                    raise EOFError()
                if t == b"EndFontMetrics":
                    return afm_finish(rec)
                if t in sections[tok]:
                    break


def afm_finish(rec):
    if not rec["encoding_name"]:
        rec["encoding_name"] = b"FontSpecific"
    return rec


def afm_globals(r, rec):
    unknown = False

    def end(value):
        if rec["std_vw"] == 0:
            rec["std_vw"] = weight_stdvw(rec["weight"])
        return value

    while True:
        tok = r.token()
        if tok is None:
            end(-2)
            raise EOFError()
        key = tok.decode("latin-1")
        if key in ("Ascender", "CapHeight", "Descender", "XHeight"):
            field = {"Ascender": "ascender", "CapHeight": "cap_height",
                     "Descender": "descender", "XHeight": "x_height"}[key]
            rec[field] = r.integer()
        elif key in ("StdHW", "StdVW"):
            rec["std_hw" if key == "StdHW" else "std_vw"] = r.integer()
        elif key == "UnderlinePosition":
            rec["underline_position"] = r.integer()
        elif key == "UnderlineThickness":
            rec["underline_thickness"] = r.integer()
        elif key == "CharWidth":
            r.token()
            r.token()
            rec["fixed_pitch"] = 1
        elif key in ("Characters", "CharacterSet", "StartFontMetrics"):
            r.token()
        elif key in ("Comment", "FullName", "Notice", "Version"):
            r.line_rest()
        elif key == "EncodingScheme":
            t = r.token()
            if t is None:
                raise EOFError()
            rec["encoding_name"] = b"AdobeStandardEncoding" if t == b"StandardEncoding" else t
        elif key == "FamilyName":
            fam = r.line_rest()
            if len(fam) > 3 and fam.endswith(b" MM"):
                rec["font_type"] = 3
        elif key == "FontBBox":
            rec["bbox"] = [r.number() for _ in range(4)]
        elif key == "FontName":
            t = r.token()
            if t is None:
                raise EOFError()
            rec["name"] = t
        elif key == "IsFixedPitch":
            t = r.token()
            if t is None:
                raise EOFError()
            rec["fixed_pitch"] = 0 if t == b"false" else 1
        elif key == "ItalicAngle":
            rec["italic_angle"] = r.number()
        elif key == "Weight":
            rec["weight"] = r.line_rest()
        elif key == "StartCharMetrics":
            return end(-1 if unknown else 0)
        elif key == "EndFontMetrics":
            return end(1)
        else:
            unknown = True


def afm_char_metrics(r, rec, count):
    chars = rec["chars"]
    cur = -1
    unknown = False
    c_seen = 0

    def current():
        nonlocal cur
        if cur < 0:
            if count == 0:
                return None
            if not chars:
                chars.append(new_char())
            return chars[0]
        return chars[cur]

    while True:
        tok = r.token()
        if tok is None:
            raise EOFError()
        if tok == b"C":
            if c_seen >= count:
                return -1
            c_seen += 1
            if cur < 0 and chars:
                cur = 0
            else:
                chars.append(new_char())
                cur = len(chars) - 1
            chars[cur]["code"] = r.integer()
        elif tok == b"WX":
            v = r.integer()
            ch = current()
            if ch is not None:
                ch["wx"] = v
        elif tok == b"W":
            a, b = r.integer(), r.integer()
            ch = current()
            if ch is not None:
                ch["wx"], ch["wy"] = a, b
        elif tok == b"N":
            t = r.token()
            if t is None:
                raise EOFError()
            ch = current()
            if ch is not None:
                ch["name"] = t
        elif tok == b"B":
            box = [r.integer() for _ in range(4)]
            ch = current()
            if ch is not None:
                ch["bbox"] = box
        elif tok == b"L":
            a, b = r.token(), r.token()
            if a is None or b is None:
                raise EOFError()
        elif tok == b"Comment":
            r.line_rest()
        elif tok == b"EndCharMetrics":
            return 0 if (not unknown and c_seen == count) else -1
        elif tok == b"EndFontMetrics":
            return 1
        else:
            unknown = True


def new_char():
    return {"code": 0, "wx": 0, "wy": 0, "name": b"", "bbox": [0, 0, 0, 0]}


def afm_widths(rec, names):
    """names: 256 glyph names (b"" for none), or None for the built-in encoding."""
    chars = rec["chars"] or []
    default = 250
    for ch in chars:
        if ch["name"] == b"space":
            default = ch["wx"]
            break
    widths = [default] * 256
    if names is None:
        for ch in chars:
            if 0 <= ch["code"] <= 255:
                widths[ch["code"]] = ch["wx"]
    else:
        first = {}
        for ch in chars:
            if ch["name"] and ch["name"] not in first:
                first[ch["name"]] = ch["wx"]
        for code in range(256):
            if names[code]:
                widths[code] = first.get(names[code].encode("latin-1"), default)
    return widths


def compute_flags(rec, name):
    flags = rec["flags"]
    if rec["fixed_pitch"]:
        flags |= 1
    flags |= 32 if rec["encoding_name"] == b"AdobeStandardEncoding" else 4
    if rec["italic_angle"] < 0:
        flags |= 64
    if "Caps" in name or (len(name) >= 2 and name.endswith("SC")):
        flags |= 0x20000
    if "Bold" in name or rec["std_vw"] > 135:
        flags |= 0x40000
    return flags

# ---------------------------------------------------------------------------
# Glyph list


def read_glyph_list(agl_dir, afm_names):
    by_name = {}
    for line in open(os.path.join(agl_dir, "glyphlist.txt"), encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        by_name[name] = [int(v, 16) for v in values.split()]
    recommended = {}
    for line in open(os.path.join(agl_dir, "aglfn.txt"), encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        value, name, _ = line.split(";")
        recommended.setdefault(int(value, 16), name)

    legacy_by_value = {}
    for name, first, second in LEGACY_DOUBLE_MAPPINGS:
        by_name[name] = [first]
        legacy_by_value[first] = name
        legacy_by_value[second] = name

    candidates = {}
    for name, values in by_name.items():
        if len(values) == 1:
            candidates.setdefault(values[0], []).append(name)

    def rank(name):
        old_style = (name.startswith("afii") or name.startswith("SF")) and name[-1].isdigit()
        return (name not in afm_names, not old_style, name.encode())

    by_value = {}
    for value, names in candidates.items():
        by_value[value] = sorted(names, key=rank)[0]
    for value, name in recommended.items():
        if name in by_name:
            by_value[value] = name
    by_value.update(legacy_by_value)
    return by_name, by_value


def c_string(b):
    if isinstance(b, str):
        b = b.encode("latin-1")
    out = []
    for ch in b:
        if ch in (0x22, 0x5C):
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F:
            out.append(chr(ch))
        else:
            out.append("\\%03o" % ch)
    return '"' + "".join(out) + '"'


def write_glyph_list(path, by_name, by_value):
    names = sorted(by_name, key=lambda n: n.encode())
    lines = [HEADER, "// The Adobe Glyph List: glyph name -> code points, sorted by the names' bytes.",
             "// Entries: name, index of the first code point, number of code points.", ""]
    codes = []
    entries = []
    for n in names:
        entries.append("    {%s, %d, %d}," % (c_string(n), len(codes), len(by_name[n])))
        codes.extend(by_name[n])
    if len(codes) > 0xFFFF or max(len(v) for v in by_name.values()) > 0xFF:
        sys.exit("glyph list too large for the table layout")
    lines.append("constexpr std::uint32_t kGlyphCodePoints[%d] = {" % len(codes))
    for i in range(0, len(codes), 10):
        lines.append("    " + " ".join("0x%04X," % c for c in codes[i:i + 10]))
    lines.append("};")
    lines.append("")
    lines.append("constexpr GlyphByName kGlyphByName[%d] = {" % len(entries))
    lines.extend(entries)
    lines.append("};")
    lines.append("")
    lines.append("// Code point -> glyph name, sorted by value, one name per value.")
    lines.append("constexpr GlyphByValue kGlyphByValue[%d] = {" % len(by_value))
    for v in sorted(by_value):
        lines.append("    {0x%04X, %s}," % (v, c_string(by_value[v])))
    lines.append("};")
    write(path, lines)

# ---------------------------------------------------------------------------
# Encodings


def codec_table(codec):
    out = []
    for code in range(256):
        try:
            out.append(ord(bytes([code]).decode(codec)))
        except UnicodeDecodeError:
            out.append(None)
    return out


def iconv_table(charset):
    data = subprocess.run(["iconv", "-f", charset, "-t", "UTF-32BE"], input=bytes(range(256)),
                          capture_output=True, check=True).stdout
    return list(struct.unpack(">256I", data))


def names_from_values(values, by_value):
    names = []
    for v in values:
        if v is None:
            names.append("")
        else:
            names.append(by_value.get(v, ""))
    return names


def build_encodings(by_value):
    # WinAnsiEncoding: Windows-1252 with the codes it leaves undefined (and
    # DEL) shown as bullet, codes 0-31 empty.
    win_values = codec_table("cp1252")
    win = names_from_values(win_values, by_value)
    for code in range(32):
        win[code] = ""
    for code in (127, 129, 141, 143, 144, 157):
        win[code] = "bullet"
    win[160] = "space"
    win[173] = "hyphen"

    # MacRomanEncoding: Mac OS Roman without DEL and without the mathematical
    # symbols, Greek letters, the lozenge and the Apple logo; space at 202 and
    # currency at 219 (where Mac OS Roman now has the euro).
    mac_values = codec_table("mac_roman")
    mac = []
    for code, v in enumerate(mac_values):
        if code < 32 or code == 127 or v is None:
            mac.append("")
        elif 0x2200 <= v <= 0x22FF or 0x0370 <= v <= 0x03FF or 0x25A0 <= v <= 0x25FF \
                or 0xE000 <= v <= 0xF8FF:
            mac.append("")
        else:
            mac.append(by_value.get(v, ""))
    mac[202] = "space"
    mac[219] = "currency"

    # EBCDIC code page 1047. The control codes are empty; 0x40 (the EBCDIC
    # blank) is space like 0x41 (no-break space).
    eb_values = iconv_table("IBM1047")
    eb = names_from_values(eb_values, by_value)
    for code in range(0x40):
        eb[code] = ""
    eb[0xFF] = ""
    eb[0x40] = "space"
    eb[0x41] = "space"
    eb[0x60] = "minus"
    eb[0xA0] = "mu"
    eb[0xB3] = "dotaccent"
    eb[0xCA] = "hyphen"
    return [("winansi", "WinAnsiEncoding", win), ("macroman", "MacRomanEncoding", mac),
            ("ebcdic", "", eb)]


def write_encodings(path, encodings, by_name):
    lines = [HEADER]
    for api, pdf, names in encodings:
        ident = {"winansi": "kWinAnsi", "macroman": "kMacRoman", "ebcdic": "kEbcdic"}[api]
        for n in names:
            if n and n not in by_name:
                sys.exit("encoding %s uses unknown glyph %s" % (api, n))
        lines.append("// %s: glyph names by code (empty: no character)." % api)
        lines.append("constexpr PdfwGlyphNames %sNames = {{" % ident)
        for i in range(0, 256, 8):
            lines.append("    " + " ".join(c_string(n) + "," for n in names[i:i + 8]))
        lines.append("}};")
        lines.append("")
        lines.append("// %s: Unicode values of those names (0: none)." % api)
        lines.append("constexpr std::array<std::uint16_t, 256> %sUnicode = {{" % ident)
        values = [by_name[n][0] if n and len(by_name[n]) == 1 else 0 for n in names]
        for i in range(0, 256, 12):
            lines.append("    " + " ".join("0x%04X," % v for v in values[i:i + 12]))
        lines.append("}};")
        lines.append("")
    write(path, lines)

# ---------------------------------------------------------------------------
# Core fonts


def find_afm_dir(given):
    for d in ([given] if given else []) + AFM_DIRS:
        if d and os.path.isfile(os.path.join(d, "Helvetica.afm")):
            return d
    sys.exit("Core14 AFM files not found (install python-matplotlib-data)")


def fmt_real(x):
    s = repr(float(x))
    return s + "f"


def build_core_fonts(afm_dir, winansi):
    fonts = []
    for name in CORE_FONT_ORDER:
        data = open(os.path.join(afm_dir, name + ".afm"), "rb").read()
        rec = afm_parse(data)
        if rec["name"].decode() != name:
            sys.exit("%s.afm names the font %r" % (name, rec["name"]))
        symbolic = name in SYMBOLIC_CORE_FONTS
        rec["widths"] = afm_widths(rec, None if symbolic else winansi)
        rec["encoding_key"] = -1 if symbolic else 0
        rec["encoding_name"] = b"FontSpecific" if symbolic else b"AdobeStandardEncoding"
        rec["flags"] = compute_flags(rec, name)
        rec["font_name"] = name
        fonts.append(rec)
    return fonts


def write_core_fonts(path, fonts):
    lines = [HEADER, '#include "pdfw/fonts/core_fonts.h"', "",
             "// Metrics of the 14 core fonts, from Adobe's Core14 AFM files. The text",
             "// fonts' widths are by the winansi encoding, Symbol's and ZapfDingbats' by",
             "// their built-in encodings.", "",
             "namespace {", ""]
    for i, f in enumerate(fonts):
        lines.append("// %s" % f["font_name"])
        lines.append("constexpr PdfwWidths kWidths%d = {{" % i)
        for r in range(0, 256, 16):
            lines.append("    " + " ".join("%d," % w for w in f["widths"][r:r + 16]))
        lines.append("}};")
        lines.append("")
    lines.append("constexpr PdfwCoreFont kCoreFonts[%d] = {" % len(fonts))
    for i, f in enumerate(fonts):
        b = f["bbox"]
        lines.append("    {%s, %d, %s, 0x%X, %d, %d, %s, {%s, %s, %s, %s}," % (
            c_string(f["font_name"]), f["encoding_key"], c_string(f["encoding_name"]), f["flags"],
            f["font_type"], f["fixed_pitch"], fmt_real(f["italic_angle"]),
            fmt_real(b[0]), fmt_real(b[1]), fmt_real(b[2]), fmt_real(b[3])))
        lines.append("     %d, %d, %d, %d, %d, %d, %d, %d, kWidths%d}," % (
            f["underline_position"], f["underline_thickness"], f["cap_height"], f["x_height"],
            f["ascender"], f["descender"], f["std_vw"], f["std_hw"], i))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("std::span<const PdfwCoreFont> pdfw_core_font_table() { return kCoreFonts; }")
    write(path, lines)

# ---------------------------------------------------------------------------

HEADER = "// Generated by tools/gen_font_tables.py; do not edit.\n"


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--agl-dir", default=AGL_DIR)
    ap.add_argument("--afm-dir", default=None)
    ap.add_argument("--out-dir", default=os.path.join(root, "pdfw", "fonts"))
    args = ap.parse_args()

    afm_dir = find_afm_dir(args.afm_dir)
    afm_names = set()
    for path in glob.glob(os.path.join(afm_dir, "*.afm")):
        rec = afm_parse(open(path, "rb").read())
        for ch in rec["chars"]:
            afm_names.add(ch["name"].decode("latin-1"))

    by_name, by_value = read_glyph_list(args.agl_dir, afm_names)
    encodings = build_encodings(by_value)
    fonts = build_core_fonts(afm_dir, encodings[0][2])

    write_glyph_list(os.path.join(args.out_dir, "glyph_list_data.inc"), by_name, by_value)
    write_encodings(os.path.join(args.out_dir, "encodings_data.inc"), encodings, by_name)
    write_core_fonts(os.path.join(args.out_dir, "core_fonts_data.cpp"), fonts)
    print("glyph list: %d names, %d values; core fonts: %d" % (len(by_name), len(by_value), len(fonts)))


if __name__ == "__main__":
    main()
