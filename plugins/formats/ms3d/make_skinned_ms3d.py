#!/usr/bin/env python3
"""Writes a small skinned, animated MilkShape 3D file (version 4) for the
tests, from the published layout: four vertices, two triangles in one group
with one textured material, two joints ("root" and its child "arm", whose
keys are five rotation keys and one translation key at 24 frames per
second), comments on the group, the material, the arm and the model, vertex
extras (sub-version 2) giving vertex 2 the weights 70 (arm) and 30 (root),
joint colours and model extras. No public sample has joints.

With --without-comments the comment block is written with no comments:
assimp (Debian's 5.2) refuses any comment that is not empty, so its
reference check reads that form.

Usage: make_skinned_ms3d.py [--without-comments] <output file>
"""
import struct
import sys


def text(value, size):
    data = value.encode("ascii")
    return data + b"\0" * (size - len(data))


def comments(entries):
    out = struct.pack("<i", len(entries))
    for index, value in entries:
        data = value.encode("ascii")
        out += struct.pack("<ii", index, len(data)) + data
    return out


def main(path, with_comments):
    out = b"MS3D000000" + struct.pack("<i", 4)

    # flags, x y z, joint index, reference count
    vertices = [(0.0, 0.0, 0.0, 0), (1.0, 0.0, 0.0, 0), (1.0, 2.0, 0.0, 1), (0.0, 2.0, 0.0, 1)]
    out += struct.pack("<H", len(vertices))
    for x, y, z, joint in vertices:
        out += struct.pack("<B3fbB", 0, x, y, z, joint, 2)

    triangles = [((0, 1, 2), 1), ((0, 2, 3), 1)]
    out += struct.pack("<H", len(triangles))
    for (a, b, c), smoothing in triangles:
        out += struct.pack("<H3H", 0, a, b, c)
        out += struct.pack("<9f", *([0.0, 0.0, 1.0] * 3))
        out += struct.pack("<3f", 0.0, 0.5, 1.0)  # s
        out += struct.pack("<3f", 0.0, 0.25, 0.75)  # t
        out += struct.pack("<BB", smoothing, 0)

    out += struct.pack("<H", 1)
    out += struct.pack("<B", 0) + text("body", 32) + struct.pack("<H2Hb", 2, 0, 1, 0)

    out += struct.pack("<H", 1)
    out += text("skin", 32)
    out += struct.pack("<4f", 0.2, 0.2, 0.2, 1.0)  # ambient
    out += struct.pack("<4f", 0.8, 0.4, 0.2, 1.0)  # diffuse
    out += struct.pack("<4f", 0.0, 0.0, 0.0, 1.0)  # specular
    out += struct.pack("<4f", 0.0, 0.0, 0.0, 1.0)  # emissive
    out += struct.pack("<ffb", 16.0, 1.0, 0)
    out += text("skin.bmp", 128) + text("", 128)

    out += struct.pack("<ffi", 24.0, 0.0, 10)

    out += struct.pack("<H", 2)
    out += struct.pack("<B", 0) + text("root", 32) + text("", 32)
    out += struct.pack("<3f3fHH", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0)
    out += struct.pack("<B", 0) + text("arm", 32) + text("root", 32)
    out += struct.pack("<3f3fHH", 0.0, 0.0, 0.5, 0.0, 1.0, 0.0, 5, 1)
    for frame in range(1, 6):
        out += struct.pack("<4f", frame / 24.0, 0.1 * frame, 0.0, 0.0)
    out += struct.pack("<4f", 1 / 24.0, 0.0, 0.25, 0.0)

    out += struct.pack("<i", 1)
    if with_comments:
        out += comments([(0, "the body")])
        out += comments([(0, "pale skin")])
        out += comments([(1, "the left arm")])
        model = b"made for the tests"
        out += struct.pack("<ii", 1, len(model)) + model
    else:
        out += comments([]) * 3 + struct.pack("<i", 0)

    out += struct.pack("<i", 2)
    extras = [(-1, -1, -1, 100, 0, 0)] * 4
    extras[2] = (0, -1, -1, 70, 30, 0)
    for a, b, c, w0, w1, w2 in extras:
        out += struct.pack("<3b3Bi", a, b, c, w0, w1, w2, 0)

    out += struct.pack("<i", 1)
    out += struct.pack("<3f", 1.0, 0.0, 0.0) + struct.pack("<3f", 0.0, 0.5, 1.0)

    out += struct.pack("<i", 1) + struct.pack("<fif", 0.75, 2, 0.5)

    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    args = sys.argv[1:]
    plain = "--without-comments" in args
    args = [a for a in args if a != "--without-comments"]
    main(args[0], not plain)
