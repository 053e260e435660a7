#!/usr/bin/env python3
# Makes bad_codebook.ogg from tone_0s5_mono22.ogg: codebook 12 of the set-up
# header gets three code words of length 1, a Huffman tree with too many
# leaves. The headers still parse (the Ogg file opens), but the decoder's
# set-up fails on that codebook, and libvorbis keeps it and the books after it
# zeroed. Book 12 lies past the floors' books, so decoding that goes on
# reaches a zeroed residue book and divides by zero. Every page's checksum is
# made right again, so the damage reaches the decoder.
import os
import struct
import sys

DAMAGED_BOOK = 12

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, 'tone_0s5_mono22.ogg')
target = os.path.join(here, sys.argv[1] if len(sys.argv) > 1 else 'bad_codebook.ogg')
data = bytearray(open(source, 'rb').read())


def pages(data):
    at = 0
    while at + 27 <= len(data):
        assert data[at:at + 4] == b'OggS'
        segments = data[at + 26]
        lacing = data[at + 27:at + 27 + segments]
        body = at + 27 + segments
        yield at, body, list(lacing)
        at = body + sum(lacing)


# Byte offsets in the file of the third packet (the set-up header).
packet, offsets = 0, []
for page, body, lacing in pages(data):
    pos = body
    for n in lacing:
        if packet == 2:
            offsets.extend(range(pos, pos + n))
        pos += n
        if n < 255:
            packet += 1
setup = bytearray(data[o] for o in offsets)
assert setup[0] == 5 and setup[1:7] == b'vorbis'


class Bits:
    # Bits are read from the least significant end of each byte.
    def __init__(self, buf, bit):
        self.buf, self.bit = buf, bit

    def read(self, n):
        v = 0
        for i in range(n):
            byte, shift = divmod(self.bit, 8)
            v |= ((self.buf[byte] >> shift) & 1) << i
            self.bit += 1
        return v

    def write_at(self, bit, n, value):
        for i in range(n):
            byte, shift = divmod(bit + i, 8)
            self.buf[byte] = (self.buf[byte] & ~(1 << shift)) | (((value >> i) & 1) << shift)


def ilog(v):
    n = 0
    while v > 0:
        n, v = n + 1, v >> 1
    return n


def lookup1_values(entries, dims):
    r = int(entries ** (1.0 / dims))
    while (r + 1) ** dims <= entries:
        r += 1
    while r ** dims > entries:
        r -= 1
    return r


bits = Bits(setup, 7 * 8)
books = bits.read(8) + 1
damaged = False
for book in range(books):
    assert bits.read(24) == 0x564342
    dims, entries = bits.read(16), bits.read(24)
    ordered = bits.read(1)
    if not ordered:
        sparse = bits.read(1)
        lengths = []
        for e in range(entries):
            if sparse and not bits.read(1):
                continue
            lengths.append(bits.bit)
            bits.read(5)
        if book == DAMAGED_BOOK:
            assert not sparse and entries >= 3, 'book %d is not plain' % book
            for at in lengths[:3]:
                bits.write_at(at, 5, 0)  # length 1
            damaged = True
            break
    else:
        bits.read(5)
        e = 0
        while e < entries:
            e += bits.read(ilog(entries - e))
    kind = bits.read(4)
    if kind in (1, 2):
        bits.read(32)
        bits.read(32)
        width = bits.read(4) + 1
        bits.read(1)
        values = lookup1_values(entries, dims) if kind == 1 else entries * dims
        bits.read(values * width)
assert damaged, 'no book %d' % DAMAGED_BOOK

for o, b in zip(offsets, setup):
    data[o] = b


def crc(page):
    c = 0
    for b in page:
        c ^= b << 24
        for _ in range(8):
            c = ((c << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if c & 0x80000000 else (c << 1) & 0xFFFFFFFF
    return c


for page, body, lacing in pages(data):
    end = body + sum(lacing)
    data[page + 22:page + 26] = b'\0\0\0\0'
    data[page + 22:page + 26] = struct.pack('<I', crc(data[page:end]))
open(target, 'wb').write(data)
