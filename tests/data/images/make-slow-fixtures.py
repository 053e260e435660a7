#!/usr/bin/env python3
# Writes small JPEG 2000 files whose headers lie within every budget of the
# decoder at the plain side limit of 1024, yet hold the library for seconds to
# minutes of CPU: loops the budgets do not count. Each is written byte by byte.
#   slow-positions.j2k     64 components in position order (PCRL): component 0
#                          subsampled 1 x 255 with precincts one sample wide,
#                          component 1 subsampled 255 x 1 with precincts one
#                          sample tall, so the library steps over every
#                          position of the tile for every component; 31
#                          progression changes (POC) repeat the walk.
#   slow-positions.jp2     the same code stream in a JP2 file.
#   slow-positions1024.j2k the same with 1024 components.
#   slow-packets1024.j2k   1024 components, no POC, exactly 1,048,576 packets.
#   slow-layers.j2k        one 1024 x 1024 component in 65,536 code blocks of
#                          4 x 4 in one precinct, through 999 one-byte layers:
#                          each packet walks every block's inclusion tree.
import os
import struct

os.chdir(os.path.dirname(os.path.abspath(__file__)))

PCRL = 3
LRCP = 0


def marker(code, body):
    return struct.pack('>HH', code, 2 + len(body)) + body


def siz(width, height, components):
    body = struct.pack('>HIIIIIIIIH', 0, width, height, 0, 0, width, height, 0, 0, len(components))
    for dx, dy in components:
        body += struct.pack('>BBB', 7, dx, dy)
    return marker(0xFF51, body)


# Block sizes are given as exponents of 2 (6: 64 x 64 samples).
def cod(order, layers, levels, block, precincts=None):
    # Scod (precincts given), progression, layers, no colour transform; then
    # levels, block width and height exponents less 2, no block style, the
    # reversible transform, and one precinct byte per resolution.
    body = struct.pack('>BBHB', 1 if precincts else 0, order, layers, 0)
    body += struct.pack('>BBBBB', levels, block - 2, block - 2, 0, 1)
    if precincts:
        body += bytes(precincts)
    return marker(0xFF52, body)


def coc(component, wide, levels, block, precincts):
    index = struct.pack('>H' if wide else '>B', component)
    body = index + struct.pack('>BBBBBB', 1, levels, block - 2, block - 2, 0, 1) + bytes(precincts)
    return marker(0xFF53, body)


def qcd(levels):
    # No quantisation, 2 guard bits: one exponent byte per band.
    return marker(0xFF5C, bytes([0x40]) + bytes([0x40]) * (1 + 3 * levels))


def poc(entries, components, wide):
    body = b''
    for _ in range(entries):
        if wide:
            body += struct.pack('>BHHBHB', 0, 0, 1, 1, components, PCRL)
        else:
            body += struct.pack('>BBHBBB', 0, 0, 1, 1, components, PCRL)
    return marker(0xFF5F, body)


def tile(data):
    # One tile-part of tile 0 holding the data.
    return struct.pack('>HHHIBB', 0xFF90, 10, 0, 12 + 2 + len(data), 0, 1) + b'\xff\x93' + data


def code_stream(header, data):
    return b'\xff\x4f' + header + tile(data) + b'\xff\xd9'


def positions(components, entries):
    wide = components > 256
    # Components 2 and up are 5 x 5 samples.
    subsampling = [(1, 255), (255, 1)] + [(255, 255)] * (components - 2)
    header = siz(1024, 1024, subsampling)
    header += cod(PCRL, 1, 0, 6)
    # Precinct exponents: width in the low four bits, height in the high ones.
    header += coc(0, wide, 0, 6, [0xF0])
    header += coc(1, wide, 0, 6, [0x0F])
    header += qcd(0)
    if entries:
        header += poc(entries, components, wide)
    # Two bytes of empty packets: the library refuses a tile with no data.
    return code_stream(header, b'\x00\x00')


def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


def jp2(stream, width, height, components):
    header = box(b'ihdr', struct.pack('>IIHBBBB', height, width, components, 7, 7, 0, 0))
    header += box(b'colr', struct.pack('>BBBI', 1, 0, 0, 16))
    return (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + struct.pack('>I', 0) + b'jp2 ') +
            box(b'jp2h', header) + box(b'jp2c', stream))


def layers(count):
    header = siz(1024, 1024, [(1, 1)])
    header += cod(LRCP, count, 0, 2)
    header += qcd(0)
    # Each layer's packet says it has data (a first bit of 1) and no block is
    # included: the library reads every block's inclusion tree.
    return code_stream(header, b'\x80' * count)


slow = positions(64, 31)
open('slow-positions.j2k', 'wb').write(slow)
open('slow-positions.jp2', 'wb').write(jp2(slow, 1024, 1024, 64))
open('slow-positions1024.j2k', 'wb').write(positions(1024, 31))
open('slow-packets1024.j2k', 'wb').write(positions(1024, 0))
open('slow-layers.j2k', 'wb').write(layers(999))
