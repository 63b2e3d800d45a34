#!/usr/bin/env python3
"""Writes the library's small monochrome icons and cursors from the pixel
drawings below ('#' black, '.' white, anything else transparent). Run it
after changing a drawing; the files it writes are kept in the repository."""
import struct

def row_bytes(bits):
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for j, b in enumerate(bits[i:i + 8]):
            byte |= b << (7 - j)
        data.append(byte)
    while len(data) % 4:
        data.append(0)
    return bytes(data)

def image(drawing, kind, hotspot=(0, 0)):
    height = len(drawing)
    width = len(drawing[0])
    xor = b''.join(row_bytes([1 if c == '.' else 0 for c in line]) for line in reversed(drawing))
    mask = b''.join(row_bytes([0 if c in '#.' else 1 for c in line]) for line in reversed(drawing))
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    palette = struct.pack('<II', 0x000000, 0xFFFFFF)
    body = header + palette + xor + mask
    planes, bits = (1, 1) if kind == 1 else hotspot
    entry = struct.pack('<BBBBHHII', width % 256, height % 256, 2, 0, planes, bits, len(body), 22)
    return struct.pack('<HHH', 0, kind, 1) + entry + body

CLOSE = [
    "           ",
    "           ",
    "  ##   ##  ",
    "   ## ##   ",
    "    ###    ",
    "     #     ",
    "    ###    ",
    "   ## ##   ",
    "  ##   ##  ",
    "           ",
    "           ",
]
PIN_OPEN = [
    "           ",
    "           ",
    "    #  ##  ",
    "    #######",
    "    #.....#",
    "#####.....#",
    "    #######",
    "    ###### ",
    "    #  ##  ",
    "           ",
    "           ",
]
PIN_DOWN = [
    "  #######  ",
    "  #..#  #  ",
    "  #..#  #  ",
    "  #..#  #  ",
    "  #..#  #  ",
    " ######### ",
    "     #     ",
    "     #     ",
    "     #     ",
    "     #     ",
    "           ",
]

def cursor(vertical):
    size = 32
    grid = [[' '] * size for _ in range(size)]
    def put(x, y, c='#'):
        if vertical:
            grid[y][x] = c
        else:
            grid[x][y] = c
    # Two bars across the middle with an arrow on either side.
    for y in range(9, 23):
        put(14, y)
        put(17, y)
    for x in range(5, 27):
        if x not in (14, 17) and not 14 < x < 17:
            put(x, 15)
            put(x, 16)
    for d in range(5):
        for y in range(15 - d, 17 + d):
            put(5 + d, y)
            put(26 - d, y)
    return [''.join(r) for r in grid]

def fixed(drawing):
    width = max(len(line) for line in drawing)
    return [line.ljust(width)[:width] for line in drawing]

for name, drawing in (('close.ico', CLOSE), ('pin_open.ico', PIN_OPEN), ('pin_down.ico', PIN_DOWN)):
    d = fixed(drawing)
    d = [line[:11] for line in d]
    open(name, 'wb').write(image(d, 1))
open('size_we.cur', 'wb').write(image(cursor(True), 2, (15, 15)))
open('size_ns.cur', 'wb').write(image(cursor(False), 2, (15, 15)))
