#!/usr/bin/env python3
"""Writes the animation sprite sheets and the sample mesh (tests and sample
content). Run from anywhere; the outputs are committed.

Sheet: four 16 x 16 frames side by side (red, green, blue, yellow), each with
a fully transparent 4 x 4 top-left corner, one pixel of alpha 245 at (14, 1)
and one of alpha 192 at (14, 3) inside the frame, so pixel hit tests have
every case at known places.
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]


def png(path, width, height, pixel):
    rows = b''
    for y in range(height):
        rows += b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n'
    data += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9))
    data += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def sheet_pixel(x, y):
    r, g, b = COLOURS[x // 16]
    fx = x % 16
    if fx < 4 and y < 4:
        return (0, 0, 0, 0)
    if (fx, y) == (14, 1):
        return (r, g, b, 245)
    if (fx, y) == (14, 3):
        return (r, g, b, 192)
    return (r, g, b, 255)


def mesh(path, vertices, triangles):
    data = b'TRIS' + struct.pack('<HH', len(vertices), len(triangles))
    for v in vertices:
        data += struct.pack('<8h', *v)
    for t in triangles:
        data += struct.pack('<3H', *t)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    png(os.path.join(ROOT, 'tests/data/anim/sheet.png'), 64, 16, sheet_pixel)
    png(os.path.join(ROOT, 'assets/anim/lamp.png'), 64, 16, sheet_pixel)
    # A unit quad facing the viewer: values in thousandths, -1500 is -1.5.
    quad = [(-1500, -1000, 0, 0, 0, -1000, 0, 0), (1500, -1000, 0, 0, 0, -1000, 1000, 0),
            (1500, 1000, 0, 0, 0, -1000, 1000, 1000), (-1500, 1000, 32767, 0, 0, -1000, 0, 1000)]
    mesh(os.path.join(ROOT, 'tests/data/anim/quad.mesh'), quad, [(0, 1, 2), (0, 2, 3)])
    mesh(os.path.join(ROOT, 'assets/models/quad.mesh'), quad, [(0, 1, 2), (0, 2, 3)])
    mesh(os.path.join(ROOT, 'tests/data/anim/empty.mesh'), [], [])


if __name__ == '__main__':
    main()
