#!/usr/bin/env bash
# Regenerates the image decoding fixtures with ImageMagick. The pixel values
# are fixed so the tests can check them exactly.
set -euo pipefail
cd "$(dirname "$0")"

# 3 x 2 RGB picture: row 0 red, green, blue; row 1 white, grey 128, black.
rgb3x2='P3
3 2
255
255 0 0  0 255 0  0 0 255
255 255 255  128 128 128  0 0 0
'
# The same with alpha 255, 128, 0 / 64, 255, 32.
rgba3x2='P7
WIDTH 3
HEIGHT 2
DEPTH 4
MAXVAL 255
TUPLTYPE RGB_ALPHA
ENDHDR
'
printf '%s' "$rgba3x2" > /tmp/qm-rgba.pam
printf '\xff\x00\x00\xff\x00\xff\x00\x80\x00\x00\xff\x00\xff\xff\xff\x40\x80\x80\x80\xff\x00\x00\x00\x20' >> /tmp/qm-rgba.pam

strip=(-strip -define png:exclude-chunks=date,time)
printf '%s' "$rgb3x2" | convert ppm:- "${strip[@]}" PNG24:rgb.png
convert /tmp/qm-rgba.pam "${strip[@]}" PNG32:rgba.png
# Palette picture with a transparency chunk (colour 0 transparent).
printf '%s' "$rgb3x2" | convert ppm:- -transparent red "${strip[@]}" PNG8:palette-trns.png
# Grey picture with a transparency chunk making grey 0 transparent.
printf 'P2\n3 2\n255\n0 100 200\n50 150 250\n' | convert pgm:- "${strip[@]}" -transparent black \
    -define png:color-type=0 -define png:bit-depth=8 PNG:grey-trns.png
printf 'P2\n3 2\n255\n0 100 200\n50 150 250\n' | convert pgm:- "${strip[@]}" -define png:color-type=0 \
    -define png:bit-depth=8 PNG:grey.png
printf '%s' "$rgb3x2" | convert ppm:- -depth 16 "${strip[@]}" PNG48:rgb16.png
printf '%s' "$rgb3x2" | convert ppm:- "${strip[@]}" -define png:include-chunk=gAMA -set gamma 1.0 PNG24:gamma.png
convert -size 300x200 xc:'#204080' "${strip[@]}" PNG24:wide300x200.png
convert -size 1x1 xc:'#FF8040' "${strip[@]}" PNG24:one.png
head -c 60 rgb.png > truncated.png

convert -size 16x8 xc:'#FF8040' -quality 100 -sampling-factor 1x1 colour.jpg
convert -size 16x8 xc:'#808080' -colorspace Gray -quality 100 grey.jpg
convert -size 64x64 gradient:red-blue -quality 90 big.jpg
head -c 400 big.jpg > truncated.jpg
cp rgb.png png-named.jpg
cp colour.jpg jpeg-named.png
# Mask pairs for the loader: photo.jpg with photo.mask.png.
convert -size 16x8 xc:'#FF8040' -quality 100 -sampling-factor 1x1 photo.jpg
convert -size 16x8 gradient:white-black "${strip[@]}" PNG24:photo.mask.png

printf '%s' "$rgb3x2" | convert ppm:- -quality 0 JP2:rgb.jp2
convert /tmp/qm-rgba.pam -quality 0 JP2:rgba.jp2
printf '%s' "$rgb3x2" | convert ppm:- -quality 0 J2K:rgb.j2k
printf 'P2\n3 2\n255\n0 100 200\n50 150 250\n' | convert pgm:- -quality 0 JP2:grey.jp2
rm -f /tmp/qm-rgba.pam

# Headers asking for sides far above the decoders' limit.
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 30000, 30000, 8, 2, 0, 0, 0)
open('huge.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) +
                             chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b''))
jpg = bytearray(open('colour.jpg', 'rb').read())
sof = jpg.index(b'\xff\xc0')
jpg[sof + 5:sof + 9] = struct.pack('>HH', 30000, 30000)
open('huge.jpg', 'wb').write(jpg)
j2k = bytearray(open('rgb.j2k', 'rb').read())
j2k[8:16] = struct.pack('>II', 30000, 30000)
open('huge.j2k', 'wb').write(j2k)
# Within the decoders' limit but above the texture loader's plain one: an
# 8000 x 8000 code stream in a single tile whose data is a 3 x 2 picture's.
j2k = bytearray(open('rgb.j2k', 'rb').read())
j2k[8:16] = struct.pack('>II', 8000, 8000)
j2k[24:32] = struct.pack('>II', 8000, 8000)
open('large8000.jp2', 'wb').write(j2k)
PY

python3 - <<'PY'
import struct
# Tile grids: the SIZ marker declares the picture and its tiles; the library
# sets up a record per tile and component before the decoder sees the sizes.
# 190 bytes declaring 1 x 66564 pixels in 33282 tiles of 1 x 2.
j2k = bytearray(open('rgb.j2k', 'rb').read())
j2k[8:16] = struct.pack('>II', 1, 66564)
j2k[24:32] = struct.pack('>II', 1, 2)
open('sizbomb.j2k', 'wb').write(j2k)
# A JP2 file whose code stream box has a 64-bit length, holding a 1024 x 1024
# picture in 1 x 1 tiles: 1048576 tiles of 3 components.
jp2 = bytearray(open('rgb.jp2', 'rb').read())
at = jp2.index(b'jp2c') - 4
stream = bytearray(jp2[at + 8:])
stream[8:16] = struct.pack('>II', 1024, 1024)
stream[24:32] = struct.pack('>II', 1, 1)
open('tilebomb.jp2', 'wb').write(jp2[:at] + struct.pack('>I', 1) + b'jp2c' +
                                  struct.pack('>Q', 16 + len(stream)) + stream)
# Grey code streams of 1 x 1 tiles, each tile one empty packet (a picture of
# grey 128): 4096 tiles decode, 4097 are refused.
def tiled(width, height):
    out = b'\xff\x4f'
    out += b'\xff\x51' + struct.pack('>HHIIIIIIIIH', 41, 0, width, height, 0, 0, 1, 1, 0, 0, 1) + b'\x07\x01\x01'
    out += b'\xff\x52' + struct.pack('>HBBHBBBBBB', 12, 0, 0, 1, 0, 0, 4, 4, 0, 1)
    out += b'\xff\x5c' + struct.pack('>HBB', 4, 0x40, 0x40)
    for tile in range(width * height):
        out += b'\xff\x90' + struct.pack('>HHIBB', 10, tile, 15, 0, 1) + b'\xff\x93\x00'
    return out + b'\xff\xd9'
open('tiles4096.j2k', 'wb').write(tiled(64, 64))
siz_only = tiled(4097, 1)
open('tiles4097.j2k', 'wb').write(siz_only[:siz_only.index(b'\xff\x90')] + b'\xff\xd9')
PY

python3 - <<'PY'
import base64, struct
# 190 bytes declaring one 8192 x 8192 tile of 3 components coded in 4 x 4
# blocks at one level: twelve million code blocks for the library to set up.
j2k = base64.b64decode(
    '/0//UQAvAAAAACAAAAAgAAAAAAAAAAAAAAAgAAAAIAAAAAAAAAAAAAADBwEBBwEBBwEB/1IADAAAAAEBAQAAAAH/XAAHQEBISFD/ZAAlAAFDcmVh'
    'dGVkIGJ5IE9wZW5KUEVHIHZlcnNpb24gMi41LjD/kAAKAAAAAABLAAH/k8+0DAuzW8+0DAWWN8+0DAu2ucPqAp+AHB9QCASfAuLjCc/ACn4Ac/MB'
    'Bn8Dh1QDz8AKfgBz8wEGfwr0SgP/2Q==')
open('blockbomb.j2k', 'wb').write(j2k)
# The same code stream in a JP2 file whose image header says the same size.
jp2 = bytearray(open('rgb.jp2', 'rb').read())
ihdr = jp2.index(b'ihdr') + 4
jp2[ihdr:ihdr + 8] = struct.pack('>II', 8192, 8192)
at = jp2.index(b'jp2c') - 4
open('blockbomb.jp2', 'wb').write(jp2[:at] + struct.pack('>I', 8 + len(j2k)) + b'jp2c' + j2k)
PY

# Loader cases: an image wider than 1024 pixels, and a mask of another side.
convert -size 2000x10 xc:'#336699' -strip PNG24:long2000x10.png
convert -size 32x32 xc:white -strip PNG24:mask32.png

python3 - <<'PY'
import struct
def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body
# A code stream of 481 components of 1024 x 1024 in one tile at 5 levels whose
# packets (six a component) are all empty: a picture of grey 128. With the
# palette below it holds more samples than the header's budget at 1024.
components = 481
def image_header():
    return box(b'ihdr', struct.pack('>IIHBBBB', 1024, 1024, components, 7, 7, 0, 0))
stream = b'\xff\x4f'
stream += b'\xff\x51' + struct.pack('>HHIIIIIIIIH', 38 + 3 * components, 0, 1024, 1024, 0, 0, 1024, 1024, 0, 0,
                                     components) + b'\x07\x01\x01' * components
stream += b'\xff\x52' + struct.pack('>HBBHBBBBBB', 12, 0, 0, 1, 0, 5, 4, 4, 0, 1)
stream += b'\xff\x5c' + struct.pack('>HB', 19, 0x40) + b'\x40' * 16
stream += (b'\xff\x90' + struct.pack('>HHIBB', 10, 0, 14 + 6 * components, 0, 1) + b'\xff\x93' +
           b'\x00' * (6 * components) + b'\xff\xd9')
# A palette of 16 entries by 255 columns in the first header box and the
# component mapping that puts every column to use in a second one: the
# library keeps the first box's image header and palette and applies the
# later mapping, 255 components of 1024 x 1024 from the first.
palette = box(b'pclr', struct.pack('>HB', 16, 255) + b'\x07' * 255 +
              bytes((255 - i - c) & 0xFF for i in range(16) for c in range(255)))
mapping = box(b'cmap', b''.join(struct.pack('>HBB', 0, 1, c) for c in range(255)))
colour = box(b'colr', struct.pack('>BBBI', 1, 0, 0, 17))
open('palette-split255.jp2', 'wb').write(
    box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + struct.pack('>I', 0) + b'jp2 ') +
    box(b'jp2h', image_header() + colour + palette) + box(b'jp2h', image_header() + mapping) +
    box(b'jp2c', stream))
PY

# Real encoder output: 1024 x 1024 gradients (red across, green down, blue
# against red, alpha from 255 at the top to 128 at the bottom; grey across and
# down) coded by OpenJPEG's own encoder in small tiles, in fine precincts (the
# encoder halves the size given for each lower resolution), in several layers
# and in every progression order.
python3 - <<'PY'
side = 1024
grey, rgb, rgba = bytearray(), bytearray(), bytearray()
for y in range(side):
    for x in range(side):
        r, g, b, a = x // 4, y // 4, 255 - x // 4, 255 - y // 8
        grey.append((x + y) // 8)
        rgb += bytes((r, g, b))
        rgba += bytes((r, g, b, a))
open('/tmp/qm-gradient.pgm', 'wb').write(b'P5\n1024 1024\n255\n' + grey)
open('/tmp/qm-gradient.ppm', 'wb').write(b'P6\n1024 1024\n255\n' + rgb)
open('/tmp/qm-gradient.pam', 'wb').write(b'P7\nWIDTH 1024\nHEIGHT 1024\nDEPTH 4\nMAXVAL 255\n'
                                         b'TUPLTYPE RGB_ALPHA\nENDHDR\n' + rgba)
PY
opj_compress -i /tmp/qm-gradient.ppm -o rgb-tiles64.j2k -t 64,64 -r 200 > /dev/null
opj_compress -i /tmp/qm-gradient.pam -o rgba-tiles32.jp2 -t 32,32 -p RPCL -r 100 > /dev/null
opj_compress -i /tmp/qm-gradient.pgm -o grey-tiles32.j2k -t 32,32 -p RLCP -q 24,30 > /dev/null
opj_compress -i /tmp/qm-gradient.pam -o rgba-precincts32.j2k -c '[32,32]' -p PCRL -r 100 > /dev/null
opj_compress -i /tmp/qm-gradient.ppm -o rgb-tiles128.j2k -t 128,128 -c '[64,64]' -p CPRL -r 600,300,150 > /dev/null
rm -f /tmp/qm-gradient.pgm /tmp/qm-gradient.ppm /tmp/qm-gradient.pam

# The same gradients of 640 x 640 in small tiles, at the few levels the
# encoder allows them: grey in 8 x 8 (6400 tiles), RGB in 16 x 16 (1600 tiles
# of 3 components).
python3 - <<'PY'
side = 640
grey, rgb = bytearray(), bytearray()
for y in range(side):
    for x in range(side):
        grey.append((x + y) // 8)
        rgb += bytes((x // 4, y // 4, 255 - x // 4))
open('/tmp/qm-small-tiles.pgm', 'wb').write(b'P5\n640 640\n255\n' + grey)
open('/tmp/qm-small-tiles.ppm', 'wb').write(b'P6\n640 640\n255\n' + rgb)
PY
opj_compress -i /tmp/qm-small-tiles.pgm -o grey640-tiles8.j2k -t 8,8 -n 1 -q 36 > /dev/null
opj_compress -i /tmp/qm-small-tiles.ppm -o rgb640-tiles16.j2k -t 16,16 -n 2 -q 44 > /dev/null
rm -f /tmp/qm-small-tiles.pgm /tmp/qm-small-tiles.ppm

# Real encoder output in 32 x 32 tiles or precincts at sizes above the plain
# limit: a 1920 x 1080 RGB gradient (red across, green down, blue against red)
# and a 2048 x 2048 RGBA one (alpha from 255 at the top to 128 at the bottom).
python3 - <<'PY'
def gradient(width, height, alpha):
    out = bytearray()
    for y in range(height):
        for x in range(width):
            r, g = x // 8, y // 8
            out += bytes((r, g, 255 - r, 255 - y // 16) if alpha else (r, g, 255 - r))
    return bytes(out)
open('/tmp/qm-wide.ppm', 'wb').write(b'P6\n1920 1080\n255\n' + gradient(1920, 1080, False))
open('/tmp/qm-large.pam', 'wb').write(b'P7\nWIDTH 2048\nHEIGHT 2048\nDEPTH 4\nMAXVAL 255\n'
                                      b'TUPLTYPE RGB_ALPHA\nENDHDR\n' + gradient(2048, 2048, True))
PY
opj_compress -i /tmp/qm-wide.ppm -o rgb1920x1080-tiles32.j2k -t 32,32 -r 200 > /dev/null
opj_compress -i /tmp/qm-large.pam -o rgba2048-tiles32.jp2 -t 32,32 -r 80 > /dev/null
opj_compress -i /tmp/qm-large.pam -o rgba2048-precincts32.j2k -c '[32,32]' -r 100 > /dev/null
rm -f /tmp/qm-wide.ppm /tmp/qm-large.pam

# Real encoder output in the finest code blocks and precincts the encoder
# makes, one colour each so that the files stay small: blocks of 4 x 4 and
# precincts of 16 x 16 (blocks of 8 x 8 down to a sample at the lower
# resolutions) at the plain limit, blocks of 4 x 4 at 2048.
python3 - <<'PY'
def pam(name, side_w, side_h, pixel):
    tuple_type = b'RGB_ALPHA' if len(pixel) == 4 else b'RGB'
    with open(name, 'wb') as f:
        f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n'
                % (side_w, side_h, len(pixel), tuple_type))
        f.write(bytes(pixel) * (side_w * side_h))
pam('/tmp/qm-fine800.pam', 800, 800, (200, 100, 50))
pam('/tmp/qm-fine1024.pam', 1024, 1024, (30, 60, 90))
pam('/tmp/qm-fine1024a.pam', 1024, 1024, (90, 60, 30, 160))
pam('/tmp/qm-fine2048a.pam', 2048, 2048, (10, 220, 120, 200))
PY
opj_compress -i /tmp/qm-fine800.pam -o rgb800-blocks4.j2k -b 4,4 -r 40 > /dev/null
opj_compress -i /tmp/qm-fine1024.pam -o rgb1024-blocks4.j2k -b 4,4 > /dev/null
opj_compress -i /tmp/qm-fine1024a.pam -o rgba1024-blocks4.jp2 -b 4,4 > /dev/null
opj_compress -i /tmp/qm-fine1024.pam -o rgb1024-precincts16.j2k -c '[16,16]' -n 5 > /dev/null
opj_compress -i /tmp/qm-fine1024a.pam -o rgba1024-precincts16.j2k -c '[16,16]' -n 5 > /dev/null
opj_compress -i /tmp/qm-fine2048a.pam -o rgba2048-blocks4.j2k -b 4,4 > /dev/null
rm -f /tmp/qm-fine800.pam /tmp/qm-fine1024.pam /tmp/qm-fine1024a.pam /tmp/qm-fine2048a.pam
