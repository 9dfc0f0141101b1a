#!/usr/bin/env python3
"""Writes the skin's two private fonts into resources/ (run by hand when their shapes change):

- skin_handle.fnt: "NkHandle", a bold 10 x 10 pixel raster font of the symbol character set whose
  glyphs "(" "*" "K" "M" "r" are the event corner outlines and masks and the fade handle;
- skin_logo.ttf: "NkLogo", an outline font whose "a" (a disc) and "e" (a play mark) make the
  two-glyph logo mark when drawn over each other.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")


# ---- The raster font ----------------------------------------------------------------------------

CELL = 10


def corner(covered):
    """Rows 0..n-1 of a cell, row y covering the columns covered(y) gives (a set)."""
    return [set(covered(y)) for y in range(CELL)]


def handle_glyphs():
    g = {}
    g["("] = corner(lambda y: range(0, 7 - y) if y <= 6 else [])
    g["*"] = corner(lambda y: range(0, 6 - y) if y <= 5 else [])
    g["K"] = corner(lambda y: range(3 + y, 10) if y <= 6 else [])
    g["M"] = corner(lambda y: range(4 + y, 10) if y <= 5 else [])
    widths = {1: 1, 2: 3, 3: 5, 4: 7, 5: 5, 6: 3, 7: 1}
    g["r"] = corner(lambda y: range(4 - widths[y] // 2, 4 + widths[y] // 2 + 1) if y in widths else [])
    return g


def make_fnt():
    first, last = 0x20, 0x7F
    glyphs = handle_glyphs()
    face = b"NkHandle\0"
    header_size = 118
    entries = last - first + 2          # one more: the absolute space
    table_size = entries * 4
    bitmap_bytes = 2 * CELL             # two 8-pixel columns of ten rows
    bits_offset = header_size + table_size
    bitmaps = bytearray()
    table = bytearray()
    for i in range(entries):
        code = first + i
        rows = glyphs.get(chr(code), [set()] * CELL) if code <= last else [set()] * CELL
        table += struct.pack("<HH", CELL, bits_offset + len(bitmaps))
        for column in range(2):
            for y in range(CELL):
                byte = 0
                for b in range(8):
                    if column * 8 + b in rows[y]:
                        byte |= 0x80 >> b
                bitmaps.append(byte)
    face_offset = bits_offset + len(bitmaps)
    size = face_offset + len(face)
    copyright = b"Tovin skin glyphs".ljust(60, b"\0")
    header = struct.pack(
        "<HI60sHHHHHHHBBBHBHHBHHBBBBHIIIIB",
        0x0200, size, copyright,
        0,            # raster
        10, 72, 72,   # points, vertical and horizontal resolution: ten pixels
        8, 0, 0,      # ascent, internal and external leading
        0, 0, 0,      # italic, underline, strike-out
        700, 2,       # weight, SYMBOL_CHARSET
        CELL, CELL,   # pixel width and height
        0x30,         # fixed pitch, modern family
        CELL, CELL,   # average and maximum width
        first, last, 0, 0,
        4,            # bytes per row of a glyph (two columns, rounded to words)
        0, face_offset, 0, bits_offset, 0)
    assert len(header) == header_size, len(header)
    return header + table + bitmaps + face


# ---- The outline font ---------------------------------------------------------------------------

EM = 1024


def circle(cx, cy, r, n=32):
    import math
    # Clockwise with y up: the angle falls.
    return [(round(cx + r * math.cos(-2 * math.pi * k / n)), round(cy + r * math.sin(-2 * math.pi * k / n)))
            for k in range(n)]


def glyph(contours):
    if not contours:
        return b""
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        data += struct.pack(">H", end)
    data += struct.pack(">H", 0)                    # no instructions
    points = [p for c in contours for p in c]
    data += bytes([0x01] * len(points))             # on-curve, 16-bit deltas
    px = py = 0
    xd = yd = b""
    for x, y in points:
        xd += struct.pack(">h", x - px)
        yd += struct.pack(">h", y - py)
        px, py = x, y
    data += xd + yd
    if len(data) % 2:
        data += b"\0"
    return data


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table(family):
    records = [(1, family), (2, "Regular"), (3, family + " 1.0"), (4, family), (5, "Version 1.0"), (6, family)]
    strings = b""
    entries = b""
    for name_id, text in records:
        encoded = text.encode("utf-16-be")
        entries += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings))
        strings += encoded
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    return header + entries + strings


def make_ttf():
    disc = [circle(512, 440, 440)]
    play = [[(400, 660), (700, 440), (400, 220)]]   # clockwise
    glyphs = [b"", glyph(disc), glyph(play)]
    mapping = {ord("a"): 1, ord("e"): 2}
    loca = b""
    glyf = b""
    for g in glyphs:
        loca += struct.pack(">H", len(glyf) // 2)
        glyf += g
    loca += struct.pack(">H", len(glyf) // 2)
    all_points = [p for c in disc + play for p in c]
    xmin, xmax = min(p[0] for p in all_points), max(p[0] for p in all_points)
    ymin, ymax = min(p[1] for p in all_points), max(p[1] for p in all_points)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, EM, 0, 0,
                       xmin, ymin, xmax, ymax, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 900, -124, 0, EM, 0, 0, xmax, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 32, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", EM, 0 if i == 0 else xmin) for i in range(len(glyphs)))
    codes = sorted(mapping)
    segments = [(c, c, mapping[c] - c) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, 2 * n, 2 * search, search.bit_length() - 1, 2 * n - 2 * search)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">h", ((s[2] + 0x8000) & 0xFFFF) - 0x8000) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for s in segments)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    os2 = struct.pack(">HhHHH" + "h" * 11 + "10sIIII4sHHHhhhHHII",
                      1, EM, 400, 5, 0,
                      650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0,
                      b"\0" * 10, 1, 0, 0, 0, b"TOVN", 0x0040, min(codes), max(codes),
                      900, -124, 0, 900, 124, 1, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {"OS/2": os2, "cmap": cmap, "glyf": glyf, "head": head, "hhea": hhea, "hmtx": hmtx,
              "loca": loca, "maxp": maxp, "name": name_table("NkLogo"), "post": post}
    tags = sorted(tables)
    count = len(tags)
    search = 2 ** (count.bit_length() - 1)
    directory = struct.pack(">IHHHH", 0x00010000, count, search * 16, search.bit_length() - 1,
                            count * 16 - search * 16)
    offset = 12 + 16 * count
    body = b""
    records = b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag.encode(), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(directory + records + body)
    head_offset = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index("head")])
    adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    font[head_offset + 8:head_offset + 12] = struct.pack(">I", adjust)
    return bytes(font)


if __name__ == "__main__":
    with open(os.path.join(OUT, "skin_handle.fnt"), "wb") as f:
        f.write(make_fnt())
    with open(os.path.join(OUT, "skin_logo.ttf"), "wb") as f:
        f.write(make_ttf())
