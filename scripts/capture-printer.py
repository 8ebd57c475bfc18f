#!/usr/bin/env python3
"""A stand-in printer for the demo: a pseudo-terminal whose output is
appended to a file. Prints the device path, then copies until killed."""
import os
import pty
import sys
import tty

out_path = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
with open(out_path, "ab", buffering=0) as out:
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:
            break
        if not data:
            break
        out.write(data)
