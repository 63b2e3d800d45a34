#!/usr/bin/env python3
"""Writes the inverse-kinematics tool's marker models beside the program.

"locked.arg" is a padlock (a body and a shackle), "anchor.arg" an anchor (a
shank with a stock and two flukes), both flat in x and y within -1 .. 1, in
the layout the tool's marker reader takes: version 0x00010002, no records,
no nodes, one mesh of faces and vertices.

Usage: make-markers.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], [(0, 1, 2), (0, 2, 3)]


def shapes(parts):
    vertices, faces = [], []
    for points, triangles in parts:
        base = len(vertices)
        vertices += points
        faces += [(a + base, b + base, c + base) for a, b, c in triangles]
    return vertices, faces


def write(path, vertices, faces):
    out = bytearray()
    out += struct.pack("<I", 0x00010002) + b"arg00" + bytes(64)
    out += struct.pack("<I", 0)  # records
    out += struct.pack("<I", 0)  # nodes
    out += struct.pack("<I", len(faces))
    for a, b, c in faces:
        out += bytes(8) + struct.pack("<HHH", a, b, c) + bytes(116 - 14)
    out += struct.pack("<I", len(vertices))
    for x, y in vertices:
        out += struct.pack("<fff", x, y, 0.0) + bytes(18)
    # The rest of the mesh block: four empty lists.
    out += struct.pack("<IIII", 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lock = shapes([box(-0.8, -1.0, 0.8, 0.1), box(-0.6, 0.1, -0.35, 0.8), box(0.35, 0.1, 0.6, 0.8),
                   box(-0.6, 0.8, 0.6, 1.0)])
    anchor = shapes([box(-0.12, -0.8, 0.12, 0.9), box(-0.6, 0.55, 0.6, 0.75), box(-0.9, -0.8, 0.9, -0.6),
                     ([(-0.9, -0.6), (-0.6, -0.6), (-0.9, -0.2)], [(0, 1, 2)]),
                     ([(0.6, -0.6), (0.9, -0.6), (0.9, -0.2)], [(0, 1, 2)])])
    write(os.path.join(folder, "locked.arg"), *lock)
    write(os.path.join(folder, "anchor.arg"), *anchor)


if __name__ == "__main__":
    main()
