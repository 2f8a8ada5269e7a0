#!/usr/bin/env python3
"""Draws the program's icons as RGBA PNG files into app/gui/icons/.

Standard library only: each icon is a list of filled shapes, rendered with
4x4 supersampling for smooth edges and written with zlib and struct.
Run it again after changing a shape; the PNG files are checked in.
"""
import math
import os
import struct
import zlib

SS = 4  # supersampling per axis


def png_bytes(width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes: functions (x, y) -> bool in a 0..1 unit square, with a colour.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def thick_line(xa, ya, xb, yb, w):
    dx, dy = xb - xa, yb - ya
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return polygon([(xa + nx, ya + ny), (xb + nx, yb + ny), (xb - nx, yb - ny), (xa - nx, ya - ny)])


def union(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def render(size, layers):
    pixels = []
    n = SS * SS
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    # Last layer on top.
                    for shape, colour in reversed(layers):
                        if shape(x, y):
                            r += colour[0]
                            g += colour[1]
                            b += colour[2]
                            a += 255
                            break
            if a == 0:
                pixels.append((0, 0, 0, 0))
            else:
                cover = a / 255
                pixels.append((round(r / cover), round(g / cover), round(b / cover), round(a / n)))
    return pixels


# Colours.
PAPER = (250, 250, 250)
PAPER_EDGE = (96, 110, 128)
FOLDER = (236, 180, 64)
FOLDER_DARK = (190, 132, 28)
GREEN = (46, 160, 67)
RED = (210, 48, 48)
BLUE = (40, 110, 200)
GREY = (90, 96, 104)
WHITE = (255, 255, 255)


def document(x0=0.18, y0=0.08, x1=0.72, y1=0.88):
    fold = 0.16
    outer = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    inner = polygon([(x0 + 0.05, y0 + 0.05), (x1 - fold - 0.02, y0 + 0.05), (x1 - 0.05, y0 + fold + 0.02),
                     (x1 - 0.05, y1 - 0.05), (x0 + 0.05, y1 - 0.05)])
    lines = union(*[rect(x0 + 0.12, y0 + 0.30 + i * 0.14, x1 - 0.14, y0 + 0.34 + i * 0.14) for i in range(3)])
    return [(outer, PAPER_EDGE), (inner, PAPER), (lines, (170, 180, 192))]


def folder():
    back = polygon([(0.06, 0.20), (0.36, 0.20), (0.44, 0.30), (0.86, 0.30), (0.86, 0.82), (0.06, 0.82)])
    front = polygon([(0.06, 0.40), (0.90, 0.40), (0.84, 0.82), (0.06, 0.82)])
    return [(back, FOLDER_DARK), (front, FOLDER)]


def badge(colour, mark):
    return [(circle(0.74, 0.74, 0.24), WHITE), (circle(0.74, 0.74, 0.21), colour), (mark, WHITE)]


PLUS = union(rect(0.64, 0.715, 0.84, 0.765), rect(0.715, 0.64, 0.765, 0.84))
MINUS = rect(0.63, 0.715, 0.85, 0.765)


def gear():
    teeth = []
    for i in range(8):
        ang = i * math.pi / 4
        cx, cy = 0.5 + 0.36 * math.cos(ang), 0.5 + 0.36 * math.sin(ang)
        teeth.append(thick_line(0.5, 0.5, cx, cy, 0.16))
    body = union(circle(0.5, 0.5, 0.30), *teeth)
    return [(minus(body, circle(0.5, 0.5, 0.12)), GREY)]


def play():
    return [(circle(0.5, 0.5, 0.46), GREEN),
            (polygon([(0.38, 0.28), (0.38, 0.72), (0.74, 0.5)]), WHITE)]


def stop():
    return [(circle(0.5, 0.5, 0.46), RED), (rect(0.32, 0.32, 0.68, 0.68), WHITE)]


def question():
    hook = minus(ring(0.5, 0.38, 0.10, 0.19), rect(0.20, 0.40, 0.50, 0.62))
    stem = rect(0.46, 0.50, 0.54, 0.64)
    dot = circle(0.5, 0.76, 0.06)
    return [(circle(0.5, 0.5, 0.46), BLUE), (union(hook, stem, dot), WHITE)]


def magnifier():
    return [(ring(0.42, 0.42, 0.18, 0.26), GREY), (circle(0.42, 0.42, 0.18), (210, 230, 250)),
            (thick_line(0.60, 0.60, 0.86, 0.86, 0.12), GREY)]


def app_icon():
    doc = document(0.14, 0.06, 0.70, 0.90)
    arrow = polygon([(0.52, 0.50), (0.72, 0.50), (0.72, 0.38), (0.94, 0.62), (0.72, 0.86), (0.72, 0.74),
                     (0.52, 0.74)])
    return doc + [(arrow, RED)]


ICONS = {
    # id: (file name, size, layers)
    128: ("quellmark.png", 48, app_icon()),
    130: ("add_files.png", 32, document() + badge(GREEN, PLUS)),
    131: ("start.png", 32, play()),
    132: ("add_folder.png", 32, folder() + badge(GREEN, PLUS)),
    133: ("help.png", 32, question()),
    134: ("view.png", 32, document() + [(ring(0.62, 0.62, 0.13, 0.19), GREY),
                                       (circle(0.62, 0.62, 0.13), (210, 230, 250)),
                                       (thick_line(0.75, 0.75, 0.92, 0.92, 0.09), GREY)]),
    135: ("browse.png", 32, folder() + [(ring(0.62, 0.62, 0.13, 0.19), GREY),
                                        (circle(0.62, 0.62, 0.13), (210, 230, 250)),
                                        (thick_line(0.75, 0.75, 0.92, 0.92, 0.09), GREY)]),
    136: ("remove.png", 32, document() + badge(RED, MINUS)),
    137: ("settings.png", 32, gear()),
    138: ("stop.png", 32, stop()),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "app", "gui", "icons")
    os.makedirs(out, exist_ok=True)
    for icon_id, (name, size, layers) in sorted(ICONS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(size, size, render(size, layers)))
        print(icon_id, name)


if __name__ == "__main__":
    main()
