#!/usr/bin/env python3
"""Writes the pictures and animations of the game HUD in assets/ (the bottom
bar, portrait and eyes, buttons and tabs, hint bulb and power-reserve cells,
battery, bell counter, timer plate, score bar and top bar). Run from
anywhere; the outputs are committed.

Every picture is drawn from simple shapes with soft edges (each pixel is
sampled 3 x 3 times); animations are sprite sheets with an ".xml"
description beside them.
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, 'assets')

SAMPLES = [(i + 0.5) / 3.0 for i in range(3)]


def write_png(path, width, height, pixels):
    """pixels: list of rows of (r, g, b, a) floats in 0..1."""
    rows = bytearray()
    for row in pixels:
        rows.append(0)
        for r, g, b, a in row:
            rows += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    data = b'\x89PNG\r\n\x1a\n'
    data += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(bytes(rows), 9))
    data += chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


# Shapes: functions of a point answering whether it is inside.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def oval_ring(cx, cy, rx, ry, width):
    """The band between an ellipse and the one width pixels inside it."""
    outer = ellipse(cx, cy, rx, ry)
    inner = ellipse(cx, cy, rx - width, ry - width)
    return lambda x, y: outer(x, y) and not inner(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def within(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def polygon(points):
    def inside(x, y):
        n = len(points)
        hit = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


# Paints: a colour, or a function of the point giving one.

def vertical(top, bottom, y0, y1):
    def paint(x, y):
        t = min(1.0, max(0.0, (y - y0) / float(y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return paint


def radial(inner, outer, cx, cy, radius):
    def paint(x, y):
        t = min(1.0, math.hypot(x - cx, y - cy) / radius)
        return tuple(a + (b - a) * t for a, b in zip(inner, outer))
    return paint


def rgba(r, g, b, a=255):
    return (r / 255.0, g / 255.0, b / 255.0, a / 255.0)


def render(width, height, layers):
    """layers: (shape, paint) pairs painted in order over transparency."""
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in SAMPLES:
                for sx in SAMPLES:
                    x, y = px + sx, py + sy
                    r = g = b = a = 0.0
                    for shape, paint in layers:
                        if not shape(x, y):
                            continue
                        c = paint(x, y) if callable(paint) else paint
                        ca = c[3]
                        out = ca + a * (1 - ca)
                        if out > 0:
                            r = (c[0] * ca + r * a * (1 - ca)) / out
                            g = (c[1] * ca + g * a * (1 - ca)) / out
                            b = (c[2] * ca + b * a * (1 - ca)) / out
                        a = out
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = len(SAMPLES) ** 2
            alpha = acc[3] / n
            if alpha > 0:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], alpha))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def picture(name, width, height, layers):
    write_png(os.path.join(ASSETS, name + '.png'), width, height, render(width, height, layers))


def sheet(name, width, height, frames, script=None, regx=None, regy=None):
    """frames: one layer list per frame, laid side by side in one image."""
    rendered = [render(width, height, layers) for layers in frames]
    rows = [sum((f[y] for f in rendered), []) for y in range(height)]
    base = os.path.basename(name)
    write_png(os.path.join(ASSETS, name + '.png'), width * len(frames), height, rows)
    rx = width // 2 if regx is None else regx
    ry = height // 2 if regy is None else regy
    lines = ['<?xml version="1.0"?>',
             '<sequence name="%s" source="%s.png">' % (base, base),
             '  <img name="%s.png" mask="" w="%d" h="%d" regx="%d" regy="%d"/>'
             % (base, width * len(frames), height, rx, ry),
             '  <framelist>']
    for i in range(len(frames)):
        lines.append('    <frame name="f%d" x="%d" y="0" w="%d" h="%d" regx="%d" regy="%d"/>'
                     % (i, i * width, width, height, rx, ry))
    lines.append('  </framelist>')
    if script:
        lines.append('  <script luascript="%s"/>' % script)
    lines.append('</sequence>')
    with open(os.path.join(ASSETS, name + '.xml'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


BRASS = rgba(196, 158, 82)
BRASS_DARK = rgba(120, 88, 40)
WOOD_TOP = rgba(92, 58, 34)
WOOD_BOTTOM = rgba(48, 28, 16)
PAPER = rgba(236, 224, 194)
PAPER_EDGE = rgba(170, 146, 104)
INK = rgba(40, 30, 22)


def bottom_bar():
    # 800 x 156, centred at (400, 523): screen rows 445 to 600, the bar itself
    # from row 18 (screen 463) down. The hint's bulb with its gauge and the
    # portrait in its own oval frame stand on the bar; the bar keeps no socket
    # or frame of theirs, so a screen that hides them shows no empty one.
    body = rect(0, 22, 800, 156)
    rim = rect(0, 18, 800, 24)
    paper = rounded(226, 76, 614, 154, 8)
    return [
        (rim, BRASS_DARK),
        (body, vertical(WOOD_TOP, WOOD_BOTTOM, 20, 156)),
        (rect(0, 22, 800, 24), BRASS),
        (rounded(222, 72, 618, 156, 10), PAPER_EDGE),
        (paper, vertical(rgba(244, 234, 208), PAPER, 76, 154)),
        (rounded(632, 66, 716, 154, 6), rgba(30, 18, 10, 150)),
        # The plate under the battery count's digits at (53, 583).
        (rounded(27, 127, 79, 149, 6), PAPER_EDGE),
        (rounded(29, 129, 77, 147, 5), PAPER),
    ]


def portrait():
    # 68 x 120, centred at (754, 506), so that it clears the menu buttons to
    # its left; the eyes sit at (759, 473): (39, 27) here. Everything is
    # painted inside the oval frame, so no hat brim or hair sticks out of it.
    frame = ellipse(34, 60, 34, 60)
    inside = ellipse(34, 60, 31, 57)
    face = ellipse(39, 32, 14, 19)
    hair = union(ellipse(36, 29, 20, 24), rect(17, 29, 56, 70))
    hat = union(ellipse(36, 12, 26, 5), ellipse(36, 7, 16, 8))
    shoulders = ellipse(36, 118, 34, 40)
    collar = polygon([(25, 80), (39, 96), (53, 80), (50, 100), (28, 100)])
    layers = [
        (hair, rgba(110, 44, 26)),
        (shoulders, rgba(46, 56, 84)),
        (collar, rgba(230, 226, 214)),
        (rect(33, 46, 45, 62), rgba(226, 186, 150)),
        (face, rgba(236, 198, 162)),
        (ellipse(39, 43, 5, 2), rgba(170, 70, 70)),
        (hat, rgba(36, 30, 40)),
        (rect(12, 11, 60, 14), rgba(120, 30, 40)),
    ]
    return ([(inside, radial(rgba(122, 146, 150), rgba(58, 72, 78), 34, 50, 60))]
            + [(within(shape, inside), paint) for shape, paint in layers]
            + [(minus(frame, inside), BRASS)])


def eyes(openness):
    # 28 x 10, both eyes; openness 1 open, 0 shut.
    layers = []
    for cx in (8, 20):
        h = max(0.6, 3.2 * openness)
        layers.append((ellipse(cx, 5, 5, h), rgba(250, 246, 240)))
        if openness > 0.3:
            layers.append((ellipse(cx, 5, 2.3, min(h, 2.3)), rgba(70, 110, 70)))
            layers.append((ellipse(cx, 5, 1.1, min(h, 1.1)), rgba(20, 20, 20)))
        layers.append((union(rect(cx - 5, 5 - h - 0.9, cx + 5, 5 - h + 0.3)), rgba(90, 40, 24)))
    return layers


def menu_button(top, bottom, edge):
    # 78 x 26, centred at x 678: it ends at x 717, left of the portrait.
    return [
        (rounded(0, 0, 78, 26, 7), edge),
        (rounded(2, 2, 76, 24, 6), vertical(top, bottom, 2, 24)),
        (rect(8, 4, 70, 6), rgba(255, 255, 255, 60)),
    ]


def tab(top, bottom, edge):
    shape = polygon([(0, 30), (8, 2), (14, 0), (92, 0), (98, 2), (106, 30)])
    inner = polygon([(3, 30), (10, 4), (15, 2), (91, 2), (96, 4), (103, 30)])
    return [(shape, edge), (inner, vertical(top, bottom, 2, 30))]


def battery(body_top, body_bottom, charge, glow=None):
    layers = []
    if glow:
        layers.append((ellipse(18, 17, 18, 17), glow))
    layers += [
        (rounded(12, 1, 24, 6, 2), rgba(150, 150, 156)),
        (rounded(5, 5, 31, 33, 4), rgba(40, 40, 46)),
        (rounded(7, 7, 29, 31, 3), vertical(body_top, body_bottom, 7, 31)),
        (rect(9, 31 - int(22 * charge), 27, 29), rgba(120, 220, 90, 200)),
        (polygon([(19, 10), (12, 20), (17, 20), (15, 28), (23, 17), (18, 17)]), rgba(255, 240, 120)),
    ]
    return layers


def bulb(level, lit):
    # 44 x 56; the glass fills from the bottom with light as level rises.
    glass = union(ellipse(22, 20, 17, 18), polygon([(11, 30), (33, 30), (28, 40), (16, 40)]))
    dark = rgba(120, 128, 132, 230)
    light_top = 40 - 38 * level
    layers = []
    if lit:
        layers.append((ellipse(22, 22, 22, 22), radial(rgba(255, 236, 140, 150), rgba(255, 220, 90, 0),
                                                        22, 22, 22)))
    layers += [
        (glass, dark),
        (lambda x, y: glass(x, y) and y >= light_top, radial(rgba(255, 252, 210), rgba(250, 200, 60), 22, 24, 22)),
        (ring(22, 20, 17.5, 16.2), rgba(90, 90, 96)),
        (rounded(15, 40, 29, 52, 2), rgba(150, 150, 156)),
        (rect(15, 43, 29, 44), rgba(90, 90, 96)),
        (rect(15, 47, 29, 48), rgba(90, 90, 96)),
        (rounded(19, 51, 25, 56, 2), rgba(70, 70, 76)),
    ]
    return layers


def cell(shape, height, level):
    """A reserve cell that fills from the bottom."""
    fill_top = height - height * level
    return [
        (shape, rgba(60, 44, 30, 220)),
        (lambda x, y: shape(x, y) and y >= fill_top, vertical(rgba(255, 240, 150), rgba(240, 160, 40), 0, height)),
    ]


def bell(colour, shade):
    body = union(polygon([(8, 26), (11, 12), (17, 6), (23, 12), (26, 26)]), ellipse(17, 11, 7, 7))
    return [
        (ellipse(17, 28, 12, 3), shade),
        (body, colour),
        (rect(5, 25, 29, 28), colour),
        (ellipse(17, 30, 3, 3), shade),
        (ellipse(14, 12, 2, 4), rgba(255, 250, 210, 170)),
    ]


def main():
    picture('ui/hiddenobject/background', 800, 156, bottom_bar())
    picture('ui/hiddenobject/char_tav', 68, 120, portrait())
    blink = ('function DoAnim() while true do delay(random(1800, 4200)); frames{1}; '
             'delay(50); frames{2, 3, 2, 1}; end end')
    sheet('ui/hiddenobject/taveyesanim/taveyes', 28, 10, [eyes(1.0), eyes(0.45), eyes(0.0)], blink)

    # The timer's plate, drawn at 0.7 around (492, 514): 104 wide, so that it
    # ends clear of the Items tab (x 450).
    picture('ui/hiddenobject/bellbar/barempty', 104, 36,
            [(rounded(0, 0, 104, 36, 10), BRASS_DARK), (rounded(3, 3, 101, 33, 8),
                                                       vertical(rgba(40, 30, 24), rgba(14, 10, 8), 3, 33))])
    # The bell counter's panel, centred on the bar: slid out to x 734 the
    # picture spans 599 to 869, and the panel drawn in it ends at x 797, on
    # the screen; retracted (x 869) its rounded end and the bell peek out.
    picture('ui/hiddenobject/bellbar/bellcounter', 270, 40,
            [(rounded(24, 0, 198, 40, 14), BRASS), (rounded(27, 3, 195, 37, 12),
                                                   vertical(rgba(70, 44, 28), rgba(36, 22, 14), 3, 37))])
    # The bell stands in the left 34 pixels of a wider picture: centred on
    # the bar's (-82, -1), retracted at x 869 its right flare ends at x 793,
    # whole on the screen, and slid out it stays clear of the panel's rim.
    picture('ui/hiddenobject/bellbar/goldbell', 46, 34, bell(rgba(232, 188, 60), rgba(140, 100, 30)))
    picture('ui/hiddenobject/scorebar/scorebar', 120, 28,
            [(rounded(0, 0, 120, 28, 8), BRASS), (rounded(2, 2, 118, 26, 7),
                                                 vertical(rgba(60, 40, 26), rgba(30, 18, 10), 2, 26))])
    picture('ui/common/bg/topbar', 800, 42,
            [(rect(0, 0, 800, 42), vertical(rgba(244, 234, 208), PAPER, 0, 42)),
             (rect(0, 38, 800, 42), BRASS), (rect(0, 36, 800, 38), BRASS_DARK)])

    picture('ui/common/buttons/button_menu_idle', 78, 26,
            menu_button(rgba(218, 186, 118), rgba(160, 120, 60), BRASS_DARK))
    picture('ui/common/buttons/button_menu_pressed', 78, 26,
            menu_button(rgba(140, 104, 52), rgba(186, 150, 90), BRASS_DARK))
    glow = [menu_button(rgba(236 - 6 * i, 206 - 6 * i, 140 - 8 * i), rgba(186, 146, 80), rgba(255, 236, 170))
            for i in range(4)]
    sheet('ui/common/buttons/button_menu_hl', 78, 26, glow,
          'function DoAnim() delay(90); while true do frames{1, 2, 3, 4, 3, 2}; end end')

    picture('ui/common/buttons/tabup', 106, 30, tab(rgba(236, 222, 188), rgba(206, 186, 140), PAPER_EDGE))
    picture('ui/common/buttons/tabdown', 106, 30, tab(rgba(250, 244, 226), rgba(244, 234, 208), BRASS_DARK))
    picture('ui/common/buttons/tabrollover', 106, 30, tab(rgba(255, 240, 196), rgba(226, 202, 150), BRASS))
    picture('ui/common/buttons/tabdisabled', 106, 30, tab(rgba(170, 164, 150), rgba(140, 134, 122), rgba(110, 104, 94)))

    picture('ui/common/buttons/battery_up', 36, 34, battery(rgba(90, 120, 160), rgba(40, 60, 96), 0.8))
    picture('ui/common/buttons/battery_down', 36, 34, battery(rgba(50, 66, 90), rgba(30, 40, 60), 0.4))
    picture('ui/common/buttons/battery_over', 36, 34,
            battery(rgba(120, 156, 200), rgba(56, 80, 120), 0.8, rgba(255, 240, 150, 110)))

    flicker = 'function DoAnim() while true do delay(random(90, 160)); frames{1, 2, 1, 3, 1}; delay(random(900, 2400)); frames{1}; end end'
    sheet('minigames/hidden/anim/lightbulbflick', 44, 56, [bulb(1.0, True), bulb(0.92, True), bulb(1.0, False)],
          flicker)
    sheet('minigames/hidden/anim/lightbulbanim', 44, 56, [bulb(i / 11.0, i == 11) for i in range(12)])

    levels = [i / 5.0 for i in range(6)]
    outer = polygon([(2, 2), (8, 8), (8, 46), (2, 52)])
    inner = polygon([(2, 4), (8, 8), (8, 32), (2, 36)])
    sheet('minigames/hidden/anim/powerreserve_00', 10, 54, [cell(outer, 54, v) for v in levels])
    sheet('minigames/hidden/anim/powerreserve_01', 10, 40, [cell(inner, 40, v) for v in levels])
    halo = ring(28, 28, 28, 24)
    sheet('minigames/hidden/anim/powerreserve_center', 56, 56, [cell(halo, 56, v) for v in levels])


if __name__ == '__main__':
    main()
