#!/usr/bin/env python3
"""A WinKeyer stand-in for dry runs without the keyer: makes a pty pair,
prints the path for KEYER = winkeyer:PATH, answers host open with version
23, keys each text character for its time at the speed it was given (a
busy status byte on start, an idle one at the end), clears on 0x0A, and
prints what it keyed. Usage: tools/wkemu.py [LINK] (default /tmp/winkeyer)."""
import os, pty, select, sys, time

link = sys.argv[1] if len(sys.argv) > 1 else "/tmp/winkeyer"
master, slave = pty.openpty()
name = os.ttyname(slave)
try:
    os.unlink(link)
except FileNotFoundError:
    pass
os.symlink(name, link)
print(f"KEYER = winkeyer:{link}   ({name})", flush=True)
ARGS = {0x00: 1, 0x02: 1, 0x03: 1, 0x04: 2, 0x0E: 1, 0x18: 1, 0x1C: 1, 0x0B: 1, 0x0F: 15}
pending, buffer, busy, speed, until = b"", b"", False, 20, 0.0

def send(b):
    time.sleep(0.0092)  # 11 bits at 1200 baud
    os.write(master, bytes([b]))

while True:
    r, _, _ = select.select([master], [], [], 0.005)
    if r:
        pending += os.read(master, 64)
    while pending:
        c = pending[0]
        if c >= 0x20:
            buffer += pending[:1]
            pending = pending[1:]
            continue
        need = 1 + ARGS.get(c, 0)
        if len(pending) < need:
            break
        cmd, pending = pending[:need], pending[need:]
        if c == 0x00 and cmd[1] == 0x02:
            buffer = b""
            send(23)
            print("[host open]", flush=True)
        elif c == 0x02:
            speed = cmd[1]
        elif c == 0x0A:
            buffer = b""
            print("\n[clear]", flush=True)
    if time.monotonic() >= until:
        if buffer:
            ch, buffer = buffer[:1], buffer[1:]
            if not busy:
                busy = True
                send(0xC4)
            sys.stdout.write(ch.decode("ascii", "replace"))
            sys.stdout.flush()
            until = time.monotonic() + 10 * 1.2 / max(speed, 5)
        elif busy:
            busy = False
            send(0xC0)
