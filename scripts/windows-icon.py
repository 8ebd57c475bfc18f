#!/usr/bin/env python3
"""Writes zurora.exe's icon: the menu's frame, drawn in the PC's palette.

    scripts/windows-icon.py OUTPUT.ico

The frame is the menu's rows 4 to 22, columns 17 to 64: the yellow line on
red, the grey box of commands with its black lines and shadow, the title and
the ten commands in their key colours. On the PC's 4:3 screen those 48 by 19
cells are nearly square, so the frame fills the square icon. The 48 and 256
pixel images are drawn from the cells' geometry; at 16 and 32 pixels, where a
cell is less than a pixel, the frame is drawn pixel by pixel from the map
below. Standard library only: the build runs it.
"""

import struct
import sys
import zlib

# The PC's palette, as the menu uses it.
PALETTE = {
    "black": (0x00, 0x00, 0x00),
    "blue": (0x00, 0x00, 0xAA),
    "green": (0x00, 0xAA, 0x00),
    "red": (0xAA, 0x00, 0x00),
    "magenta": (0xAA, 0x00, 0xAA),
    "brown": (0xAA, 0x55, 0x00),
    "grey": (0xAA, 0xAA, 0xAA),
    "light blue": (0x55, 0x55, 0xFF),
    "light red": (0xFF, 0x55, 0x55),
    "light cyan": (0x55, 0xFF, 0xFF),
    "yellow": (0xFF, 0xFF, 0x55),
}

# The key colours of the menu's ten rows, A to I and X.
KEYS = ["blue", "brown", "light red", "red", "light blue", "yellow", "green", "magenta", "light cyan", "red"]

# The frame at 16 pixels, a pixel for each letter ("." transparent): the
# line and the red around the grey box, lifted on its shadow, with the
# title's letters and the first commands in their key colours.
SMALL = [
    "................",
    "YYYYYYYYYYYYYYYY",
    "YRRRRRRRRRRRRRRY",
    "YRGGGGGGGGGGGRRY",
    "YRGKGKGKGKGKGKRY",
    "YRGGGGGGGGGGGKRY",
    "YRGbGGbbbbbbGKRY",
    "YRGnGGnnnnnnGKRY",
    "YRGlGGllllllGKRY",
    "YRGsGGssssssGKRY",
    "YRGgGGggggggGKRY",
    "YRGxGxxGGGGGGKRY",
    "YRGGGGGGGGGGGKRY",
    "YRRKKKKKKKKKKKRY",
    "YYYYYYYYYYYYYYYY",
    "................",
]
SMALL_COLOURS = {
    "Y": "yellow", "R": "red", "K": "black", "G": "grey", "b": "blue", "n": "brown",
    "l": "light red", "s": "light blue", "g": "green", "x": "red",
}


def from_map(scale):
    """The 16-pixel map, each pixel `scale` pixels square."""
    rows = []
    for line in SMALL:
        row = []
        for letter in line:
            pixel = (0, 0, 0, 0) if letter == "." else PALETTE[SMALL_COLOURS[letter]] + (255,)
            row.extend([pixel] * scale)
        rows.extend([list(row) for _ in range(scale)])
    return rows


def frame_shapes():
    """The frame as rectangles in its own pixels, 8 by 16 to a cell, each
    (x0, y0, x1, y1, colour, thin): thin ones keep at least one pixel."""
    cell_w, cell_h = 8, 16
    shapes = []

    def cells(c0, r0, c1, r1, colour):  # whole cells, c1 and r1 included
        shapes.append((c0 * cell_w, r0 * cell_h, (c1 + 1) * cell_w, (r1 + 1) * cell_h, colour, False))

    def box(c0, r0, c1, r1, colour):  # a single-line box through the cells' middles
        x0, x1 = c0 * cell_w + 3, c1 * cell_w + 3
        y0, y1 = r0 * cell_h + 7, r1 * cell_h + 7
        shapes.append((x0, y0, x1 + 3, y0 + 3, colour, True))
        shapes.append((x0, y1, x1 + 3, y1 + 3, colour, True))
        shapes.append((x0, y0, x0 + 3, y1 + 3, colour, True))
        shapes.append((x1, y0, x1 + 3, y1 + 3, colour, True))

    def text(c0, c1, row, colour):  # letters: the middle of each cell
        shapes.append((c0 * cell_w + 1, row * cell_h + 4, (c1 + 1) * cell_w - 1, row * cell_h + 13, colour, True))

    # Menu column 17 is the frame's column 0, menu row 4 its row 0.
    cells(0, 0, 47, 18, "red")
    box(0, 0, 47, 18, "yellow")
    cells(44, 3, 44, 17, "black")  # the shadow
    cells(4, 17, 44, 17, "black")
    cells(3, 2, 43, 16, "grey")
    box(3, 2, 43, 16, "black")
    shapes.append((3 * cell_w + 3, 4 * cell_h + 7, 43 * cell_w + 6, 4 * cell_h + 10, "black", True))
    # "R U R A Z A D I  L O G S  M E N U": one letter every other cell.
    for column in list(range(7, 22, 2)) + list(range(24, 31, 2)) + list(range(33, 40, 2)):
        text(column, column, 3, "black")
    for n, colour in enumerate(KEYS):
        row = 6 + n
        text(5, 5, row, "black")  # [
        text(6, 6, row, colour)  # the key
        text(7, 7, row, "black")  # ]
        if n < 9:
            text(10, 13, row, "black")  # View, Print
            text(26, 37, row, colour)  # the log's name
        else:
            text(10, 13, row, "red")  # Exit
            text(15, 18, row, "black")  # Logs Menu
            text(20, 23, row, "black")
    return shapes, 48 * cell_w, 19 * cell_h


def drawn(size):
    """The frame drawn at `size` pixels from its cells' geometry."""
    shapes, width, height = frame_shapes()
    rows = [[(0, 0, 0, 0)] * size for _ in range(size)]
    sx, sy = size / width, size / height
    for x0, y0, x1, y1, colour, thin in shapes:
        left, top = round(x0 * sx), round(y0 * sy)
        right, bottom = round(x1 * sx), round(y1 * sy)
        if thin:
            right, bottom = max(right, left + 1), max(bottom, top + 1)
        for y in range(top, min(bottom, size)):
            for x in range(left, min(right, size)):
                rows[y][x] = PALETTE[colour] + (255,)
    return rows


def as_bitmap(rows):
    """An icon image as a device-independent bitmap: the header, the
    colour pixels (BGRA, bottom row first) and the transparency mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def as_png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(images):
    """The .ico file: its directory, then each image (the 256 pixel one as
    PNG, which every system since Vista reads, the others as bitmaps)."""
    data = [as_png(rows) if len(rows) == 256 else as_bitmap(rows) for rows in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for rows, blob in zip(images, data):
        side = len(rows) % 256  # 256 is written as 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: windows-icon.py OUTPUT.ico")
    images = [from_map(1), from_map(2), drawn(48), drawn(256)]
    with open(sys.argv[1], "wb") as out:
        out.write(icon(images))


if __name__ == "__main__":
    main()
