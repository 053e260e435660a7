#!/usr/bin/env python3
"""Makes the pictures of the sample chapter's assembly, persuasion and
torn-picture puzzles with ImageMagick (installed by tools/install-deps.sh),
and the hand cursor the assembly puzzle shows while a part is carried:

- assets/minigames/tornpicture/: the table the torn pieces lie on, and in
  letter01/ the professor's letter torn into six pieces, the faint place it
  is put together on and the whole letter for the closing popup;
- assets/minigames/equipment/camera01/: the workbench with the chalk outline
  of a folding press camera, and its five parts (as they lie, and lifted);
- assets/minigames/line/porter01/: the hall of the professor's building, the
  night porter, the board the lines run across and one line per argument;
- assets/ui/common/cursors/handcursor{software,hardware}.png.

The handwriting is scribble, not words: every text the player reads comes
from the string table. The tears are random but seeded, so a run makes the
same pictures. It prints the torn pieces' places, which the level's table in
assets/scripts/flow01.lua repeats. The pictures are committed; run this again
only to change them.
"""
import os
import random
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, 'assets')


def convert(*args):
    subprocess.run(['convert'] + [str(a) for a in args], check=True)


def png(path, *args):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    convert(*args, '-strip', '-depth', '8', 'PNG32:' + path)


def jpg(path, *args):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    convert(*args, '-strip', '-quality', '84', '-sampling-factor', '2x2', path)


# ---------------------------------------------------------------------------
# Cursors: a pointing hand, 32 x 32, its finger tip at the hot spot (0, 0).

def cursors():
    out = os.path.join(ASSETS, 'ui/common/cursors')
    hand = ['-size', '32x32', 'xc:none', '-fill', '#f4e2c8', '-stroke', '#2a1e14', '-strokewidth', '1.5',
            '-draw', 'polygon 2,2 7,2 9,12 12,11 15,12 18,13 21,14 24,16 24,25 20,30 9,30 5,24 2,16',
            '-stroke', '#8a6d52', '-strokewidth', '1',
            '-draw', 'line 12,12 12,19', '-draw', 'line 16,13 16,20', '-draw', 'line 20,14 20,21']
    png(os.path.join(out, 'handcursorsoftware.png'), *hand)
    png(os.path.join(out, 'handcursorhardware.png'), *hand)


# ---------------------------------------------------------------------------
# The torn letter.

LETTER_W, LETTER_H = 480, 360
# The letter's top left corner on the screen once it is put together.
LETTER_X, LETTER_Y = 160, 80


def scribble_lines(rng):
    """Draw commands for lines of handwriting: wavy strokes in ink."""
    cmds = []
    y = 70
    while y < 300:
        x = 36 if y > 70 else 60
        end = 440 - rng.randint(0, 120) if y > 250 else 444
        while x < end:
            word = rng.randint(18, 56)
            pts = []
            for i in range(0, word, 3):
                pts.append('%d,%d' % (x + i, y + rng.randint(-4, 3) - (6 if rng.random() < 0.12 else 0)))
            cmds += ['-draw', 'polyline ' + ' '.join(pts)]
            x += word + rng.randint(8, 14)
        y += 26
    return cmds


def letter_picture(path, rng):
    png(path, '-size', '%dx%d' % (LETTER_W, LETTER_H), 'xc:#efe3c6',
        '-fill', 'none', '-stroke', 'rgba(120,150,190,0.35)', '-strokewidth', '1',
        *sum([['-draw', 'line 24,%d 456,%d' % (y, y)] for y in range(78, 330, 26)], []),
        '-stroke', 'rgba(180,60,60,0.35)', '-draw', 'line 28,20 28,340',
        '-stroke', '#23305a', '-strokewidth', '1.6', *scribble_lines(rng),
        # The date in the corner and the signature's flourish.
        '-draw', 'polyline 340,36 352,30 366,40 380,32 394,38 410,31 428,37',
        '-strokewidth', '2.2',
        '-draw', 'bezier 300,320 320,296 340,336 360,310 380,290 400,330 440,306',
        # A thumbprint of ink and a coffee ring, for a used letter.
        '-stroke', 'rgba(120,80,40,0.35)', '-strokewidth', '5', '-fill', 'none',
        '-draw', 'circle 96,300 96,334',
        '-stroke', 'none', '-fill', 'rgba(35,48,90,0.25)', '-draw', 'ellipse 440,80 10,13 0,360')


def tear(rng, length, step=12, swing=7):
    """Offsets of a torn edge at every `step` px along its length."""
    return [rng.randint(-swing, swing) for _ in range(length // step + 2)]


def along(offsets, at, step=12):
    i = int(at // step)
    f = (at - i * step) / step
    return offsets[i] * (1 - f) + offsets[i + 1] * f


def torn_letter():
    rng = random.Random(1926)
    folder = os.path.join(ASSETS, 'minigames/tornpicture')
    jpg(os.path.join(folder, 'tpg_bg.jpg'), '-size', '800x600', 'xc:#3a2a1e', '-attenuate', '0.5',
        '+noise', 'Gaussian', '-motion-blur', '0x40+0', '-fill', 'rgba(0,0,0,0.35)',
        '-draw', 'rectangle 0,0 800,600', '-fill', 'rgba(255,220,160,0.08)', '-draw', 'circle 400,260 400,560')
    out = os.path.join(folder, 'letter01')
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        whole = os.path.join(tmp, 'whole.png')
        letter_picture(whole, rng)
        # Where the letter goes: a dark sheet with a dashed rim.
        png(os.path.join(out, 'frame.png'), '-size', '%dx%d' % (LETTER_W + 8, LETTER_H + 8), 'xc:none',
            '-fill', 'rgba(0,0,0,0.35)', '-stroke', 'rgba(239,227,198,0.45)', '-strokewidth', '2',
            '-draw', "stroke-dasharray 10 6 rectangle 2,2 %d,%d" % (LETTER_W + 5, LETTER_H + 5))
        # The closing popup, the size of the popup's border: the whole letter
        # on a dark mount.
        png(os.path.join(out, 'popup.png'), '-size', '396x276', 'xc:#1c140e',
            '(', whole, '-resize', '360x270', ')', '-gravity', 'center', '-composite')
        # Two tears down and one across make six pieces.
        cols = [160 + rng.randint(-14, 14), 320 + rng.randint(-14, 14)]
        rows = [180 + rng.randint(-14, 14)]
        down = [tear(rng, LETTER_H) for _ in cols]
        across = [tear(rng, LETTER_W) for _ in rows]

        def column(x, y):
            c = 0
            while c < len(cols) and x >= cols[c] + along(down[c], y):
                c += 1
            return c

        def row(x, y):
            r = 0
            while r < len(rows) and y >= rows[r] + along(across[r], x):
                r += 1
            return r

        places = []
        for r in range(len(rows) + 1):
            for c in range(len(cols) + 1):
                mask = bytearray(LETTER_W * LETTER_H)
                x0, y0, x1, y1 = LETTER_W, LETTER_H, 0, 0
                for y in range(LETTER_H):
                    for x in range(LETTER_W):
                        if column(x, y) == c and row(x, y) == r:
                            mask[y * LETTER_W + x] = 255
                            x0, y0 = min(x0, x), min(y0, y)
                            x1, y1 = max(x1, x), max(y1, y)
                mask_path = os.path.join(tmp, 'mask.pgm')
                with open(mask_path, 'wb') as f:
                    f.write(b'P5 %d %d 255\n' % (LETTER_W, LETTER_H) + bytes(mask))
                w, h = x1 - x0 + 1, y1 - y0 + 1
                name = 'piece%d' % (len(places) + 1)
                png(os.path.join(out, name + '.png'), whole, mask_path, '-alpha', 'off', '-compose',
                    'CopyOpacity', '-composite', '-crop', '%dx%d+%d+%d' % (w, h, x0, y0), '+repage')
                places.append((name, LETTER_X + x0 + w / 2.0, LETTER_Y + y0 + h / 2.0))
    for name, x, y in places:
        print('%s: wholeX = %g, wholeY = %g' % (name, x, y))


# ---------------------------------------------------------------------------
# The folding press camera.

CAMERA_PARTS = {
    # name: (width, height, drawing)
    'body': (170, 130, ['-fill', '#2b2622', '-stroke', '#111', '-strokewidth', '2',
                        '-draw', 'roundrectangle 2,14 167,127 8,8',
                        '-fill', '#4a4038', '-draw', 'rectangle 20,2 150,16',
                        '-fill', '#8f8a80', '-stroke', '#333', '-draw', 'circle 40,60 40,74',
                        '-fill', 'none', '-stroke', 'rgba(255,255,255,0.15)', '-strokewidth', '1',
                        '-draw', 'line 10,40 160,40', '-draw', 'line 10,100 160,100']),
    'filmback': (36, 140, ['-fill', '#5b4a3a', '-stroke', '#1a120c', '-strokewidth', '2',
                           '-draw', 'rectangle 2,2 33,137', '-fill', '#c9b27a',
                           '-draw', 'rectangle 10,20 26,34', '-fill', '#3b2f25',
                           '-draw', 'rectangle 8,50 28,120']),
    'flash': (90, 110, ['-fill', '#d9dde2', '-stroke', '#5a6068', '-strokewidth', '2',
                        '-draw', 'ellipse 45,34 42,30 0,360',
                        '-fill', '#fffbe8', '-draw', 'circle 45,34 45,46',
                        '-fill', '#6a6e74', '-draw', 'rectangle 40,62 50,106']),
    'bellows': (90, 100, ['-fill', '#1d1b1a', '-stroke', '#000', '-strokewidth', '1',
                          '-draw', 'polygon 2,2 88,18 88,82 2,98'] +
                sum([['-stroke', '#444', '-draw', 'line %d,%d %d,%d' % (x, 2 + x * 16 // 86, x, 98 - x * 16 // 86)]
                     for x in range(10, 88, 12)], [])),
    'lens': (50, 100, ['-fill', '#b8913e', '-stroke', '#5e4718', '-strokewidth', '2',
                       '-draw', 'roundrectangle 2,6 47,93 6,6',
                       '-fill', '#1c2a3a', '-draw', 'ellipse 30,50 14,34 0,360',
                       '-fill', 'rgba(200,230,255,0.6)', '-stroke', 'none', '-draw', 'ellipse 26,38 4,9 0,360']),
}
# Where each part goes in the machine (its centre on the screen).
CAMERA_READY = {'body': (430, 260), 'filmback': (327, 260), 'flash': (430, 140),
                'bellows': (560, 260), 'lens': (630, 260)}


def camera():
    out = os.path.join(ASSETS, 'minigames/equipment/camera01')
    outline = []
    for name, (w, h, _) in CAMERA_PARTS.items():
        cx, cy = CAMERA_READY[name]
        outline += ['-draw', 'rectangle %d,%d %d,%d' % (cx - w // 2, cy - h // 2, cx + w // 2, cy + h // 2)]
    jpg(os.path.join(out, 'bg.jpg'), '-size', '800x600', 'xc:#6b4a2e', '-attenuate', '0.35',
        '+noise', 'Gaussian', '-motion-blur', '0x50+0',
        '-fill', 'rgba(0,0,0,0.25)', '-draw', 'rectangle 0,0 800,40',
        '-fill', 'rgba(20,30,24,0.55)', '-draw', 'roundrectangle 290,70 680,350 18,18',
        '-fill', 'none', '-stroke', 'rgba(240,240,230,0.45)', '-strokewidth', '2', *outline)
    for name, (w, h, drawing) in CAMERA_PARTS.items():
        png(os.path.join(out, name + '.png'), '-size', '%dx%d' % (w, h), 'xc:none', *drawing)
        # Lifted: the same part over a soft shadow.
        png(os.path.join(out, name + '_drag.png'), os.path.join(out, name + '.png'),
            '(', '+clone', '-background', 'black', '-shadow', '55x5+8+10', ')', '+swap',
            '-background', 'none', '-layers', 'merge', '+repage')


# ---------------------------------------------------------------------------
# The porter's hall.

LINE_STARTS = [(320, 120), (320, 205), (320, 290), (320, 375)]
LINE_ENDS = [(540, 200), (540, 240), (540, 280), (540, 320)]
# The board's top left corner on the screen; the lines are drawn on copies
# of its size.
BOARD_X, BOARD_Y, BOARD_W, BOARD_H = 40, 70, 560, 380


def porter():
    out = os.path.join(ASSETS, 'minigames/line/porter01')
    jpg(os.path.join(out, 'bg.jpg'), '-size', '800x600', 'gradient:#3a3226-#15120e',
        '-fill', '#241d15', '-draw', 'rectangle 0,430 800,600',
        '-fill', 'rgba(255,214,140,0.18)', '-draw', 'circle 690,120 690,260',
        '-fill', '#4b3b28', '-draw', 'rectangle 600,300 800,440',
        '-fill', '#2a2118', '-draw', 'rectangle 600,290 800,304')
    png(os.path.join(out, 'porter.png'), '-size', '200x360', 'xc:none',
        '-fill', '#1f2a3d', '-draw', 'roundrectangle 30,120 170,360 30,30',
        '-fill', '#e0b894', '-draw', 'circle 100,70 100,118',
        '-fill', '#1f2a3d', '-draw', 'rectangle 52,18 148,40', '-draw', 'rectangle 40,38 160,46',
        '-fill', '#c9a554', '-draw', 'rectangle 52,30 148,36',
        '-fill', '#3a2a20', '-draw', 'ellipse 100,96 22,6 0,360',
        '-fill', '#c9a554', '-draw', 'circle 100,170 100,175', '-draw', 'circle 100,210 100,215',
        '-draw', 'circle 100,250 100,255')
    png(os.path.join(out, 'board.png'), '-size', '%dx%d' % (BOARD_W, BOARD_H), 'xc:none',
        '-fill', 'rgba(10,10,14,0.55)', '-stroke', 'rgba(201,165,84,0.5)', '-strokewidth', '2',
        '-draw', 'roundrectangle 1,1 %d,%d 16,16' % (BOARD_W - 2, BOARD_H - 2))
    for k, ((sx, sy), (ex, ey)) in enumerate(zip(LINE_STARTS, LINE_ENDS)):
        sx, sy, ex, ey = sx - BOARD_X, sy - BOARD_Y, ex - BOARD_X, ey - BOARD_Y
        png(os.path.join(out, 'path%d.png' % (k + 1)), '-size', '%dx%d' % (BOARD_W, BOARD_H), 'xc:none',
            '-fill', 'none', '-stroke', 'rgba(240,225,190,0.85)', '-strokewidth', '3',
            '-draw', "stroke-dasharray 8 6 bezier %d,%d %d,%d %d,%d %d,%d" %
            (sx, sy, sx + 90, sy, ex - 90, ey, ex, ey),
            '-stroke', 'none', '-fill', 'rgba(240,225,190,0.9)', '-draw', 'circle %d,%d %d,%d' % (ex, ey, ex + 5, ey))


if __name__ == '__main__':
    cursors()
    torn_letter()
    camera()
    porter()
