#!/usr/bin/env python3
"""Writes the Media Pool tree's two icons into resources/ (16 x 16, 32-bit with alpha).

pool_search.ico is a magnifying glass (the search results); pool_all.ico a stack of three film
frames ("All Media"). Run again only to change the pictures; the icon files are committed.
"""
import math
import os
import struct

SIZE = 16


def blend(dst, src):
    a = src[3] / 255.0
    out = [round(src[i] * a + dst[i] * (1 - a)) for i in range(3)]
    return (*out, max(dst[3], src[3]))


def magnifier():
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    cx, cy, r = 6.0, 6.0, 4.3
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d < r - 1.2:
                px[y][x] = (200, 230, 255, 200)
            elif d < r + 0.6:
                px[y][x] = (40, 60, 90, 255)
    for i in range(5):
        for w in (0, 1):
            x, y = 9 + i + w, 10 + i
            if x < SIZE and y < SIZE:
                px[y][x] = (60, 40, 20, 255)
    return px


def film_stack():
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for n, (ox, oy) in enumerate(((5, 1), (3, 3), (1, 5))):
        shade = (90 + 40 * n, 90 + 40 * n, 110 + 40 * n, 255)
        for y in range(oy, oy + 10):
            for x in range(ox, ox + 10):
                edge = y in (oy, oy + 9) or x in (ox, ox + 9)
                hole = x in (ox + 1, ox + 8) and (y - oy) % 2 == 1
                px[y][x] = (30, 30, 30, 255) if edge or hole else shade
    return px


def ico(px):
    xor = b""
    for row in reversed(px):
        for (r, g, b, a) in row:
            xor += bytes((b, g, r, a))
    mask_row = ((SIZE + 31) // 32) * 4
    mask = b""
    for row in reversed(px):
        out = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, picture in (("pool_search.ico", magnifier()), ("pool_all.ico", film_stack())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(ico(picture))


if __name__ == "__main__":
    main()
