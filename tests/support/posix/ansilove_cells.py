#!/usr/bin/env python3
"""Where ansilove's picture of a stream of ANSI-BBS bytes differs from its
picture of the screen it should show, cell by cell.

    ansilove_cells.py WIRE.ans SCREEN.bin

WIRE.ans holds the bytes a program sent; SCREEN.bin the 80x25 screen they
should leave, as the PC's text memory (a character byte and an attribute
byte per cell, row by row). ansilove draws both in its 8x16 font, the
first as an ANSI file on its growing canvas, the second as a binary text
screen; a cell is off when its pixels differ (a row the canvas lacks is
blank black). The first line of the output is the number of cells off,
then one line for each of the first of them."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 8, 16


def decode(path):
    """The PNG's rows of pixels, each pixel an RGB triple of bytes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, length, 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if colour != 3 or interlace != 0 or depth not in (1, 2, 4, 8):
        sys.exit(f"{path}: not the paletted PNG ansilove writes")
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    # Each byte's pixels, as the RGB bytes of each.
    unpacked = [b"".join(palette[(b >> (8 - depth * (k + 1))) & mask] for k in range(per_byte))
                for b in range(256)]
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for x in range(1, stride):
                line[x] = (line[x] + line[x - 1]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for x in range(stride):
                left = line[x - 1] if x else 0
                line[x] = (line[x] + (left + previous[x]) // 2) & 255
        elif kind == 4:
            for x in range(stride):
                a = line[x - 1] if x else 0
                b = previous[x]
                c = previous[x - 1] if x else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        rows.append(b"".join(unpacked[b] for b in line)[:width * 3])
    return width, height, rows


def cells(path):
    """The picture's 80x25 cells, each the bytes of its pixels."""
    width, height, rows = decode(path)
    black = bytes(CELL_WIDTH * 3)
    out = []
    for r in range(ROWS):
        row = []
        for c in range(COLUMNS):
            left, right = c * CELL_WIDTH * 3, (c + 1) * CELL_WIDTH * 3
            lines = [rows[y][left:right] if y < height and right <= width * 3 else black
                     for y in range(r * CELL_HEIGHT, (r + 1) * CELL_HEIGHT)]
            row.append(b"".join(lines))
        out.append(row)
    return out


def main():
    wire, screen = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        pictures = []
        for source, kind in ((wire, "ans"), (screen, "bin")):
            picture = os.path.join(work, kind + ".png")
            subprocess.run(["ansilove", "-q", "-t", kind, "-c", str(COLUMNS), "-o", picture, source],
                           check=True)
            pictures.append(cells(picture))
    got, want = pictures
    off = [(r, c) for r in range(ROWS) for c in range(COLUMNS) if got[r][c] != want[r][c]]
    print(len(off))
    for r, c in off[:8]:
        print(f"row {r + 1} column {c + 1}")


if __name__ == "__main__":
    main()
