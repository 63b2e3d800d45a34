#!/usr/bin/python3
"""Writes the sample's name and what pycollada reads in it as "name value"
lines: triangles (every primitive made triangles), skins, the first skin's
joints and last the sample's file name.
Usage: pycollada-counts.py <model> <output file>"""
import os
import sys

import collada

model, out = sys.argv[1], sys.argv[2]
document = collada.Collada(model, ignore=[collada.DaeUnsupportedError, collada.DaeBrokenRefError])
triangles = 0
for geometry in document.geometries:
    for primitive in geometry.primitives:
        made = primitive.triangleset() if hasattr(primitive, "triangleset") else primitive
        triangles += len(made)
skins = [c for c in document.controllers if isinstance(c, collada.controller.Skin)]
lines = ["triangles %d" % triangles, "skins %d" % len(skins)]
if skins:
    lines.append("joints %d" % len(skins[0].joint_matrices))
lines.append("sample %s" % os.path.basename(model))
with open(out + ".part", "w") as f:
    f.write("\n".join(lines) + "\n")
os.replace(out + ".part", out)
print("\n".join(lines))
