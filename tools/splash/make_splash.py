#!/usr/bin/env python3
"""Draws korvane's splash picture and writes it as a PCX file.

The picture is 640 x 480 in 16 colours: a night-blue backdrop that brightens
towards the bottom (ordered dithering between neighbouring shades), a flash
memory chip with its pins and traces, and the program's name and release in
a blocky 5 x 7 font. Everything is computed here; the file is PCX version 5,
four planes of one bit, run-length encoded, with the 16 colours in the
header.

Usage: make_splash.py OUT.pcx
"""
import struct
import sys

W, H = 640, 480

PALETTE = [
    (0, 0, 0),        # 0 black
    (8, 12, 40),      # 1 night blue (backdrop, top)
    (12, 24, 64),     # 2
    (16, 40, 92),     # 3
    (24, 60, 124),    # 4
    (36, 84, 156),    # 5 backdrop, bottom
    (40, 44, 52),     # 6 chip body
    (72, 78, 90),     # 7 chip edge
    (200, 160, 60),   # 8 pins, gold
    (250, 210, 110),  # 9 pin highlight
    (60, 200, 220),   # 10 cyan traces
    (150, 240, 250),  # 11 bright cyan
    (255, 255, 255),  # 12 white text
    (240, 120, 40),   # 13 orange accent
    (170, 180, 200),  # 14 grey text
    (20, 110, 60),    # 15 green dot
]

FONT = {  # 5 x 7, rows top to bottom, bit 4 = leftmost column
    'K': [0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11],
    'O': [0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    'R': [0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11],
    'V': [0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04],
    'A': [0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11],
    'N': [0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11],
    'E': [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F],
    'L': [0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F],
    'S': [0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E],
    'F': [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10],
    'H': [0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11],
    'U': [0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    'P': [0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10],
    'D': [0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E],
    'T': [0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04],
    'B': [0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E],
    'I': [0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E],
    '3': [0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E],
    '0': [0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E],
    '.': [0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C],
    ' ': [0, 0, 0, 0, 0, 0, 0],
}

BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def draw():
    px = [[0] * W for _ in range(H)]

    # Backdrop: shades 1..5 from top to bottom, dithered in between.
    for y in range(H):
        pos = y * 4.0 / (H - 1)
        base = int(pos)
        frac = pos - base
        for x in range(W):
            up = frac * 16 > BAYER[y & 3][x & 3]
            px[y][x] = 1 + min(4, base + (1 if up else 0))

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1)):
            row = px[y]
            for x in range(max(0, x0), min(W, x1)):
                row[x] = c

    # Traces leaving the chip to both sides, with a dot at their ends.
    cx0, cy0, cx1, cy1 = 220, 200, 420, 330
    for i in range(8):
        y = cy0 + 14 + i * 15
        rect(40 + (i % 3) * 24, y, cx0 - 20, y + 2, 10)
        rect(cx1 + 20, y, W - 40 - (i % 3) * 24, y + 2, 10)
        for (dx, c) in ((40 + (i % 3) * 24, 11), (W - 40 - (i % 3) * 24 - 6, 11)):
            rect(dx, y - 2, dx + 6, y + 4, c)
    # Pins, then the chip's body with its edge and orientation notch.
    for i in range(8):
        y = cy0 + 12 + i * 15
        rect(cx0 - 20, y, cx0, y + 6, 8)
        rect(cx0 - 20, y, cx0, y + 2, 9)
        rect(cx1, y, cx1 + 20, y + 6, 8)
        rect(cx1, y, cx1 + 20, y + 2, 9)
    rect(cx0, cy0, cx1, cy1, 7)
    rect(cx0 + 3, cy0 + 3, cx1 - 3, cy1 - 3, 6)
    for y in range(cy0 + 3, cy0 + 19):
        for x in range(300, 340):
            if (x - 320) ** 2 + (y - cy0 - 3) ** 2 < 16 ** 2:
                px[y][x] = 7
    rect(cx0 + 14, cy1 - 22, cx0 + 24, cy1 - 12, 15)

    def text(s, x, y, scale, c, shadow=None):
        for i, ch in enumerate(s):
            glyph = FONT[ch]
            for gy, bits in enumerate(glyph):
                for gx in range(5):
                    if bits & (0x10 >> gx):
                        ox = x + (i * 6 + gx) * scale
                        oy = y + gy * scale
                        if shadow is not None:
                            rect(ox + scale // 3, oy + scale // 3, ox + scale + scale // 3,
                                 oy + scale + scale // 3, shadow)
                        rect(ox, oy, ox + scale, oy + scale, c)

    def centred(s, y, scale, c, shadow=None):
        width = (len(s) * 6 - 1) * scale
        text(s, (W - width) // 2, y, scale, c, shadow)

    centred("KORVANE", 60, 12, 12, 0)
    rect(120, 160, 520, 164, 13)
    centred("FLASH", cy0 + 40, 5, 11)
    centred("BIOS", cy0 + 80, 4, 14)
    centred("RELEASE 3.0", 380, 4, 14, 0)
    return px


def pcx(px):
    colours = b"".join(bytes(c) for c in PALETTE)
    header = struct.pack("<BBBBHHHHHH48sBBHH58s", 0x0A, 5, 1, 1, 0, 0, W - 1, H - 1, 72, 72,
                         colours, 0, 4, W // 8, 1, b"\0" * 58)
    assert len(header) == 128
    out = bytearray(header)
    for row in px:
        line = bytearray()
        for plane in range(4):
            for b in range(W // 8):
                v = 0
                for bit in range(8):
                    v = (v << 1) | ((row[b * 8 + bit] >> plane) & 1)
                line.append(v)
        i = 0
        while i < len(line):
            run = 1
            while i + run < len(line) and run < 63 and line[i + run] == line[i]:
                run += 1
            if run > 1 or line[i] >= 0xC0:
                out += bytes((0xC0 | run, line[i]))
            else:
                out.append(line[i])
            i += run
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = pcx(draw())
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
