#!/usr/bin/env python3
"""Mutation run of the in-place updates, page insertion and page copying
(run by hand, not in CI).

    update_mutation_run.py UPDATE_ONCE [--driver update|text|copy|rewrite]
                           [--count N] [--jobs J] [--seed S] [--out DIR]
                           [--only CLASS[,CLASS]]

UPDATE_ONCE is the build's tests/tools/update_once (the update through the
reader: a title and a stamp on up to five pages, saying which took it); the
other drivers stand beside it: text_update_once (the text-level update: a
title and a line on up to five pages, saying how many and which took it),
copy_once (every page copied into a new file) and rewrite_once (a page
inserted before page 2, through the rewrite when the last section is a
stream).

Seeds are made with the interpreter (gs) and qpdf: classic, object streams,
linearized (with and without object streams), a QDF file, RC4 and AES-128
encrypted (user password "u"), RC4 with an empty user password (opened
without one), and two hand-made files, one of them with its inheritable
entries (/Resources, /MediaBox, /CropBox, /Rotate) on the page-tree nodes. Each input is a seed
with either a few random byte-level or token-level mutations ("bytes") or
one structure-aware mutation of one of these classes:

  inherit     a page's inheritable entry set to null, a reference to a
              missing object, a reference to a null object, or a value of
              the wrong type, with the real value moved to its parent node
  generation  an object renumbered to generation 1 everywhere, or only in
              its header, or only in the cross-reference table
  count       the page-tree root's /Count set to 0, -1, 2^31 or 2^32+1 (its
              kids cut to two, sometimes); a linearized file whose root is
              no dictionary or says /Count 1
  repaired    files the reading library repairs: a trailer cut short or
              ending before /Root (with the catalog starting on the header
              line, mostly), a dangling /Info, a classic section after
              object streams
  packed-generation
              a page names an object held in an object stream at generation
              1 or 2, which readers take whatever the generation: its
              resources (put in an object stream of their own where direct),
              its font dictionary or a font of it; in the object that names
              it or everywhere (seeds whose last section is a stream)
  info-shared the trailer's /Info names a page's resource dictionary or its
              font dictionary
  info-custom /Info holds entries besides the nine standard strings
              (/Company, /SourceModified, custom keys, /Trapped), first or
              last, sometimes after a token where a key stands
  contents-missing
              a page's /Contents (the first page's, mostly) an array, direct
              or an object, naming an object the file lacks (beyond the table
              or listed free) before or after the page's own streams
  indirect-numbers
              a page's box, its own or inherited, names each of its numbers
              or one as an integer object, or is an array object; or its
              /Rotate names an integer object
  marked-open a page's content ends inside marked content, with no EMC:
              "/OC /L1 BDC" (a group the catalog's /OCProperties declares,
              off by default or not) or "/Span BMC", opened at its end, in a
              stream of its own after it, or before all of it
  duplicate-keys
              a key given twice, of which readers take the last: an empty
              /Font (direct or an object) before the real one in the
              resources a page takes (its own, an object or a node's); a
              page's /Contents naming another stream before its own; the
              catalog's /Pages naming a tree of copies of the pages (or of
              the first) before the real one
  inline-image
              a page's content holds an inline image whose data runs into EI
              with no space (hexadecimal ended by ">", ASCII85 ended by "~>",
              or exactly W*H bytes unfiltered): at its end, between two of its
              operators, before all of it, or in a stream of its own
  info-deep   /Info holds /Author and /CreationDate, then /Deep, 600 arrays
              nested (more than readers read), then /Producer
  named-colour-space
              a page's content opens marked content of a group the catalog
              turns off, then holds an inline image in /Cs1, a colour space
              of the resources the page takes (directly, as an object, in a
              dictionary object, on a node above the page): indexed, CalRGB,
              ICCBased with /N, Separation or DeviceN; its data, exactly
              W*H*components bytes, holds " EI q " or " EI EMC "
  crop-past-media
              a page's crop box, its own or its node's, reaches past its media
              box: the media box's numbers taken as millimetres (595.28 x
              841.89 cropped to 1687.41 x 2386.46), or from inside it to far
              beyond ([300 100 1300 1500] on a letter page)
  sparse-numbers
              the file written anew with its objects renumbered at random up to
              150,000 or to 3 or 30 times its length, so that /Size is far
              beyond the length: a table of subsections, or a stream section
              and an object stream where the seed's sections are streams
  reused-number
              two updates: one deletes a page's content stream (the page naming
              a copy) or a page (out of its parent's kids), its entry free with
              next generation 1; the other uses the number again as "N 1 obj"
              for the stream or the page; sections of the seed's kind
  resource-names-twice
              a name given twice in /Font, /XObject, /ExtGState, /ColorSpace,
              /Pattern, /Shading or /Properties of the resources a page takes:
              the real value and null, or another value and the real one,
              either way round; a font the content uses, or a new name that
              new content uses
  long-keys-twice
              a dictionary of 32 entries or more (padded) gives a key twice,
              another value first and the real one last, one of them spelled
              with an #-escape (/Media#42ox) or neither: a page's /MediaBox,
              /Contents, /Resources or /Rotate; its resources' /Font or
              /Properties; its content stream's /DecodeParms (a predictor
              first, none last)

A classic single-section seed is written anew with a correct table; any
other seed gets the changed objects in an appended section of its own kind
(a stream section may hold some of them in an object stream of its own);
the linearized mutations change bytes in place and keep the file's length;
reused-number appends two sections to any seed; sparse-numbers writes any
unencrypted seed anew, without its linearization.
The content mutations take unencrypted seeds only; a stream they change is
decoded (unfiltered or flate) and written back unfiltered (flate under the
/DecodeParms given twice).

A run counts as bad when the driver crashed or timed out, changed a file it
did not update (copying never changes its input), grew its peak memory
beyond 64 MB plus 32 times the file's size, or reported success while
  - the input passes qpdf --check (with the password) and the output does not;
  - the output shows another number of pages than readers (pdfinfo) showed on
    the input (one more for the insertion);
  - a page's size or rotation (pdfinfo -f 1 -l N) is not what readers showed
    on the input, or a page lost words of its text (pdftotext, first five
    pages; an inserted page moves the later ones up by one);
  - a page the driver says took its stamp does not show it ("stamp not
    shown", a stamp placed off the page by a crop box past the media box
    too): its text (pdftotext) lacks the stamp's word and, for the first
    such page, its rendering at 20 dpi (pdftoppm) is the input's, or readers
    show fewer pages than its number; the text-level update numbers only the
    pages it can edit, placed here on the input's leaves with content and
    resources; the insertion's page 2 is told by its text alone;
  - the stamps are not where the driver says: the text-level update's line
    stands on another number of pages than it says took it (where readers
    show at most 50 pages); the insertion is said done and page 2 is not the
    inserted page;
  - an information entry readers showed on the input (pdfinfo -custom, the
    entries with a string) is lost or changed, besides /ModDate, which every
    driver sets, and /Title, which the updates set (copying, also the
    insertion's rewrite, carries the standard entries only);
  - readers show no pages of the input while qpdf finds some (a tree readers
    do not use), and qpdf finds fewer pages in the output (one more for the
    insertion), so that only qpdf's reading could tell what was lost.
The comparison is with what poppler showed on the input, not with qpdf's
reading, where the two differ. Bad inputs are kept in DIR as
SEED-MUTATION-INDEX.pdf with the reason beside them. Prints the counts and
the bad ones by class; exit status 1 when any run was bad. --only makes every
input a structural mutation of the classes named, where one fits the seed
(random bytes where none does).
"""
import argparse
import base64
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

PASSWORD = "u"


def run(args, timeout=60, stderr=subprocess.DEVNULL):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=stderr, timeout=timeout)


def make_seeds(work):
    ps = os.path.join(work, "in.ps")
    with open(ps, "w") as f:
        f.write("%!PS\n[ /Title (Seed) /DOCINFO pdfmark\n/Helvetica findfont 20 scalefont setfont\n"
                "1 1 3 { 72 700 moveto (Page ) show 3 string cvs show "
                "0 0 1 setrgbcolor 100 100 200 200 rectfill 0 setgray showpage } for\n")
    gs = os.path.join(work, "gs.pdf")
    # Version 1.4: the text-level update opens 1.1 to 1.6 only.
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4",
         "-sOutputFile=" + gs, ps])
    seeds = {"interpreter": gs}
    variants = {
        "object-streams": ["--object-streams=generate"],
        "linearized": ["--linearize"],
        "linearized-streams": ["--linearize", "--object-streams=generate"],
        "qdf": ["--qdf", "--object-streams=disable"],
        "rc4": ["--allow-weak-crypto", "--encrypt", PASSWORD, "o", "128", "--use-aes=n", "--"],
        "aes": ["--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
        "aes-streams": ["--object-streams=generate", "--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
    }
    variants["rc4-empty"] = ["--allow-weak-crypto", "--encrypt", "", "o", "128", "--use-aes=n", "--"]
    for name, args in variants.items():
        out = os.path.join(work, name + ".pdf")
        run(["qpdf"] + args + [gs, out])
        if os.path.exists(out):
            seeds[name] = out
    made = {name: open(path, "rb").read() for name, path in seeds.items()}
    made["hand"] = hand_made()
    made["hand-inherited"] = hand_inherited()
    return made


def classic_file(objects, info):
    """A classic file of the numbered object bodies, with /Info naming object `info`."""
    out = b"%PDF-1.4\n"
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (num, objects[num])
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num] if num in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, info, xref)
    return out


def text_stream(text):
    content = b"BT /F1 24 Tf 72 200 Td (%s) Tj ET" % text
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)


def hand_made():
    """One page with its own text, a font and an information object."""
    content = b"BT /F1 24 Tf 72 700 Td (Original) Tj ET"
    return classic_file({
        1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6: b"<< /Title (Hand) >>"}, 6)


def hand_inherited():
    """Three pages that take their resources, boxes and rotation from the tree's
    nodes; the second sets its own box and rotation, the third sits under a node
    of its own that turns it."""
    return classic_file({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 9 0 R >> >> "
           b"/MediaBox [0 0 400 500] /CropBox [0 0 400 450] /Rotate 90 >>",
        3: b"<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Rotate 0 /Contents 7 0 R >>",
        5: b"<< /Type /Pages /Parent 2 0 R /Kids [10 0 R] /Count 1 /Rotate 180 >>",
        6: text_stream(b"Alpha"), 7: text_stream(b"Beta"), 8: text_stream(b"Gamma"),
        9: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        10: b"<< /Type /Page /Parent 5 0 R /Contents 8 0 R >>", 11: b"<< /Title (Inherited) >>"}, 11)


TOKENS = [b"0 0 R", b"-1 0 R", b"null", b"<<", b">>", b"[", b"]", b"/Info", b"/Encrypt", b"/Prev", b"/Root",
          b"/Rotate 17", b"/ProcSet", b"obj", b"endobj", b"stream", b"endstream", b"xref", b"trailer",
          b"99999999", b"4294967296", b"-", b"(", b")", b"%", b"\x00", b" 1 R"]


def mutate(data, rnd):
    data = bytearray(data)
    for _ in range(rnd.randint(1, 4)):
        if not data:
            break
        kind = rnd.randrange(7)
        at = rnd.randrange(len(data))
        if kind == 0:  # flip a byte
            data[at] = rnd.randrange(256)
        elif kind == 1:  # change a digit
            digits = [m.start() for m in re.finditer(rb"\d", bytes(data[max(0, at - 4000):at + 4000]))]
            if digits:
                data[max(0, at - 4000) + rnd.choice(digits)] = ord(str(rnd.randrange(10)))
        elif kind == 2:  # cut a run
            del data[at:at + rnd.randint(1, 64)]
        elif kind == 3:  # repeat a run
            data[at:at] = data[at:at + rnd.randint(1, 64)]
        elif kind == 4:  # insert a token
            data[at:at] = rnd.choice(TOKENS)
        elif kind == 5:  # replace a token by another
            word = rnd.choice(TOKENS)
            hit = bytes(data).find(word, at)
            if hit >= 0:
                data[hit:hit + len(word)] = rnd.choice(TOKENS)
        else:  # damage the tail, where the last section stands
            tail = max(0, len(data) - rnd.randint(1, 400))
            data[tail] = rnd.randrange(256)
    return bytes(data)


# ---- PDF text: values, dictionaries, objects -------------------------------

WHITE = b" \t\r\n\f\x00"
DELIMS = b"()<>[]{}/%"
REF = re.compile(rb"(\d+)\s+(\d+)\s+R(?![^ \t\r\n\f\x00()<>\[\]{}/%])")


def skip_white(b, i):
    while i < len(b):
        if b[i] in WHITE:
            i += 1
        elif b[i] == 0x25:  # a comment
            while i < len(b) and b[i] not in b"\r\n":
                i += 1
        else:
            break
    return i


def word_end(b, i):
    while i < len(b) and b[i] not in WHITE and b[i] not in DELIMS:
        i += 1
    return i


def value_end(b, i):
    """End of the value that starts at or after i; ValueError when there is none."""
    i = skip_white(b, i)
    if i >= len(b):
        raise ValueError("no value")
    if b.startswith(b"<<", i):
        i += 2
        while True:
            i = skip_white(b, i)
            if b.startswith(b">>", i):
                return i + 2
            i = value_end(b, i)
    c = b[i]
    if c == 0x5B:  # [
        i += 1
        while True:
            i = skip_white(b, i)
            if i < len(b) and b[i] == 0x5D:
                return i + 1
            i = value_end(b, i)
    if c == 0x28:  # a literal string
        depth = 0
        while i < len(b):
            if b[i] == 0x5C:
                i += 2
                continue
            depth += {0x28: 1, 0x29: -1}.get(b[i], 0)
            i += 1
            if depth == 0:
                return i
        raise ValueError("open string")
    if c == 0x3C:  # a hex string
        end = b.find(b">", i)
        if end < 0:
            raise ValueError("open hex string")
        return end + 1
    if c == 0x2F:
        return word_end(b, i + 1)
    m = REF.match(b, i)
    if m:
        return m.end()
    end = word_end(b, i)
    if end == i:
        raise ValueError("stray delimiter")
    return end


def entries(body):
    """(key, key start, value start, value end) of the dictionary body starts with,
    and where its closing >> stands."""
    i = skip_white(body, 0)
    if not body.startswith(b"<<", i):
        raise ValueError("no dictionary")
    i += 2
    found = []
    while True:
        i = skip_white(body, i)
        if body.startswith(b">>", i):
            return found, i
        if i >= len(body) or body[i] != 0x2F:
            raise ValueError("no key")
        end = word_end(body, i + 1)
        start = skip_white(body, end)
        stop = value_end(body, start)
        found.append((body[i + 1:end], i, start, stop))
        i = stop


def get(body, key):
    try:
        for name, _, start, stop in entries(body)[0]:
            if name == key:
                return body[start:stop]
    except ValueError:
        pass
    return None


def put(body, key, value):
    """body with key set to value, or removed when value is None."""
    found, close = entries(body)
    for name, kstart, start, stop in found:
        if name == key:
            if value is None:
                return body[:kstart] + body[stop:]
            space = b"" if body[start - 1] in WHITE else b" "  # a key such as /Resources<< has none
            return body[:start] + space + value + body[stop:]
    if value is None:
        return body
    return body[:close] + b"/" + key + b" " + value + b" " + body[close:]


def ref_of(value):
    m = REF.fullmatch(value.strip()) if value is not None else None
    return int(m.group(1)) if m else None


def refs_in(value):
    return [int(m.group(1)) for m in REF.finditer(value or b"")]


OBJ = re.compile(rb"(?m)^(\d+)[ \t]+(\d+)[ \t]+obj\b")
STREAM = re.compile(rb">>\s*stream\r?\n")


class Pdf:
    """A parsed file: each object's generation and text (between "obj" and
    "endobj"), including those in readable object streams, and its trailers."""

    def __init__(self, data):
        self.data = data
        self.objs = {}
        self.where = {}  # plain objects: where their text starts and ends
        self.order = []
        self.trailers = [data[m.end():m.end() + value_end(data, m.end())]
                         for m in re.finditer(rb"trailer", data)
                         if self._dict_at(data, m.end())]
        for m in OBJ.finditer(data):
            start = m.end()
            end = data.find(b"endobj", start)
            stream = STREAM.search(data, start, end if end >= 0 else len(data))
            if stream:
                end = data.find(b"endobj", max(start, data.find(b"endstream", stream.end())))
            if end < 0:
                continue
            num = int(m.group(1))
            if num not in self.objs:
                self.order.append(num)
            self.objs[num] = [int(m.group(2)), data[start:end]]
            self.where[num] = (start, end)
        for num, (_, body) in list(self.objs.items()):
            if get(body, b"Type") == b"/XRef":
                self.trailers.append(body[:value_end(body, 0)])
            elif get(body, b"Type") == b"/ObjStm":
                self._unpack(body)
        self.classic = re.search(rb"(?m)^xref\s", data) is not None and not any(
            get(t, b"Type") == b"/XRef" for t in self.trailers)
        self.linearized = b"/Linearized" in data[:1024]
        self.encrypted = self.trailer(b"Encrypt") is not None
        self.size = max([int(get(t, b"Size") or 0) for t in self.trailers] + [max(self.objs, default=0) + 1])
        m = list(re.finditer(rb"startxref\s+(\d+)", data))
        self.startxref = int(m[-1].group(1)) if m else 0

    @staticmethod
    def _dict_at(data, i):
        try:
            value_end(data, i)
            return data[skip_white(data, i):].startswith(b"<<")
        except ValueError:
            return False

    def _unpack(self, body):
        try:
            data = body[STREAM.search(body).end():body.rfind(b"endstream")]
            text = zlib.decompressobj().decompress(data)
            first, count = int(get(body, b"First")), int(get(body, b"N"))
            head = [int(x) for x in text[:first].split()][:2 * count]
        except (AttributeError, ValueError, TypeError, zlib.error):
            return
        for k in range(0, len(head) - 1, 2):
            end = head[k + 3] if k + 3 < len(head) else len(text) - first
            if head[k] not in self.objs:
                self.order.append(head[k])
                self.objs[head[k]] = [0, b" " + text[first + head[k + 1]:first + end] + b"\n"]

    def trailer(self, key):
        for t in self.trailers:
            value = get(t, key)
            if value is not None:
                return value
        return None

    def root(self):
        catalog = self.objs.get(ref_of(self.trailer(b"Root")))
        return ref_of(get(catalog[1], b"Pages")) if catalog else None

    def pages(self):
        """(page, parent) of every leaf of the tree, in order."""
        leaves, seen = [], set()

        def walk(node, parent, depth):
            if node in seen or node not in self.objs or depth > 20:
                return
            seen.add(node)
            kids = get(self.objs[node][1], b"Kids")
            if kids is None:
                leaves.append((node, parent))
            for kid in refs_in(kids):
                walk(kid, node, depth + 1)

        if self.root() is not None:
            walk(self.root(), None, 0)
        return leaves


class Edit:
    """Changes to a parsed file, written out as a new classic file or as an
    appended section (where a stream section puts the objects marked packed in
    an object stream of its own)."""

    def __init__(self, pdf):
        self.pdf = pdf
        self.changed = {}  # number: [header generation, table generation, text]
        self.trailer = {}  # trailer key: value, or None to drop it
        self.free = set()
        self.packed = set()  # written in an object stream of their own when appended as a stream
        self.first = None  # the object written first when the file is written anew

    def body(self, num):
        if num in self.changed:
            return self.changed[num][2]
        return self.pdf.objs[num][1]

    def gen(self, num):
        return self.changed[num][0] if num in self.changed else self.pdf.objs[num][0]

    def set(self, num, body, header=None, table=None):
        gen = self.gen(num) if num in self.pdf.objs or num in self.changed else 0
        old = self.changed.get(num, [gen, gen, None])
        self.changed[num] = [old[0] if header is None else header, old[1] if table is None else table, body]

    def new(self, body):
        num = max([self.pdf.size - 1] + list(self.changed)) + 1
        self.set(num, b" " + body + b" ")
        return num

    def missing(self, rnd):
        return self.pdf.size + 50 + rnd.randrange(1000)

    def unused(self):
        """A new number that the table lists as free."""
        num = self.new(b"null")
        del self.changed[num]
        self.free.add(num)
        return num

    def anew(self):
        """Whether the file is written anew (a classic single-section file)."""
        return self.pdf.classic and not self.pdf.linearized and len(self.pdf.trailers) == 1

    def write(self, section=None):
        """The edited file: a classic single-section file written anew, any other
        appended to with a section of `section` kind ("table" or "stream", by
        default the kind of the file's last section)."""
        if section is None and self.anew():
            return self._rewrite()
        if section is None:
            section = "table" if self.pdf.classic else "stream"
        return self._append(section)

    def _trailer_keys(self, keys):
        out = b""
        for key in keys:
            value = self.trailer[key] if key in self.trailer else self.pdf.trailer(key)
            if value is not None:
                out += b"/" + key + b" " + value + b" "
        return out

    def _rewrite(self):
        pdf = self.pdf
        out = bytearray(pdf.data[:pdf.data.find(b"\n") + 1] + b"%\xe2\xe3\xcf\xd3\n")
        placed = {}
        order = pdf.order + sorted(set(self.changed) - set(pdf.order))
        if self.first in order:
            order.remove(self.first)
            order.insert(0, self.first)
        for num in order:
            if num in self.free:
                continue
            if num in self.changed:
                header, table, body = self.changed[num]
            else:
                header, body = pdf.objs[num]
                table = header
            placed[num] = (len(out), table)
            out += b"%d %d obj%s%sendobj\n" % (num, header, body, b"" if body.endswith(b"\n") else b"\n")
        size = max([pdf.size] + [n + 1 for n in list(placed) + list(self.free)])
        xref = len(out)
        out += b"xref\n0 %d\n" % size
        for num in range(size):
            if num in placed:
                out += b"%010d %05d n \n" % placed[num]
            else:
                out += b"0000000000 %05d f \n" % (65535 if num == 0 else 0)
        out += b"trailer\n<< /Size %d %s>>\nstartxref\n%d\n%%%%EOF\n" % (
            size, self._trailer_keys([b"Root", b"Info", b"Encrypt", b"ID"]), xref)
        return bytes(out)

    def _object_stream(self, out, packed, num, offsets):
        """Appends an object stream numbered num that holds the packed objects;
        returns the next number."""
        head, data = [], b""
        for index, obj in enumerate(packed):
            head.append(b"%d %d" % (obj, len(data)))
            data += self.changed[obj][2].strip() + b"\n"
            offsets[obj] = (2, num, index)
        head = b" ".join(head) + b"\n"
        offsets[num] = (1, len(out), 0)
        out += b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (
            num, len(packed), len(head), len(head) + len(data))
        out += head + data + b"\nendstream\nendobj\n"
        return num + 1

    def _append(self, section):
        pdf = self.pdf
        out = bytearray(pdf.data if pdf.data.endswith(b"\n") else pdf.data + b"\n")
        offsets = {}
        packed = sorted(n for n in self.changed if n in self.packed) if section == "stream" else []
        for num in sorted(self.changed):
            header, table, body = self.changed[num]
            if num not in packed:
                offsets[num] = (1, len(out), table)
                out += b"%d %d obj\n%s\nendobj\n" % (num, header, body.strip())
        for num in self.free:
            offsets[num] = (0, 0, 1)
        size = max([pdf.size] + [n + 1 for n in list(offsets) + packed])
        if packed:
            size = self._object_stream(out, packed, size, offsets)
        keys = self._trailer_keys([b"Root", b"Info", b"Encrypt", b"ID"])
        if section == "table":
            xref = len(out)
            out += b"xref\n"
            for num in sorted(offsets):
                kind, at, gen = offsets[num]
                out += b"%d 1\n%010d %05d %s \n" % (num, at, gen, b"n" if kind else b"f")
            out += b"trailer\n<< /Size %d /Prev %d %s>>\n" % (size, pdf.startxref, keys)
        else:
            xref = len(out)
            offsets[size] = (1, xref, 0)
            size += 1
            rows = b"".join(bytes([offsets[n][0]]) + offsets[n][1].to_bytes(4, "big") +
                            offsets[n][2].to_bytes(2, "big") for n in sorted(offsets))
            index = b" ".join(b"%d 1" % n for n in sorted(offsets))
            out += b"%d 0 obj\n<< /Type /XRef /Size %d /Index [%s] /W [1 4 2] /Prev %d %s/Length %d >>\nstream\n" % (
                size - 1, size, index, pdf.startxref, keys, len(rows))
            out += rows + b"\nendstream\nendobj\n"
        out += b"startxref\n%d\n%%%%EOF\n" % xref
        return bytes(out)


# ---- structure-aware mutations ---------------------------------------------

INHERITABLE = [b"Resources", b"MediaBox", b"CropBox", b"Rotate"]
WRONG_TYPE = {b"Resources": [b"[ /PDF /Text ]", b"/Resources", b"12"],
              b"MediaBox": [b"<< /Width 612 >>", b"/Letter", b"[0 0 (612) 792]"],
              b"CropBox": [b"<< /Width 612 >>", b"/Letter", b"[0 0 (612) 792]"],
              b"Rotate": [b"[ 90 ]", b"/R90", b"(90)"]}


def holder(edit, page, key):
    """The page or its nearest node that has key; None when none has it."""
    node, depth = page, 0
    while node in edit.pdf.objs and depth < 20:
        if get(edit.body(node), key) is not None:
            return node
        node, depth = ref_of(get(edit.body(node), b"Parent")), depth + 1
    return None


def inherited(edit, page, key):
    """The value a page takes for key from itself or its nearest node that has one."""
    node = holder(edit, page, key)
    return None if node is None else get(edit.body(node), key)


def node_between(e, page, parent, key, value):
    """Puts a node holding key between the page and its parent; its number."""
    node = e.new(b"<< /Type /Pages /Parent %d %d R /Kids [%d %d R] /Count 1 /%s %s >>" % (
        parent, e.gen(parent), page, e.gen(page), key, value))
    kids = re.sub(rb"(?<!\d)%d(\s+)%d(\s+)R" % (page, e.gen(page)), b"%d 0 R" % node,
                  get(e.body(parent), b"Kids"), count=1)
    e.set(parent, put(e.body(parent), b"Kids", kids))
    e.set(page, put(e.body(page), b"Parent", b"%d 0 R" % node))
    return node


def mutate_inherit(pdf, rnd):
    """A page's inheritable entry made null, dangling, a reference to a null
    object or of the wrong type; a value of its own moves to its parent, or to
    a node put between them."""
    leaves = [(p, parent) for p, parent in pdf.pages() if parent is not None]
    if not leaves:
        return None
    e = Edit(pdf)
    page, parent = rnd.choice(leaves)
    key = rnd.choice(INHERITABLE)
    own = get(e.body(page), key)
    value = own if own is not None else inherited(e, page, key)
    if value is None:
        value = inherited(e, page, b"MediaBox") if key == b"CropBox" else b"90" if key == b"Rotate" else None
        if value is None:
            return None
        own = value  # give the tree a value for the bad entry to hide
    if own is not None:
        siblings = refs_in(get(e.body(parent), b"Kids"))
        alone = all(get(e.body(k), key) is not None for k in siblings if k != page and k in pdf.objs)
        if alone and get(e.body(parent), key) is None and rnd.random() < 0.5:
            e.set(parent, put(e.body(parent), key, value))
        else:
            node_between(e, page, parent, key, value)
    how = rnd.choice(["null", "dangling", "null-object", "wrong-type", "wrong-type-object"])
    bad = {"null": lambda: b"null",
           "dangling": lambda: b"%d 0 R" % e.missing(rnd),
           "null-object": lambda: b"%d 0 R" % e.new(b"null"),
           "wrong-type": lambda: rnd.choice(WRONG_TYPE[key]),
           "wrong-type-object": lambda: b"%d 0 R" % e.new(rnd.choice(WRONG_TYPE[key]))}[how]()
    e.set(page, put(e.body(page), key, bad))
    return "inherit-%s-%s" % (key.decode().lower(), how), e.write()


def renamed(body, num, gen):
    """body with its references to num at generation 0 naming gen instead (ahead of
    any stream data)."""
    ref = re.compile(rb"(?<![\d.])%d(\s+)0(\s+)R(?![^ \t\r\n\f\x00()<>\[\]{}/%%])" % num)
    head = STREAM.search(body)
    cut = head.start() if head else len(body)
    return ref.sub(b"%d %d R" % (num, gen), body[:cut]) + body[cut:]


def rename_everywhere(edit, num, gen, where=None):
    """Every reference to num at generation 0 in the objects `where` (by default all
    of them) names gen instead."""
    if where is None:
        where = list(edit.pdf.objs) + sorted(set(edit.changed) - set(edit.pdf.objs))
    for other in where:
        body = renamed(edit.body(other), num, gen)
        if body != edit.body(other):
            edit.set(other, body)


def mutate_generation(pdf, rnd):
    """An object (a page, mostly) numbered with generation 1 everywhere, or only
    in its header, or only in the table."""
    pages = [p for p, _ in pdf.pages()]
    others = [n for n in pdf.objs if n not in pages and not (pdf.encrypted and STREAM.search(pdf.objs[n][1]))
              and get(pdf.objs[n][1], b"Type") not in (b"/XRef", b"/ObjStm")]
    if not pages or pdf.linearized and not pdf.classic:
        return None
    num = rnd.choice(pages) if rnd.random() < 0.7 or not others else rnd.choice(others)
    if pdf.objs[num][0] != 0:
        return None
    e = Edit(pdf)
    how = rnd.choice(["everywhere", "header", "table"])
    if how == "header":
        e.set(num, e.body(num), header=1, table=0)
    elif how == "table":
        e.set(num, e.body(num), header=0, table=1)
    else:
        e.set(num, e.body(num), header=1, table=1)
        rename_everywhere(e, num, 1)
        for key in (b"Root", b"Info"):
            if ref_of(pdf.trailer(key)) == num:
                e.trailer[key] = b"%d 1 R" % num
    return "generation-%s%s" % (how, "-page" if num in pages else ""), e.write()


COUNTS = [b"0", b"-1", b"2147483648", b"4294967297"]


def mutate_count(pdf, rnd):
    """The root's /Count lies; in a linearized file, in place, the root is no
    dictionary or says /Count 1 over its kids."""
    root = pdf.root()
    if root is None or root not in pdf.objs:
        return None
    if pdf.linearized:
        if root not in pdf.where:
            return None
        start, end = pdf.where[root]
        body = pdf.data[start:end]
        if rnd.random() < 0.5:
            how, text = "linearized-root-not-dictionary", rnd.choice([b" null", b" [ ]", b" 3", b" (Pages)"])
        else:
            how, text = "linearized-root-count-1", re.sub(rb"/Count\s+\d+", b"/Count 1", body, count=1)
        if len(text) > len(body):
            return None
        return how, pdf.data[:start] + text.ljust(len(body)) + pdf.data[end:]
    e = Edit(pdf)
    count = rnd.choice(COUNTS)
    body = put(e.body(root), b"Count", count)
    kids = refs_in(get(body, b"Kids"))
    how = "count-%s" % count.decode()
    if len(kids) > 2 and rnd.random() < 0.3:
        body = put(body, b"Kids", b"[%d %d R %d %d R]" % (kids[0], e.gen(kids[0]), kids[1], e.gen(kids[1])))
        how += "-two-kids"
    e.set(root, body)
    return how, e.write()


def catalog_on_header(data):
    """data with the first object starting on the header line, in place."""
    m = re.match(rb"%PDF-1\.\d(\s*(?:%[^\r\n]*)?\s*)\d+ \d+ obj", data)
    if m is None:
        return None
    return data[:m.start(1)] + b" " * len(m.group(1)) + data[m.end(1):]


def mutate_repaired(pdf, rnd):
    """A file the reading library repairs: the trailer cut short or ending
    before /Root (the catalog moved onto the header line where the file is
    written anew), a dangling /Info, or a classic section appended after
    object streams."""
    how = rnd.choice(["trailer-cut", "trailer-short", "info-dangling", "classic-after-streams"])
    if how.startswith("trailer"):
        if not pdf.classic:
            return None
        e = Edit(pdf)
        if how == "trailer-short":
            e.trailer[b"Root"] = None
            if rnd.random() < 0.5:
                e.trailer[b"ID"] = None
        data = e.write()
        if e.anew() and rnd.random() < 0.7:
            e.first = ref_of(pdf.trailer(b"Root"))
            data = catalog_on_header(e.write()) or data
            how += "-catalog-on-header"
        if how.startswith("trailer-cut"):
            cut = data.rfind(b"trailer")
            data = data[:cut + rnd.randint(8, max(8, data.find(b">>", cut) - cut))]
        return how, data
    e = Edit(pdf)
    if how == "info-dangling":
        info = ref_of(pdf.trailer(b"Info"))
        if info is not None and rnd.random() < 0.5:
            e.free.add(info)
            return how + "-freed", e.write()
        e.trailer[b"Info"] = b"%d 0 R" % e.missing(rnd)
        return how, e.write()
    if pdf.classic:
        return None
    e.trailer[b"Info"] = b"%d 0 R" % e.new(b"<< /Title (Appended) >>")
    return how, e.write("table")


def made_indirect(edit, num, key, packed=False):
    """The object that num's key names, made of its direct value where it has one
    (held in an object stream with `packed`); None when there is no such object."""
    value = get(edit.body(num), key)
    if value is None:
        return None
    target = ref_of(value)
    if target is None:
        target = edit.new(value)
        if packed:
            edit.packed.add(target)
        edit.set(num, put(edit.body(num), key, b"%d 0 R" % target))
    return target if target in edit.pdf.objs or target in edit.changed else None


def mutate_packed_generation(pdf, rnd):
    """A page names an object held in an object stream at generation 1 or 2, which
    readers take whatever the generation: its resources (put in an object stream
    of their own where direct), its font dictionary or a font of it; in the object
    that names it or everywhere. Files whose last section is a stream only."""
    pages = [p for p, _ in pdf.pages()]
    if pdf.classic or pdf.encrypted or not pages:
        return None
    e = Edit(pdf)
    node = holder(e, rnd.choice(pages), b"Resources")
    if node is None:
        return None
    what = rnd.choice(["resources", "fonts", "font"])
    resources = get(e.body(node), b"Resources")
    where, target = node, ref_of(resources)
    if what == "resources" and target is None:
        target = made_indirect(e, node, b"Resources", packed=True)
    elif what != "resources":
        if target is not None:
            if target not in pdf.objs:
                return None
            where, resources = target, e.body(target)
        fonts = get(resources, b"Font")
        target = ref_of(fonts)
        if what == "font":
            if target is not None:
                if target not in pdf.objs:
                    return None
                where, fonts = target, e.body(target)
            held = [n for n in refs_in(fonts) if n in pdf.objs and n not in pdf.where]
            target = rnd.choice(held) if held else None
    if target is None or target in pdf.where or target not in pdf.objs and target not in e.changed:
        return None
    gen = rnd.choice([1, 2])
    scope = rnd.choice(["once", "everywhere"])
    rename_everywhere(e, target, gen, [where] if scope == "once" else None)
    for num in e.changed:
        if num in pdf.objs and num not in pdf.where and rnd.random() < 0.5:
            e.packed.add(num)
    return "packed-generation-%s-%d-%s" % (what, gen, scope), e.write()


def mutate_info_shared(pdf, rnd):
    """The trailer's /Info names a page's resource dictionary or its font
    dictionary (made objects of their own where direct)."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    e = Edit(pdf)
    node = holder(e, rnd.choice(pages), b"Resources")
    if node is None:
        return None
    what = rnd.choice(["resources", "fonts"])
    target = made_indirect(e, node, b"Resources")
    if target is not None and what == "fonts":
        target = made_indirect(e, target, b"Font")
    if target is None:
        return None
    e.trailer[b"Info"] = b"%d %d R" % (target, e.gen(target))
    return "info-shared-" + what, e.write()


CUSTOM_INFO = [(b"Company", b"(Quellmark Tests)"), (b"SourceModified", b"(D:20200101120000)"),
               (b"Department", b"(Stamping)"), (b"Custom-Key", b"(one two)")]


def info_to_edit(pdf, e, title):
    """(number, body, strings) of the trailer's /Info to edit in `e`: the file's
    own, or a new one titled `title` in a file without encryption; strings are
    the object's own strings, which an encrypted file's new entries copy.
    None when there is none to edit."""
    info = ref_of(pdf.trailer(b"Info"))
    if info not in pdf.objs:
        if pdf.encrypted:
            return None
        info = e.new(b"<< /Title (%s) >>" % title)
        e.trailer[b"Info"] = b"%d 0 R" % info
    body = e.body(info)
    strings = [body[start:stop] for _, _, start, stop in entries(body)[0]
               if body[start:start + 1] in (b"(", b"<") and body[start:start + 2] != b"<<"]
    if pdf.encrypted and not strings:
        return None
    return info, body, strings


def mutate_info_custom(pdf, rnd):
    """/Info holds entries besides the nine standard strings (/Company,
    /SourceModified, custom keys, sometimes /Trapped), first or last, sometimes
    after a token readers pass over where a key stands; in an encrypted file
    the new strings are copies of the object's own, encrypted for it."""
    e = Edit(pdf)
    edited = info_to_edit(pdf, e, b"Custom")
    if edited is None:
        return None
    info, body, strings = edited
    close = entries(body)[1]
    extras = rnd.sample(CUSTOM_INFO, rnd.randint(1, len(CUSTOM_INFO)))
    text = b"".join(b"/%s %s " % (key, rnd.choice(strings) if pdf.encrypted else value)
                    for key, value in extras)
    if rnd.random() < 0.3:
        text += b"/Trapped /True "
    # A token where a key stands, which readers pass over.
    stray = rnd.random() < 0.3
    if stray:
        text = rnd.choice([b"\xd2Stray ", b"17 ", b"(loose) "]) + text
    first = rnd.random() < 0.5
    if first:
        at = skip_white(body, 0) + 2
        body = body[:at] + b" " + text + body[at:]
    else:
        body = body[:close] + text + body[close:]
    e.set(info, body)
    return "info-custom-%s%s" % ("first" if first else "last", "-stray" if stray else ""), e.write()


def mutate_contents_missing(pdf, rnd):
    """A page's /Contents (the first page's, mostly) an array, direct or an object
    of its own, that names an object the file lacks (beyond the table or listed
    free) before or after the page's own streams."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    page = pages[0] if rnd.random() < 0.7 else rnd.choice(pages)
    e = Edit(pdf)
    contents = get(e.body(page), b"Contents")
    if contents is None:
        return None
    items = contents.strip()
    array = ref_of(items)
    if array in pdf.objs and e.body(array).strip().startswith(b"["):
        items = e.body(array).strip()
    if items.startswith(b"["):
        items = items[1:-1].strip()
    lacking = rnd.choice(["beyond", "free"])
    missing = b"%d 0 R" % (e.missing(rnd) if lacking == "beyond" else e.unused())
    first = rnd.random() < 0.5
    value = b"[%s %s]" % ((missing, items) if first else (items, missing))
    form = rnd.choice(["direct", "object"])
    if form == "object":
        value = b"%d 0 R" % e.new(value)
    e.set(page, put(e.body(page), b"Contents", value))
    return "contents-missing-%s-%s-%s" % (lacking, "first" if first else "last", form), e.write()


BOX = re.compile(rb"\[\s*([+-]?[\d.]+)\s+([+-]?[\d.]+)\s+([+-]?[\d.]+)\s+([+-]?[\d.]+)\s*\]")


def mutate_indirect_numbers(pdf, rnd):
    """A page's box (its own or inherited; a crop box made of the media box where
    there is none) names each of its numbers, or one, as an object of its own,
    or is an array object; or its /Rotate names an integer object."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    e = Edit(pdf)
    page = rnd.choice(pages)
    key = rnd.choice([b"MediaBox", b"MediaBox", b"CropBox", b"Rotate"])
    node = holder(e, page, key)
    if node is not None:
        value = get(e.body(node), key).strip()
    elif key == b"CropBox" and inherited(e, page, b"MediaBox") is not None:
        node, value = page, inherited(e, page, b"MediaBox").strip()
    else:
        return None
    if key == b"Rotate":
        if not re.fullmatch(rb"-?\d+", value):
            return None
        how, value = "object", b"%d 0 R" % e.new(value)
    else:
        box = BOX.fullmatch(value)
        if box is None:
            return None
        how = rnd.choice(["each", "one", "array"])
        if how == "array":
            value = b"%d 0 R" % e.new(value)
        else:
            chosen = range(4) if how == "each" else [rnd.randrange(4)]
            value = b"[" + b" ".join(b"%d 0 R" % e.new(n) if i in chosen else n
                                     for i, n in enumerate(box.groups())) + b"]"
    e.set(node, put(e.body(node), key, value))
    return "indirect-%s-%s%s" % (key.decode().lower(), how, "" if node == page else "-inherited"), e.write()


# ---- page content ----------------------------------------------------------

def stream_body(data):
    return b"\n<< /Length %d >>\nstream\n%s\nendstream\n" % (len(data), data)


def content_data(e, num):
    """The decoded data of stream object num (unfiltered or flate without
    parameters); None for any other."""
    body = e.body(num)
    head = STREAM.search(body)
    if head is None:
        return None
    head_text, data = body[:head.start() + 2], body[head.end():]
    length = get(head_text, b"Length")
    held = ref_of(length)
    if held is not None:
        length = e.body(held) if held in e.pdf.objs or held in e.changed else None
    if length is not None and re.fullmatch(rb"\s*\d+\s*", length) and int(length) <= len(data):
        data = data[:int(length)]
    else:
        data = data[:data.rfind(b"endstream")]
        data = data[:-2] if data.endswith(b"\r\n") else data[:-1] if data.endswith((b"\n", b"\r")) else data
    method = get(head_text, b"Filter")
    if method is None:
        return data
    if method.strip(b" \t\r\n[]") != b"/FlateDecode" or get(head_text, b"DecodeParms") is not None:
        return None
    try:
        return zlib.decompress(data)
    except zlib.error:
        return None


def content_streams(e, page):
    """The stream objects of a page's /Contents, in order; None when it names
    anything else."""
    value = get(e.body(page), b"Contents")
    held = ref_of(value)
    if held is not None and held in e.pdf.objs and e.body(held).strip().startswith(b"["):
        value = e.body(held)
    elif held is not None:
        value = b"[%s]" % value
    if value is None or not value.strip().startswith(b"["):
        return None
    nums = refs_in(value)
    if not nums or any(n not in e.pdf.objs or not STREAM.search(e.body(n)) for n in nums):
        return None
    return nums


def boundaries(data):
    """Where an operator outside text objects ends in content data (and its
    start), up to its first inline image."""
    found, i, depth = [0], 0, 0
    try:
        while i < len(data):
            i = skip_white(data, i)
            if i >= len(data):
                break
            if data[i] in b"(<[":
                i = value_end(data, i) if not data.startswith(b"<<", i) else i + 2
                continue
            if data[i] in DELIMS:
                i = word_end(data, i + 1) if data[i] == 0x2F else i + 1
                continue
            end = word_end(data, i)
            word, i = data[i:end], end
            if word == b"BI":
                break
            depth += {b"BT": 1, b"ET": -1}.get(word, 0)
            operator = not re.fullmatch(rb"[+-]?[\d.]+|true|false|null", word)
            if operator and depth == 0 and (i == len(data) or data[i] in WHITE):
                found.append(i)
    except ValueError:
        pass
    return found


def add_content(e, page, text, where, rnd):
    """Puts text into the page's content: at its end ("end"), before all of it
    ("start"), between two of its operators ("inserted"), or as a stream of its
    own after its streams ("stream"). False when the content cannot be read."""
    nums = content_streams(e, page)
    if nums is None:
        return False
    if where == "stream":
        items = [b"%d %d R" % (n, e.gen(n)) for n in nums] + [b"%d 0 R" % e.new(stream_body(text).strip())]
        e.set(page, put(e.body(page), b"Contents", b"[" + b" ".join(items) + b"]"))
        return True
    num = nums[-1] if where == "end" else nums[0] if where == "start" else rnd.choice(nums)
    data = content_data(e, num)
    if data is None:
        return False
    at = len(data) if where == "end" else 0 if where == "start" else rnd.choice(boundaries(data))
    e.set(num, stream_body(data[:at] + b"\n" + text + b"\n" + data[at:]))
    return True


def change_resources(e, page, change):
    """Applies change to the resource dictionary the page takes (its own or its
    node's, direct or an object); False when there is none or change gives None."""
    node = holder(e, page, b"Resources")
    if node is None:
        return False
    value = get(e.body(node), b"Resources")
    held = ref_of(value)
    if held is not None:
        if held not in e.pdf.objs and held not in e.changed:
            return False
        changed = change(e.body(held))
        if changed is not None:
            e.set(held, changed)
    else:
        changed = change(value)
        if changed is not None:
            e.set(node, put(e.body(node), b"Resources", changed))
    return changed is not None


def before_key(body, key, text):
    """body with text put before its entry key; None when it has none."""
    for name, kstart, _, _ in entries(body)[0]:
        if name == key:
            return body[:kstart] + text + b" " + body[kstart:]
    return None


def open_group(e, page, off):
    """Declares an optional-content group in the catalog (off by default with
    `off`) and names it /L1 in the /Properties of the resources the page takes;
    the text that opens marked content of it, or None where the catalog
    already declares groups or the resources hold /Properties."""
    catalog = ref_of(e.pdf.trailer(b"Root"))
    if catalog not in e.pdf.objs or get(e.body(catalog), b"OCProperties") is not None:
        return None
    group = e.new(b"<< /Type /OCG /Name (L1) >>")
    state = b"/OFF [%d 0 R] " % group if off else b""
    e.set(catalog, put(e.body(catalog), b"OCProperties", b"<< /OCGs [%d 0 R] /D << %s>> >>" % (group, state)))
    if not change_resources(e, page, lambda res: None if get(res, b"Properties") is not None else
                            put(res, b"Properties", b"<< /L1 %d 0 R >>" % group)):
        return None
    return b"/OC /L1 BDC"


def mutate_marked_open(pdf, rnd):
    """A page's content ends inside marked content, with no EMC: "/OC /L1 BDC"
    (an optional-content group the catalog declares, off by default or not) or
    "/Span BMC", opened at the end of its content, in a stream of its own after
    it, or before all of it."""
    pages = [p for p, _ in pdf.pages()]
    if pdf.encrypted or not pages:
        return None
    e = Edit(pdf)
    page = pages[0] if rnd.random() < 0.5 else rnd.choice(pages)
    kind = rnd.choice(["oc-off", "oc-off", "oc-on", "span"])
    where = rnd.choice(["end", "stream", "start"])
    text = b"/Span BMC" if kind == "span" else open_group(e, page, kind == "oc-off")
    if text is None or not add_content(e, page, text, where, rnd):
        return None
    return "marked-open-%s-%s" % (kind, where), e.write()


def mutate_duplicate_keys(pdf, rnd):
    """A key given twice, of which readers take the last: the resources a page
    takes (its own, an object or a node's) hold an empty /Font, direct or an
    object, before the real one; a page's /Contents names a stream of its own
    before the page's; the catalog's /Pages names a tree readers do not show
    (copies of the pages, or of the first only) before the real one."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    e = Edit(pdf)
    page = rnd.choice(pages)
    what = rnd.choice(["font", "contents", "pages"])
    if what == "font":
        node = holder(e, page, b"Resources")
        if node is None:
            return None
        if node == page and ref_of(get(e.body(page), b"Resources")) is None and rnd.random() < 0.3:
            made_indirect(e, page, b"Resources")
        held = ref_of(get(e.body(node), b"Resources")) is not None
        how = "inherited" if node != page else "object" if held else "direct"
        first = b"<< >>"
        if rnd.random() < 0.3:
            first, how = b"%d 0 R" % e.new(first), how + "-first-object"
        if not change_resources(e, page, lambda res: before_key(res, b"Font", b"/Font " + first)):
            return None
        return "duplicate-keys-font-" + how, e.write()
    if what == "contents":
        decoy = e.new(stream_body(b"0 0 1 rg 20 20 30 30 re f").strip())
        body = before_key(e.body(page), b"Contents", b"/Contents %d 0 R" % decoy)
        if body is None:
            return None
        e.set(page, body)
        return "duplicate-keys-contents", e.write()
    catalog = ref_of(pdf.trailer(b"Root"))
    if catalog not in pdf.objs:
        return None
    how = rnd.choice(["copies", "first-copy"])
    root = e.new(b"null")
    kids = []
    for leaf in pages if how == "copies" else pages[:1]:
        copy = b"<< /Type /Page /Parent %d 0 R" % root
        for key in [b"Contents"] + INHERITABLE:
            value = inherited(e, leaf, key) if key != b"Contents" else get(e.body(leaf), key)
            if value is not None:
                copy += b" /%s %s" % (key, value.strip())
        kids.append(e.new(copy + b" >>"))
    e.set(root, b" << /Type /Pages /Kids [%s] /Count %d >> " % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids)))
    body = before_key(e.body(catalog), b"Pages", b"/Pages %d 0 R" % root)
    if body is None:
        return None
    e.set(catalog, body)
    return "duplicate-keys-pages-" + how, e.write()


def inline_image(kind, rnd):
    """A small gray inline image whose data runs into EI: hexadecimal, ASCII85
    ended by ~>, or W*H bytes unfiltered."""
    if kind == "hex":
        return b"q 40 0 0 40 100 100 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff00ff>EI Q"
    width, height = rnd.randint(2, 4), rnd.randint(1, 3)
    while True:
        data = bytes(rnd.randrange(256) for _ in range(width * height))
        coded = base64.a85encode(data) if kind == "ascii85" else data
        # Readers take the first EI after the data they read.
        if b"EI" not in coded:
            break
    head = b"q 40 0 0 40 100 100 cm BI /W %d /H %d /CS /G /BPC 8 " % (width, height)
    if kind == "ascii85":
        return head + b"/F /A85 ID " + coded + b"~>EI Q"
    return head + b"ID " + coded + b"EI Q"


def mutate_inline_image(pdf, rnd):
    """A page's content holds an inline image whose data runs into EI, with no
    space between (hexadecimal, ASCII85 or unfiltered data): at the end of its
    content, between two of its operators, before all of it, or in a stream of
    its own after its streams."""
    pages = [p for p, _ in pdf.pages()]
    if pdf.encrypted or not pages:
        return None
    e = Edit(pdf)
    page = pages[0] if rnd.random() < 0.5 else rnd.choice(pages)
    kind = rnd.choice(["hex", "ascii85", "binary"])
    where = rnd.choice(["end", "inserted", "start", "stream"])
    if not add_content(e, page, inline_image(kind, rnd), where, rnd):
        return None
    return "inline-image-%s-%s" % (kind, where), e.write()


def mutate_info_deep(pdf, rnd):
    """/Info holds /Author and /CreationDate, then /Deep, 600 arrays nested (more
    than readers read), then /Producer, after its other entries or before them;
    in an encrypted file the strings are copies of the object's own."""
    e = Edit(pdf)
    edited = info_to_edit(pdf, e, b"Deep")
    if edited is None:
        return None
    info, body, strings = edited
    for key in (b"Author", b"CreationDate", b"Producer"):
        body = put(body, key, None)
    values = [rnd.choice(strings) if pdf.encrypted else value
              for value in (b"(Deep Author)", b"(D:20200101120000Z)", b"(Deep Producer)")]
    text = b"/Author %s /CreationDate %s /Deep %s%s /Producer %s " % (
        values[0], values[1], b"[" * 600, b"]" * 600, values[2])
    first = rnd.random() < 0.3
    at = skip_white(body, 0) + 2 if first else entries(body)[1]
    e.set(info, body[:at] + b" " + text + body[at:])
    return "info-deep-%s" % ("first" if first else "last"), e.write()


# ---- named colour spaces, boxes, numbers, names given twice ----------------

ALTERNATE = {1: b"/DeviceGray", 3: b"/DeviceRGB", 4: b"/DeviceCMYK"}


def colour_space(e, kind, rnd):
    """(value, components) of a colour space of `kind`, its objects made in e."""
    if kind == "indexed":
        return b"[/Indexed /DeviceRGB 1 <0000FFFF0000>]", 1
    if kind == "calrgb":
        return b"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]", 3
    if kind == "iccbased":
        n = rnd.choice([1, 3, 4])
        profile = e.new(b"<< /N %d /Alternate %s /Length 10 >>\nstream\nno profile\nendstream" % (n, ALTERNATE[n]))
        return b"[/ICCBased %d 0 R]" % profile, n
    if kind == "separation":
        return (b"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                b"/C1 [0 0.5 1 0] /N 1 >>]"), 1
    tint = e.new(b"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 7 >>\n"
                 b"stream\n{ 0 0 }\nendstream")
    return b"[/DeviceN [/Cyan /Spot] /DeviceCMYK %d 0 R]" % tint, 2


def image_data(size, marker, rnd):
    """size bytes holding marker once, and no other EI."""
    while True:
        pad = bytes(rnd.randrange(256) for _ in range(size - len(marker)))
        at = rnd.randrange(len(pad) + 1)
        data = pad[:at] + marker + pad[at:]
        if data.count(b"EI") == 1:
            return data


def mutate_named_colour_space(pdf, rnd):
    """A page's content opens marked content of a group the catalog turns off and
    then holds an inline image in /Cs1, a colour space the resources the page
    takes name (directly, as an object, on a node above the page): indexed,
    CalRGB, ICCBased, Separation or DeviceN; its data, exactly W*H*components
    bytes, holds " EI q " or " EI EMC "."""
    leaves = [(p, parent) for p, parent in pdf.pages()]
    if pdf.encrypted or not leaves:
        return None
    e = Edit(pdf)
    page, parent = leaves[0] if rnd.random() < 0.5 else rnd.choice(leaves)
    kind = rnd.choice(["indexed", "calrgb", "iccbased", "separation", "devicen"])
    given = rnd.choice(["direct", "object", "dictionary-object"])
    space, components = colour_space(e, kind, rnd)
    if given == "object":
        space = b"%d 0 R" % e.new(space)
    spaces = b"<< /Cs1 %s >>" % space
    if given == "dictionary-object":
        spaces = b"%d 0 R" % e.new(spaces)
    if not change_resources(e, page, lambda res: None if get(res, b"ColorSpace") is not None else
                            put(res, b"ColorSpace", spaces)):
        return None
    given += "" if holder(e, page, b"Resources") == page else "-inherited"
    marker = rnd.choice([b" EI q ", b" EI EMC "])
    width, height = rnd.randint(2, 6), rnd.randint(2, 4)
    while width * height * components < len(marker) + 2:
        width += 1
    data = image_data(width * height * components, marker, rnd)
    group = open_group(e, page, True)
    if group is None:
        return None
    where = rnd.choice(["end", "stream", "start"])
    text = group + b"\nq 40 0 0 40 100 100 cm BI /W %d /H %d /BPC 8 /CS /Cs1 ID %s EI Q" % (width, height, data)
    if not add_content(e, page, text, where, rnd):
        return None
    own = get(e.body(page), b"Resources")
    if own is not None and parent is not None and rnd.random() < 0.3:
        node_between(e, page, parent, b"Resources", own.strip())
        e.set(page, put(e.body(page), b"Resources", None))
        given += "-moved-up"
    return "named-colour-space-%s-%s-%s-%s" % (kind, given, marker.split()[1].decode().lower(), where), e.write()


def number(x):
    return (b"%.2f" % x).rstrip(b"0").rstrip(b".")


def mutate_crop_past_media(pdf, rnd):
    """A page's crop box (its own, or its node's) reaches past its media box: the
    media box's numbers taken as millimetres, or a box from inside the media box
    to far beyond it."""
    leaves = pdf.pages()
    if not leaves:
        return None
    e = Edit(pdf)
    page, parent = rnd.choice(leaves)
    media = BOX.fullmatch((inherited(e, page, b"MediaBox") or b"").strip())
    if media is None:
        return None
    x0, y0, x1, y1 = (float(n) for n in media.groups())
    w, h = x1 - x0, y1 - y0
    how = rnd.choice(["millimetres", "offset"])
    if how == "millimetres":
        box = [x0, y0, x0 + w * 72 / 25.4, y0 + h * 72 / 25.4]
    else:  # [300 100 1300 1500] on a letter page
        box = [x0 + w * 0.49, y0 + h * 0.126, x0 + w * 2.124, y0 + h * 1.894]
    value = b"[" + b" ".join(number(n) for n in box) + b"]"
    where = rnd.choice(["own", "inherited"])
    if where == "own":
        e.set(page, put(e.body(page), b"CropBox", value))
    else:
        if parent is None:
            return None
        e.set(page, put(e.body(page), b"CropBox", None))
        e.set(parent, put(e.body(parent), b"CropBox", value))
    return "crop-past-media-%s-%s" % (how, where), e.write()


def renumbered(body, numbers):
    """body with its references named by `numbers` (ahead of any stream data)."""
    head = STREAM.search(body)
    cut = head.start() if head else len(body)
    return REF.sub(lambda m: b"%d %s R" % (numbers.get(int(m.group(1)), int(m.group(1))), m.group(2)),
                   body[:cut]) + body[cut:]


def rows(numbers):
    """(first, count) of each run of consecutive numbers."""
    runs = []
    for num in sorted(numbers):
        if runs and runs[-1][0] + runs[-1][1] == num:
            runs[-1][1] += 1
        else:
            runs.append([num, 1])
    return runs


def mutate_sparse_numbers(pdf, rnd):
    """The file written anew with its objects renumbered at random up to 150,000
    or to some times the file's length, so that /Size is far beyond the
    length; a table of subsections listing only the objects in use, or, where
    the seed's sections are streams, a stream section listing them and an
    object stream for the objects the seed packed. Linearization is dropped."""
    if pdf.encrypted or pdf.root() is None:
        return None
    kept = [n for n in pdf.order if get(pdf.objs[n][1], b"Type") not in (b"/XRef", b"/ObjStm")
            and get(pdf.objs[n][1], b"Linearized") is None]
    stream = not pdf.classic
    top = rnd.choice([150000, 3 * len(pdf.data), 30 * len(pdf.data)])
    spread = rnd.sample(range(1, top - 3), len(kept) - 1) + [top - 3]
    rnd.shuffle(spread)
    numbers = dict(zip(kept, spread))
    out = bytearray(pdf.data[:pdf.data.find(b"\n") + 1] + b"%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    packed = [n for n in kept if n not in pdf.where] if stream else []
    for num in kept:
        if num in packed:
            continue
        gen, body = pdf.objs[num]
        body = renumbered(body, numbers)
        offsets[numbers[num]] = (1, len(out), gen)
        out += b"%d %d obj%s%sendobj\n" % (numbers[num], gen, body, b"" if body.endswith(b"\n") else b"\n")
    root = renumbered(pdf.trailer(b"Root"), numbers)
    info = pdf.trailer(b"Info")
    keys = b"/Root %s " % root.strip() + (b"/Info %s " % renumbered(info, numbers).strip() if info else b"")
    if pdf.trailer(b"ID") is not None:
        keys += b"/ID %s " % pdf.trailer(b"ID").strip()
    if not stream:
        xref = len(out)
        out += b"xref\n0 1\n0000000000 65535 f \n"
        for first, count in rows(offsets):
            out += b"%d %d\n" % (first, count)
            out += b"".join(b"%010d %05d n \n" % offsets[n][1:] for n in range(first, first + count))
        out += b"trailer\n<< /Size %d %s>>\nstartxref\n%d\n%%%%EOF\n" % (top - 2, keys, xref)
        return "sparse-numbers-table-%d" % top, bytes(out)
    if packed:
        head, data = [], b""
        for index, num in enumerate(packed):
            head.append(b"%d %d" % (numbers[num], len(data)))
            data += renumbered(pdf.objs[num][1], numbers).strip() + b"\n"
            offsets[numbers[num]] = (2, top - 2, index)
        head = b" ".join(head) + b"\n"
        offsets[top - 2] = (1, len(out), 0)
        out += b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n%s%s\nendstream\nendobj\n" % (
            top - 2, len(packed), len(head), len(head) + len(data), head, data)
    xref = len(out)
    offsets[top - 1] = (1, xref, 0)
    offsets[0] = (0, 0, 65535)
    table = b"".join(bytes([offsets[n][0]]) + offsets[n][1].to_bytes(4, "big") + offsets[n][2].to_bytes(2, "big")
                     for n in sorted(offsets))
    index = b" ".join(b"%d %d" % (first, count) for first, count in rows(offsets))
    out += b"%d 0 obj\n<< /Type /XRef /Size %d /Index [%s] /W [1 4 2] %s/Length %d >>\nstream\n" % (
        top - 1, top, index, keys, len(table))
    out += table + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref
    return "sparse-numbers-stream-%d" % top, bytes(out)


def recount(e, node, change):
    """Adds change to the /Count of node and of each node above it."""
    depth = 0
    while node in e.pdf.objs and depth < 20:
        count = get(e.body(node), b"Count")
        if count is not None and re.fullmatch(rb"\s*\d+\s*", count):
            e.set(node, put(e.body(node), b"Count", b"%d" % (int(count) + change)))
        node, depth = ref_of(get(e.body(node), b"Parent")), depth + 1


def mutate_reused_number(pdf, rnd):
    """Two updates: the first deletes a page's content stream (naming a copy of
    it instead) or a page (out of its parent's kids), listing its number free
    with next generation 1; the second uses the number again as "N 1 obj" for
    the stream or the page, named again where it stood. Each update is a
    section of the kind of the file's last."""
    leaves = [(p, parent) for p, parent in pdf.pages() if parent is not None]
    if not leaves:
        return None
    section = "table" if pdf.classic else "stream"
    page, parent = rnd.choice(leaves)
    what = rnd.choice(["contents", "page"])
    e = Edit(pdf)
    if what == "page":
        num, named = page, parent
        kids = get(e.body(parent), b"Kids")
        if num not in refs_in(kids) or pdf.objs[num][0] != 0:
            return None
        e.set(parent, put(e.body(parent), b"Kids", re.sub(rb"(?<!\d)%d\s+0\s+R" % num, b"", kids, count=1)))
        recount(e, parent, -1)
    else:
        nums = content_streams(e, page)
        if pdf.encrypted or nums is None:
            return None
        num, named = rnd.choice(nums), page
        data = content_data(e, num)
        if data is None or pdf.objs[num][0] != 0:
            return None
        copy = e.new(stream_body(data).strip())
        e.set(page, put(e.body(page), b"Contents",
                        b"[%s]" % b" ".join(b"%d 0 R" % (copy if n == num else n) for n in nums)))
    e.free.add(num)
    first = Pdf(e.write(section))
    again = Edit(first)
    if what == "page":
        again.set(num, pdf.objs[num][1], header=1, table=1)
        again.set(parent, put(again.body(parent), b"Kids", renamed(get(pdf.objs[parent][1], b"Kids"), num, 1)))
        recount(again, parent, 1)
    else:
        again.set(num, stream_body(data), header=1, table=1)
        again.set(page, put(again.body(page), b"Contents",
                            b"[%s]" % b" ".join(b"%d %d R" % (n, 1 if n == num else 0) for n in nums)))
    linearized = "-linearized" if pdf.linearized else ""
    return "reused-number-%s-%s%s" % (what, section, linearized), again.write(section)


FORM = b"<< /Type /XObject /Subtype /Form /BBox [0 0 300 100] /Resources << /Font << /F9 %s >> >> /Length %d >>"
HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
SHADING = b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 40 0] /Function << /FunctionType 2 " \
          b"/Domain [0 1] /C0 [%s] /C1 [0 0 1] /N 1 >> >>"
# Per kind of resource: the name's value, another value, and the content that uses the name.
NAMED = {
    b"Font": (HELVETICA, b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
              b"BT /Tw1 14 Tf 72 40 Td (Twice) Tj ET"),
    b"XObject": (None, b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",
                 b"q 1 0 0 1 72 60 cm /Tw1 Do Q"),
    b"ExtGState": (b"<< /Type /ExtGState /CA 1 /ca 1 >>", b"<< /Type /ExtGState /CA 0.2 /ca 0.2 >>",
                   b"q /Tw1 gs 0 0 1 rg 20 20 30 30 re f Q"),
    b"ColorSpace": (b"/DeviceRGB", b"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
                    b"q /Tw1 cs 0 0 1 sc 20 20 30 30 re f Q"),
    b"Pattern": (b"<< /PatternType 2 /Shading %s >>" % (SHADING % b"1 0 0"),
                 b"<< /PatternType 2 /Shading %s >>" % (SHADING % b"0 1 0"),
                 b"q /Pattern cs /Tw1 scn 20 20 40 40 re f Q"),
    b"Shading": (SHADING % b"1 0 0", SHADING % b"0 1 0", b"q 20 20 40 40 re W n /Tw1 sh Q"),
    b"Properties": (b"<< /MCID 0 >>", b"<< /MCID 1 >>", b"/Span /Tw1 BDC 0 0 1 rg 20 20 30 30 re f EMC"),
}


def given_twice(body, name, first, last):
    """The dictionary body with name given as first and then last (where it
    stood, or at its end)."""
    found, close = entries(body)
    twice = b"/%s %s /%s %s " % (name, first, name, last)
    for key, kstart, _, stop in found:
        if key == name:
            return body[:kstart] + twice + body[stop:]
    return body[:close] + twice + body[close:]


def mutate_resource_names_twice(pdf, rnd):
    """A name given twice in a kind of resource the page takes (/Font, /XObject,
    /ExtGState, /ColorSpace, /Pattern, /Shading, /Properties): the real value
    and null, either way round, or another value and the real one, either way
    round. A font the page's content uses already, or a new name /Tw1 that new
    content uses (a form that shows text, a font that shows it, a state, a
    colour space, a pattern, a shading, marked content). Encrypted seeds: the
    page's own fonts only."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    e = Edit(pdf)
    page = rnd.choice(pages)
    kind = b"Font" if pdf.encrypted else rnd.choice(sorted(NAMED))
    order = rnd.choice(["real-null", "null-real", "other-real", "real-other"])
    real, other, use = NAMED[kind]
    if kind == b"XObject":
        shown = b"BT /F9 14 Tf 0 20 Td (Twice) Tj ET"
        real = b"%d 0 R" % e.new(FORM % (HELVETICA, len(shown)) + b"\nstream\n" + shown + b"\nendstream")
    name, how = b"Tw1", "new"
    held = {}

    def change(res):
        nonlocal name, real, how
        value = get(res, kind)
        target = ref_of(value)
        if target is not None:
            if target not in e.pdf.objs:
                return None
            value = e.body(target)
        if kind == b"Font" and value is not None and (pdf.encrypted or rnd.random() < 0.6):
            try:
                named = entries(value)[0]
            except ValueError:
                return None
            if not named:
                return None
            name, _, start, stop = rnd.choice(named)
            real, how = value[start:stop].strip(), "used"
        elif pdf.encrypted:
            return None
        pair = {"real-null": (real, b"null"), "null-real": (b"null", real),
                "other-real": (other, real), "real-other": (real, other)}[order]
        value = given_twice(value if value is not None else b"<< >>", name, *pair)
        if target is not None:
            held[target] = value
            return res
        return put(res, kind, value)

    if not change_resources(e, page, change):
        return None
    for target, value in held.items():
        e.set(target, value)
    if how == "new":
        where = rnd.choice(["end", "start", "stream", "inserted"])
        if not add_content(e, page, use, where, rnd):
            return None
    return "resource-names-twice-%s-%s-%s" % (kind.decode().lower(), how, order), e.write()


def escaped(key, rnd):
    """key spelled with one of its letters as #XX."""
    at = rnd.randrange(len(key))
    return key[:at] + b"#%02X" % key[at] + key[at + 1:]


def padded_twice(body, key, first, last, size, spelling, rnd):
    """The dictionary body with key given as first, near its start, and as last,
    at its end, padded with entries of its own to size entries; spelling says
    which of the two, if any, spells key with an #-escape."""
    body = put(body, key, None)
    found, close = entries(body)
    pads = max(0, size - len(found) - 2)
    before = rnd.randint(0, pads)
    spelled = {"first": (escaped(key, rnd), key), "last": (key, escaped(key, rnd))}.get(spelling, (key, key))
    start = skip_white(body, 0) + 2
    text = b"".join(b" /Pad%02d %d" % (k, k) for k in range(before))
    head = text + b" /%s %s" % (spelled[0], first)
    tail = b"".join(b" /Pad%02d %d" % (k, k) for k in range(before, pads)) + b" /%s %s " % (spelled[1], last)
    return body[:start] + head + body[start:close] + tail + body[close:]


def resources_font(e, page):
    """The /Font value of the resources the page takes; None when there is none."""
    resources = inherited(e, page, b"Resources")
    held = ref_of(resources)
    if held is not None:
        resources = e.body(held) if held in e.pdf.objs else None
    return get(resources, b"Font").strip() if resources is not None and get(resources, b"Font") else None


def mutate_long_keys_twice(pdf, rnd):
    """A dictionary of 32 entries or more (padded with entries of its own) gives a
    key twice, another value near its start and the real one at its end,
    either spelled with an #-escape (/Media#42ox) or neither: the page's
    /MediaBox, /Contents, /Resources or /Rotate (from its node where it
    inherits one); its resources' /Font or /Properties; its content stream's
    /DecodeParms (a predictor first, none last) over flate data."""
    pages = [p for p, _ in pdf.pages()]
    if not pages:
        return None
    e = Edit(pdf)
    page = rnd.choice(pages)
    size = rnd.choice([32, 33, 40, 64])
    spelling = rnd.choice(["plain", "first", "last"])
    what = rnd.choice(["MediaBox", "Contents", "Resources", "Rotate", "resources-Font", "resources-Properties",
                       "DecodeParms"])
    if what in ("Contents", "DecodeParms") and pdf.encrypted:
        return None
    if what.startswith("resources-"):
        key = what.split("-")[1].encode()
        decoy, real = (b"<< >>", resources_font(e, page)) if key == b"Font" else (
            b"<< /MC0 << /MCID 1 >> >>", b"<< /MC0 << /MCID 0 >> >>")
        if real is None:
            return None
        if not change_resources(e, page, lambda res: padded_twice(res, key, decoy, real, size, spelling, rnd)):
            return None
    elif what == "DecodeParms":
        nums = content_streams(e, page)
        num = rnd.choice(nums) if nums else None
        data = content_data(e, num) if num is not None else None
        if data is None:
            return None
        packed = zlib.compress(data)
        head = padded_twice(b"<< /Length %d /Filter /FlateDecode >>" % len(packed), b"DecodeParms",
                            b"<< /Predictor 12 /Columns 4 >>", b"<< >>", size, spelling, rnd)
        e.set(num, b"\n" + head + b"\nstream\n" + packed + b"\nendstream\n")
    else:
        key = what.encode()
        real = inherited(e, page, key)
        if real is None and key == b"Rotate":
            real = b"0"
        if real is None:
            return None
        real = real.strip()
        if key == b"Contents":
            decoy = b"%d 0 R" % e.new(stream_body(b"0 0 1 rg 20 20 30 30 re f").strip())
        elif key == b"Rotate":
            decoy = b"%d" % ((int(real) + 90) % 360) if re.fullmatch(rb"-?\d+", real) else b"90"
        else:
            decoy = b"[0 0 200 200]" if key == b"MediaBox" else b"<< >>"
        e.set(page, padded_twice(e.body(page), key, decoy, real, size, spelling, rnd))
    return "long-keys-twice-%s-%d-%s" % (what.lower(), size, spelling), e.write()


STRUCTURAL = [("inherit", mutate_inherit), ("generation", mutate_generation), ("count", mutate_count),
              ("repaired", mutate_repaired), ("packed-generation", mutate_packed_generation),
              ("info-shared", mutate_info_shared), ("info-custom", mutate_info_custom),
              ("contents-missing", mutate_contents_missing), ("indirect-numbers", mutate_indirect_numbers),
              ("marked-open", mutate_marked_open), ("duplicate-keys", mutate_duplicate_keys),
              ("inline-image", mutate_inline_image), ("info-deep", mutate_info_deep),
              ("named-colour-space", mutate_named_colour_space), ("crop-past-media", mutate_crop_past_media),
              ("sparse-numbers", mutate_sparse_numbers), ("reused-number", mutate_reused_number),
              ("resource-names-twice", mutate_resource_names_twice), ("long-keys-twice", mutate_long_keys_twice)]


def make_input(pdf, data, rnd, only=None):
    """(class, mutation, bytes) of one input made from a seed; with `only`, a
    structural mutation of those classes wherever one fits the seed."""
    mutators = [(name, mutator) for name, mutator in STRUCTURAL if only is None or name in only]
    if pdf is not None and (only is not None or rnd.random() < 0.6):
        for name, mutator in rnd.sample(mutators, len(mutators)):
            try:
                made = mutator(pdf, rnd)
            except (ValueError, KeyError, TypeError):
                made = None
            if made:
                return name, made[0], made[1]
    return "bytes", "bytes", mutate(data, rnd)


# ---- what qpdf and readers show --------------------------------------------

def qpdf(args, path):
    """qpdf with the password, or without one for a file whose user password is empty
    (qpdf refuses a wrong password there)."""
    r = run(["qpdf"] + args + ["--password=" + PASSWORD, path], stderr=subprocess.PIPE)
    if r.returncode == 2 and b"invalid password" in r.stdout + r.stderr:
        r = run(["qpdf"] + args + [path])
    return r


def qpdf_ok(path):
    try:
        return qpdf(["--check"], path).returncode in (0, 3)
    except subprocess.TimeoutExpired:
        return False


def qpdf_pages(path):
    """Pages as qpdf counts them (the leaves of the tree); 0 when unknown."""
    try:
        r = qpdf(["--show-pages"], path)
    except subprocess.TimeoutExpired:
        return 0
    return len(re.findall(rb"^page \d+:", r.stdout, re.M)) if r.returncode in (0, 3) else 0


def poppler(tool, args, path):
    """A poppler tool with the user password, or without one where it is wrong."""
    r = run([tool, "-upw", PASSWORD] + args + [path] + (["-"] if tool == "pdftotext" else []),
            stderr=subprocess.PIPE)
    if r.returncode != 0 and b"Incorrect password" in r.stderr:
        r = run([tool] + args + [path] + (["-"] if tool == "pdftotext" else []), stderr=subprocess.PIPE)
    return r


def reader_view(path, text_pages=5, box_pages=50):
    """What readers show: the page count, each page's size and rotation (up to
    box_pages) and the text and words of the first text_pages pages; None when
    unreadable."""
    try:
        info = poppler("pdfinfo", ["-f", "1", "-l", str(box_pages)], path)
        if info.returncode != 0 and b"Wrong page range" in info.stderr:
            return {"pages": 0, "boxes": {}, "texts": [], "words": []}
        if info.returncode != 0:
            return None
        pages = re.search(rb"^Pages:\s+(\d+)", info.stdout, re.M)
        if pages is None:
            return None
        sizes = dict(re.findall(rb"^Page\s+(\d+) size:\s+(.*?) pts", info.stdout, re.M))
        rots = dict(re.findall(rb"^Page\s+(\d+) rot:\s+(-?\d+)", info.stdout, re.M))
        # Not quiet: the retry without the password needs the message.
        text = poppler("pdftotext", ["-f", "1", "-l", str(text_pages)], path)
    except subprocess.TimeoutExpired:
        return None
    texts = text.stdout.split(b"\f")[:-1] if text.returncode == 0 else []
    boxes = {int(n): (sizes[n], rots.get(n)) for n in sizes}
    return {"pages": int(pages.group(1)), "boxes": boxes, "texts": texts,
            "words": [set(page.split()) for page in texts]}


def reader_loss(before, after, inserted):
    """Why `after` does not show what readers showed of `before`; None when it
    does. With `inserted`, a page stands before page 2 and the later pages move
    up by one."""
    if before is None:
        return None
    if after is None:
        return "readers cannot read the output"
    if before["pages"] == 0:
        return None
    if after["pages"] != before["pages"] + (1 if inserted else 0):
        return "pages %d before, %d after" % (before["pages"], after["pages"])

    def moved(page):
        return page + 1 if inserted and page >= 2 else page

    for page, box in sorted(before["boxes"].items()):
        now = after["boxes"].get(moved(page))
        if now != box and now is not None:
            return "page %d size/rotation %s before, %s after" % (
                page, b"/".join(x or b"?" for x in box).decode(), b"/".join(x or b"?" for x in now).decode())
    for page, words in enumerate(before["words"], 1):
        at = moved(page) - 1
        if words and at < len(after["words"]) and not words <= after["words"][at]:
            return "page %d lost its text" % page
    return None


STAMP_PAGES = 50  # the pages read for the text-level update's stamp
STAMP_WORDS = {"update": b"MUTATION", "text": b"MUTATION", "rewrite": b"INSERTED"}


def editable_leaves(data):
    """Where the pages the text-level update numbers stand among the leaves of
    the input's tree (it numbers the leaves with content and resources only);
    None when the file does not parse."""
    try:
        pdf = Pdf(data)
        e = Edit(pdf)
        leaves = [p for p, _ in pdf.pages()]
        return len(leaves), [k for k, p in enumerate(leaves, 1)
                             if get(pdf.objs[p][1], b"Contents") is not None
                             and inherited(e, p, b"Resources") is not None]
    except (ValueError, KeyError, TypeError, RecursionError):
        return None


def said_stamped(driver, tool_out, data, view):
    """The pages, as readers number them on the input, that the driver says
    took its stamp: the update through the reader's own numbers; the text-level
    update's, which count only the pages it can edit, placed among the leaves
    of the input's tree where readers show as many; the insertion's page 2."""
    applied = re.search(rb"apply=1\b", tool_out) is not None
    if driver == "rewrite":
        return [2] if applied else []
    m = re.search(rb"stamped_pages=([\d,]*)", tool_out)
    if m is None:
        return list(range(1, 6)) if driver == "update" and applied else []
    pages = [int(n) for n in m.group(1).split(b",") if n]
    if driver == "text":
        leaves = editable_leaves(data)
        if leaves and view and leaves[0] == view["pages"]:
            pages = [leaves[1][n - 1] if n <= len(leaves[1]) else n for n in pages]
    return pages


def rendering(path, page):
    """The page rendered at low resolution; None when readers cannot render it."""
    try:
        r = poppler("pdftoppm", ["-r", "20", "-f", str(page), "-l", str(page), "-singlefile"], path)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout if r.returncode == 0 and r.stdout else None


def stamp_unshown(driver, tool_out, data, before, output, view, after):
    """Why a page the driver says took its stamp does not show it; None when
    each does. A page shows it when its text (pdftotext) has the stamp's word;
    where the text does not tell (a turned stamp, say), the first such page
    shows it when its rendering at 20 dpi differs from the input's. An inserted
    page is told by its text alone."""
    texts = after["texts"] if after else []
    if not texts or driver not in STAMP_WORDS:
        return None
    word = STAMP_WORDS[driver]
    untold = []
    for page in said_stamped(driver, tool_out, data, view):
        if page > after["pages"]:
            return "stamp not shown, page %d took it and readers show %d pages" % (page, after["pages"])
        if page <= len(texts) and word not in texts[page - 1]:
            untold.append(page)
    if not untold:
        return None
    page = untold[0]
    if driver == "rewrite":
        if any(word in text for text in texts) or after["pages"] > len(texts):
            return None  # placed elsewhere: stamp_loss tells
        return "stamp not shown on page %d" % page
    was = rendering(before, page)
    if was is None or was != rendering(output, page):
        return None
    return "stamp not shown on page %d" % page


def stamp_loss(driver, tool_out, after):
    """Why `after` does not show the stamps where the driver reports them; None
    when it does. The text-level update's line must stand on as many pages as
    it says took it (when readers show no more than STAMP_PAGES pages); an
    insertion said done shows its page second."""
    texts = after["texts"] if after else []
    if not texts:
        return None
    applied = re.search(rb"apply=1\b", tool_out) is not None
    if driver == "text":
        said = int(re.search(rb"stamped=(\d+)", tool_out).group(1))
        shown = sum(1 for page in texts if b"MUTATION" in page)
        if shown != said and after["pages"] <= STAMP_PAGES:
            return "the stamp is on %d pages, the update says %d took it" % (shown, said)
    elif driver == "rewrite" and applied and len(texts) > 1 and b"INSERTED" not in texts[1]:
        return "the inserted page is not second"
    return None


INFO_STANDARD = {b"Title", b"Author", b"Subject", b"Keywords", b"Creator", b"Producer", b"CreationDate",
                 b"ModDate"}


def info_entries(path):
    """The information entries readers show (pdfinfo -custom: every string entry);
    None when unreadable."""
    try:
        r = poppler("pdfinfo", ["-custom"], path)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode != 0:
        return None
    return dict(re.findall(rb"^([^:\n]+):[ ]*(.*)$", r.stdout, re.M))


def info_loss(before, after, engine_keys, standard_only):
    """The entries of `before` that `after` lost or changed, besides those the
    engine sets (and those a copy does not carry, with `standard_only`)."""
    if not before or after is None:
        return None
    lost = [key for key in sorted(before) if key not in engine_keys
            and (not standard_only or key in INFO_STANDARD) and after.get(key) != before[key]]
    return ("information entries lost", b", ".join(lost).decode(errors="replace")) if lost else None


# ---- one run ----------------------------------------------------------------

DRIVERS = {"update": "update_once", "text": "text_update_once", "copy": "copy_once", "rewrite": "rewrite_once"}


def driver_path(updater, driver):
    return os.path.join(os.path.dirname(os.path.abspath(updater)), DRIVERS[driver])


def last_section_classic(data):
    m = list(re.finditer(rb"startxref\s+(\d+)", data))
    return bool(m) and data[int(m[-1].group(1)):].startswith(b"xref")


def password_of(seed_name):
    return "" if seed_name == "rc4-empty" else PASSWORD


def one(driver, tool, label, data, out_dir, password=PASSWORD):
    with tempfile.TemporaryDirectory(prefix="qm-mutation-") as work:
        path = os.path.join(work, "in.pdf")
        copy = os.path.join(work, "copy.pdf")
        with open(path, "wb") as f:
            f.write(data)
        args = {"update": [tool, path, password], "text": [tool, path], "rewrite": [tool, path, password],
                "copy": [tool, path, copy, password]}[driver]
        try:
            r = run(args, timeout=120)
        except subprocess.TimeoutExpired:
            return keep(out_dir, label, data, "timeout")
        if r.returncode != 0:
            return keep(out_dir, label, data, "crash %d" % r.returncode)
        m = re.search(rb"open=(-?\d+)(?: apply=(-?\d+))?.* save=(-?\d+) peak_kb=(-?\d+)", r.stdout)
        if m and int(m.group(4)) > 64 * 1024 + 32 * (len(data) // 1024 + 1):
            return keep(out_dir, label, data, "peak memory %s KB" % m.group(4).decode())
        saved = m is not None and int(m.group(3)) == 1
        with open(path, "rb") as f:
            after = f.read()
        if driver == "copy" and after != data:
            return keep(out_dir, label, data, "input changed")
        if not saved:
            if after != data:
                return keep(out_dir, label, data, "refused but changed")
            return "refused" if m and int(m.group(1)) != 1 else "failed"
        if (driver != "rewrite" or last_section_classic(data)) and not after.startswith(data):
            return keep(out_dir, label, data, "original bytes changed")
        output = copy if driver == "copy" else path
        before = os.path.join(work, "before.pdf")
        with open(before, "wb") as f:
            f.write(data)
        inserted = driver == "rewrite" and m.group(2) == b"1"
        view = reader_view(before)
        unused = qpdf_pages(before) if view is not None and view["pages"] == 0 else 0
        if unused and qpdf_pages(output) < unused + inserted:
            return keep(out_dir, label, data, "success reported on a tree readers do not use "
                        "(no pages in pdfinfo, %d in qpdf, %d after)"
                        % (unused, qpdf_pages(output)))
        shown = reader_view(output, STAMP_PAGES if driver == "text" else 5 + inserted)
        lost = (reader_loss(view, shown, inserted)
                or stamp_unshown(driver, r.stdout, data, before, output, view, shown)
                or stamp_loss(driver, r.stdout, shown))
        if lost:
            return keep(out_dir, label, data, "success reported, " + lost)
        # Page copying carries the standard entries only; the insertion's
        # rewrite, a copy of the whole file, carries every entry.
        copied = driver == "copy"
        info = info_entries(before) if view is not None else None
        lost = info_loss(info, info_entries(output) if info else None,
                         {b"ModDate"} if driver == "copy" else {b"ModDate", b"Title"}, copied)
        if lost:
            return keep(out_dir, label, data, "success reported, " + lost[0], lost[1])
        if qpdf_ok(before) and not qpdf_ok(output):
            return keep(out_dir, label, data, "success reported, output fails qpdf --check")
        if view is None:
            return "written, readers cannot read the input"
        return "written, output keeps what readers showed"


def keep(out_dir, label, data, why, detail=None):
    """Keeps a bad input with its reason (and the reason's detail, such as the
    keys lost, which the counts leave out)."""
    os.makedirs(out_dir, exist_ok=True)
    name = os.path.join(out_dir, label + ".pdf")
    with open(name, "wb") as f:
        f.write(data)
    with open(name + ".why", "w") as f:
        f.write(why + (": " + detail if detail else "") + "\n")
    return "bad: " + why


def kind_of(outcome):
    """An outcome without its numbers, to count like failures together."""
    return re.sub(r"-?\d+", "N", outcome)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("updater")
    ap.add_argument("--driver", choices=sorted(DRIVERS), default="update")
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="mutation-bad")
    ap.add_argument("--only", help="CLASS[,CLASS]: structural mutations of these classes only")
    args = ap.parse_args()
    only = None
    if args.only:
        only = args.only.split(",")
        unknown = sorted(set(only) - {name for name, _ in STRUCTURAL})
        if unknown:
            ap.error("no such class: " + ", ".join(unknown))
    work = tempfile.mkdtemp(prefix="qm-mutation-seeds-")
    try:
        seeds = make_seeds(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    names = sorted(seeds)
    parsed = {}
    for name in names:
        try:
            parsed[name] = Pdf(seeds[name])
        except ValueError:
            parsed[name] = None
    tool = driver_path(args.updater, args.driver)
    rnd = random.Random(args.seed)
    counts, by_class = {}, {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {}
        for i in range(args.count):
            name = names[i % len(names)]
            cls, mutation, data = make_input(parsed[name], seeds[name], rnd, only)
            label = "%s-%s-%05d" % (name, mutation, i)
            futures[pool.submit(one, args.driver, tool, label, data, args.out, password_of(name))] = cls
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            outcome = fut.result()
            counts[outcome] = counts.get(outcome, 0) + 1
            if outcome.startswith("bad"):
                key = (futures[fut], kind_of(outcome))
                by_class[key] = by_class.get(key, 0) + 1
            if n % 500 == 0:
                print("%d done" % n, flush=True)
    status = report(args.driver, names, "inputs: %d" % args.count, counts)
    for cls in ["bytes"] + [name for name, _ in STRUCTURAL]:
        bad = {k: v for (c, k), v in by_class.items() if c == cls}
        print("bad %s: %d" % (cls, sum(bad.values())))
        for kind in sorted(bad, key=lambda k: -bad[k]):
            print("    %s: %d" % (kind, bad[kind]))
    return status


def report(driver, names, runs, counts):
    """Prints the counts of a run; 1 when any outcome was bad, else 0."""
    print("driver: %s" % driver)
    print("seeds: %s" % ", ".join(names))
    print(runs)
    for outcome in sorted(counts):
        print("%s: %d" % (outcome, counts[outcome]))
    bad = sum(v for k, v in counts.items() if k.startswith("bad"))
    print("bad: %d" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
