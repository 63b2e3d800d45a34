#!/usr/bin/env python3
"""What assimp's dump of a model holds, as "name value" lines: each
animation with its length in seconds, the distinct bones and their names, how many
weighted vertices have weights that sum to 1 (within 0.001) of all weighted
vertices, and each material with its diffuse texture's file ("-" for none).
Usage: assimp-fbx-dump.py <model>"""
import collections
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

model = sys.argv[1]
with tempfile.TemporaryDirectory() as folder:
    dump = f"{folder}/dump.xml"
    subprocess.run(["assimp", "dump", model, dump], check=True, stdout=subprocess.DEVNULL)
    root = ElementTree.parse(dump).getroot()

for animation in sorted(root.iter("Animation"), key=lambda a: a.get("name")):
    ticks = float(animation.get("tick_cnt")) or 1.0
    print(f'animation "{animation.get("name")}" {float(animation.get("duration")) / ticks:.3f}')
bones = set()
weighted = 0
whole = 0
for index, mesh in enumerate(root.iter("Mesh")):
    sums = collections.defaultdict(float)
    for bone in mesh.iter("Bone"):
        bones.add(bone.get("name"))
        for weight in bone.iter("Weight"):
            sums[int(weight.get("index"))] += float(weight.text)
    weighted += len(sums)
    whole += sum(1 for total in sums.values() if abs(total - 1.0) < 1e-3)
print(f"bones {len(bones)}")
print("bone names " + " ".join(sorted(bones)))
print(f"weights summing to 1: {whole} of {weighted}")
for material in root.iter("Material"):
    values = {}
    for prop in material.iter("MatProperty"):
        if prop.get("key") == "?mat.name" or (prop.get("key") == "$tex.file" and prop.get("tex_usage") == "Diffuse"):
            values[prop.get("key")] = (prop.text or "").strip().strip('"')
    print(f'material "{values.get("?mat.name", "")}" {values.get("$tex.file", "-")}')
