#!/usr/bin/env python3
"""Takes a picture of the program's screen as a PC shows it.

    screenshot.py PROGRAM OUT.bin [KEYS]

Starts PROGRAM in the current directory on an 80x25 pseudo-terminal in
ANSI-BBS mode with CP437 glyphs, types KEYS (one key a second, after the
first screen), and records every byte it sends until it has been quiet for
a moment. The bytes are then played as ANSI.SYS plays them, and the last
screen is written as the PC's text memory: a character byte and an
attribute byte per cell, row by row, which ansilove draws (-t bin -c 80).
A byte or a sequence outside what ANSI.SYS knows stops the script, so the
picture never shows a guess."""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

ROWS, COLUMNS = 25, 80
# SGR colour numbers in ANSI order, as the PC's colour numbers.
PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]


def record(program, keys):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "ansi"
        os.environ["ZURORA_CHARSET"] = "cp437"
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    out = bytearray()

    def read_until_quiet(least):
        # The clock writes once a second: stop in a gap between two ticks.
        start = last = time.monotonic()
        while True:
            now = time.monotonic()
            if now - start >= least and now - last >= 0.3:
                return
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    out.extend(os.read(fd, 65536))
                except OSError:
                    sys.exit("screenshot: the program ended before the picture:\n" +
                             out.decode("cp437")[-400:])
                last = time.monotonic()

    read_until_quiet(1.5)
    for key in keys:
        os.write(fd, key.encode())
        read_until_quiet(1.0)
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    return bytes(out)


class Screen:
    def __init__(self):
        self.attribute = 0x07
        self.bold = self.blink = False
        self.foreground, self.background = 7, 0
        self.cells = [[(0x20, 0x07)] * COLUMNS for _ in range(ROWS)]
        self.row = self.column = 0
        self.saved = (0, 0)

    def fail(self, what):
        sys.exit(f"screenshot: {what} at row {self.row + 1}, column {self.column + 1}")

    def settled(self, what):
        # After column 80 a terminal may have wrapped or may wait: only
        # placing the cursor outright says where it is.
        if self.column >= COLUMNS:
            self.fail(f"{what} after column {COLUMNS}")

    def put(self, byte):
        self.settled("text")
        self.cells[self.row][self.column] = (byte, self.attribute)
        self.column += 1

    def line_feed(self):
        self.settled("a line feed")
        if self.row == ROWS - 1:
            self.cells = self.cells[1:] + [[(0x20, self.attribute)] * COLUMNS]
        else:
            self.row += 1

    def sgr(self, parameters):
        for p in parameters or [0]:
            if p == 0:
                self.bold = self.blink = False
                self.foreground, self.background = 7, 0
            elif p == 1:
                self.bold = True
            elif p == 5:
                self.blink = True
            elif 30 <= p <= 37:
                self.foreground = PC_COLOUR[p - 30]
            elif 40 <= p <= 47:
                self.background = PC_COLOUR[p - 40]
            else:
                self.fail(f"SGR {p}")
        self.attribute = (self.blink << 7 | self.background << 4 |
                          self.bold << 3 | self.foreground)

    def sequence(self, parameters, final):
        n = parameters[0] if parameters else 1
        if final not in "HfJm":
            self.settled(f"ESC [{final}")
        if final in "Hf":
            row, column = (parameters + [1, 1])[:2]
            self.row = min(max(row, 1), ROWS) - 1
            self.column = min(max(column, 1), COLUMNS) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, ROWS - 1)
        elif final == "C":
            self.column = min(self.column + n, COLUMNS - 1)
        elif final == "D":
            self.column = max(self.column - n, 0)
        elif final == "J" and parameters == [2]:
            self.cells = [[(0x20, self.attribute)] * COLUMNS for _ in range(ROWS)]
            self.row = self.column = 0
        elif final == "K" and not parameters:
            for column in range(self.column, COLUMNS):
                self.cells[self.row][column] = (0x20, self.attribute)
        elif final == "m":
            self.sgr(parameters)
        elif final == "s" and not parameters:
            self.saved = (self.row, self.column)
        elif final == "u" and not parameters:
            self.row, self.column = self.saved
        else:
            self.fail(f"ESC [{';'.join(map(str, parameters))}{final}")

    def play(self, data):
        i = 0
        while i < len(data):
            byte = data[i]
            i += 1
            if byte == 0x1B:
                if data[i:i + 1] != b"[":
                    self.fail(f"ESC {data[i:i + 1]!r}")
                end = i + 1
                while end < len(data) and data[end] in b"0123456789;":
                    end += 1
                if end == len(data):
                    self.fail("a sequence cut short")
                text = data[i + 1:end].decode()
                parameters = [int(p or 0) for p in text.split(";")] if text else []
                self.sequence(parameters, chr(data[end]))
                i = end + 1
            elif byte == 0x0D:
                self.column = 0
            elif byte == 0x0A:
                self.line_feed()
            elif byte == 0x08:
                self.settled("a backspace")
                self.column = max(self.column - 1, 0)
            elif byte == 0x07:
                pass
            elif byte < 0x20:
                self.fail(f"control byte {byte:#04x}")
            else:
                self.put(byte)

    def text_memory(self):
        return bytes(b for row in self.cells for cell in row for b in cell)


def main():
    program, out_path = sys.argv[1], sys.argv[2]
    keys = sys.argv[3] if len(sys.argv) > 3 else ""
    screen = Screen()
    screen.play(record(program, keys))
    with open(out_path, "wb") as out:
        out.write(screen.text_memory())


if __name__ == "__main__":
    main()
