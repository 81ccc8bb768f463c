#!/usr/bin/env python3
"""Writes the pixels of an 8-bit RGBA PNG (what rsvg-convert draws) as the
window's icon takes them: row after row of 32-bit words, 0xAARRGGBB with the
colour premultiplied by its alpha, least significant byte first. The program
shows them as they are, with no image decoder at start-up.

  png_to_pixels.py <in.png> <out.argb>
"""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rows(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    idat = b""
    for kind, body in chunks(png):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                sys.exit("only 8-bit RGBA PNGs without interlace are read")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    previous = bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, corner)) & 0xFF
        yield row
        previous = row


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        png = f.read()
    out = bytearray()
    for row in rows(png):
        for x in range(0, len(row), 4):
            r, g, b, a = row[x:x + 4]
            # Premultiplied as the toolkit does it, rounding to nearest.
            r, g, b = ((c * a + 127) // 255 for c in (r, g, b))
            out += bytes((b, g, r, a))
    with open(target, "wb") as f:
        f.write(out)


main()
