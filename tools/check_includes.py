#!/usr/bin/env python3
"""Checks that every project include runs down the layers.

Usage: check_includes.py [SOURCE_ROOT]

The layers, lowest first, are listed in LAYERS; a file may include headers of
its own layer and of the layers below it. The public headers pdfw/*.h may be
included from anywhere and include only public headers. Only the reader
(pdfw/reader/) includes Poppler. stamp/ and app/ include the public headers of
pdfw/ only. In bench/ and fuzz/ a file includes the public headers, the
headers of stamp/, app/ and of the helpers in bench/, fuzz/ and tests/, and
private headers of pdfw/: a fuzz target those of one layer besides pdfw/core/
(the layer whose parser it fuzzes), a benchmark those of the layer it
measures and of the layers below it; neither includes Poppler, except the
fuzz targets in POPPLER_FUZZ_TARGETS. Prints each include that breaks a rule
and exits with 1 when there is one.
"""
import pathlib
import re
import sys

# Folder prefix and rank; the first matching prefix wins.
LAYERS = [
    ("pdfw/core/", 1),
    ("pdfw/crypt/", 2),
    ("pdfw/lex/", 3),
    ("pdfw/reader/", 4),
    ("pdfw/fonts/", 5),
    ("pdfw/content/", 6),
    ("pdfw/images/", 7),
    ("pdfw/append/", 8),
    # The two in-place updates stand beside each other: neither includes the other.
    ("pdfw/update/", 9),
    ("pdfw/text_update/", 9),
    ("pdfw/copy/", 10),
    ("pdfw/", 11),  # the library's boundary: pdfw.h and the public headers beside it
    ("stamp/", 12),
    ("app/program/", 15),
    ("app/gui/", 14),
    ("app/", 13),
]
STAMP_RANK = dict(LAYERS)["stamp/"]
CHECKED = ("pdfw", "stamp", "app", "bench", "fuzz")
SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
POPPLER_INCLUDE = re.compile(r'^\s*#\s*include\s*<(poppler/[^>]+|goo/[^>]+)>')
# The only folder that includes Poppler.
POPPLER_FOLDERS = ("pdfw/reader/",)
# Fuzz targets that build the objects they feed with Poppler's own parser.
POPPLER_FUZZ_TARGETS = (
    "fuzz/object_text_fuzz.cpp",
    "fuzz/stored_object_fuzz.cpp",
    "fuzz/value_close_fuzz.cpp",
)


def layer_of(path):
    for prefix, rank in LAYERS:
        if path.startswith(prefix):
            return prefix, rank
    return None, None


def is_public(path):
    return path.startswith("pdfw/") and path.count("/") == 1 and path.endswith(".h")


def poppler_problem(source, number, line, allowed):
    """The complaint about a Poppler include on a line, or None."""
    poppler = POPPLER_INCLUDE.match(line)
    if poppler and not allowed:
        return (f"{source}:{number}: includes <{poppler.group(1)}>: "
                f"only {' and '.join(POPPLER_FOLDERS)} includes Poppler")
    return None


def program_problems(source, text):
    """The rules of bench/ and fuzz/ for one file."""
    fuzz = source.startswith("fuzz/")
    layers = []
    for number, line in enumerate(text.splitlines(), 1):
        poppler = poppler_problem(source, number, line, source in POPPLER_FUZZ_TARGETS)
        if poppler:
            yield poppler
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        target_prefix, _ = layer_of(target)
        if not target.startswith("pdfw/") or is_public(target) or target_prefix == "pdfw/core/":
            continue
        if target_prefix not in layers:
            layers.append(target_prefix)
        if fuzz and len(layers) > 1:
            yield (f"{source}:{number}: includes {target}: a fuzz target includes the private "
                   f"headers of one layer besides pdfw/core/ (here {layers[0]})")


def problems(root):
    for top in CHECKED:
        for file in sorted((root / top).rglob("*")):
            if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
                continue
            source = file.relative_to(root).as_posix()
            text = file.read_text(encoding="utf-8", errors="replace")
            if top in ("bench", "fuzz"):
                yield from program_problems(source, text)
                continue
            source_prefix, source_rank = layer_of(source)
            for number, line in enumerate(text.splitlines(), 1):
                poppler = poppler_problem(source, number, line,
                                          source.startswith(POPPLER_FOLDERS))
                if poppler:
                    yield poppler
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                target_prefix, target_rank = layer_of(target)
                if target_rank is None:
                    continue
                where = f"{source}:{number}: includes {target}"
                if is_public(target):
                    continue
                if is_public(source):
                    yield f"{where}: a public header includes only public headers"
                elif source_rank >= STAMP_RANK and target.startswith("pdfw/"):
                    yield f"{where}: {source_prefix} includes only the public headers of pdfw/"
                elif target_rank > source_rank:
                    yield f"{where}: {source_prefix} lies below {target_prefix}"
                elif target_rank == source_rank and target_prefix != source_prefix:
                    yield f"{where}: {source_prefix} stands beside {target_prefix}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(problems(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer direction (docs/architecture.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
