#!/usr/bin/env python3
"""Writes a small FBX 6.1 text file for the tests, from the format's public
descriptions: no public sample of version 6 is read by a reference reader
for its meaning, so this file states its own content.

It holds one mesh model "Tri" (three control points (0,0,0), (1,0,0),
(0,1,0) making one triangle, texture coordinates by polygon corner, the
material "Red" with diffuse (1, 0, 0)), a limb "Bone" at (0, 2, 0) whose
cluster weighs points 0 and 2 with 1.0, and one take "Take 001" of 2
seconds at 30 frames per second (time mode 6) in which the bone's Z
rotation goes from 0 to 90 degrees (linear keys at 0 and 2 s, a constant
key at 1 s of 45 degrees).

With --quoted-key-kinds the keys' kind letters are written in quotes:
fbx-parser (the reference check of the file's syntax) takes no bare word
but T, F, Y and N, which key lists of version 6 do not keep to. Our reader
takes both forms.

Usage: make_fbx6_triangle.py [--quoted-key-kinds] <output file>
"""
import sys

SECOND = 46186158000

QUOTED = sys.argv[1] == "--quoted-key-kinds"
L, C, N = ('"L"', '"C"', '"n"') if QUOTED else ("L", "C", "n")

TEXT = f"""; FBX 6.1.0 project file
; ----------------------------------------------------

FBXHeaderExtension:  {{
\tFBXHeaderVersion: 1003
\tFBXVersion: 6100
\tCreator: "make_fbx6_triangle.py"
}}

Definitions:  {{
\tVersion: 100
\tCount: 5
}}

Objects:  {{
\tModel: "Model::Tri", "Mesh" {{
\t\tVersion: 232
\t\tProperties60:  {{
\t\t\tProperty: "Lcl Translation", "Lcl Translation", "A+",0,0,0
\t\t\tProperty: "Lcl Rotation", "Lcl Rotation", "A+",0,0,0
\t\t\tProperty: "Lcl Scaling", "Lcl Scaling", "A+",1,1,1
\t\t}}
\t\tVertices: 0,0,0,1,0,0,
0,1,0
\t\tPolygonVertexIndex: 0,1,-3
\t\tLayerElementUV: 0 {{
\t\t\tVersion: 101
\t\t\tName: "UVChannel_1"
\t\t\tMappingInformationType: "ByPolygonVertex"
\t\t\tReferenceInformationType: "IndexToDirect"
\t\t\tUV: 0,0,1,0,0,1
\t\t\tUVIndex: 0,1,2
\t\t}}
\t\tLayerElementMaterial: 0 {{
\t\t\tVersion: 101
\t\t\tMappingInformationType: "AllSame"
\t\t\tReferenceInformationType: "IndexToDirect"
\t\t\tMaterials: 0
\t\t}}
\t}}
\tModel: "Model::Bone", "Limb" {{
\t\tVersion: 232
\t\tProperties60:  {{
\t\t\tProperty: "Lcl Translation", "Lcl Translation", "A+",0,2,0
\t\t\tProperty: "Lcl Rotation", "Lcl Rotation", "A+",0,0,0
\t\t\tProperty: "Lcl Scaling", "Lcl Scaling", "A+",1,1,1
\t\t\tProperty: "RotationOrder", "enum", "",0
\t\t}}
\t}}
\tMaterial: "Material::Red", "" {{
\t\tVersion: 102
\t\tShadingModel: "phong"
\t\tProperties60:  {{
\t\t\tProperty: "DiffuseColor", "ColorRGB", "",1,0,0
\t\t\tProperty: "Opacity", "double", "",1
\t\t}}
\t}}
\tDeformer: "Deformer::Skin Tri", "Skin" {{
\t\tVersion: 100
\t\tLink_DeformAcuracy: 50
\t}}
\tDeformer: "SubDeformer::Cluster Tri Bone", "Cluster" {{
\t\tVersion: 100
\t\tIndexes: 0,2
\t\tWeights: 1,1
\t}}
}}

Connections:  {{
\tConnect: "OO", "Model::Tri", "Model::Scene"
\tConnect: "OO", "Model::Bone", "Model::Scene"
\tConnect: "OO", "Material::Red", "Model::Tri"
\tConnect: "OO", "Deformer::Skin Tri", "Model::Tri"
\tConnect: "OO", "SubDeformer::Cluster Tri Bone", "Deformer::Skin Tri"
\tConnect: "OO", "Model::Bone", "SubDeformer::Cluster Tri Bone"
}}

Takes:  {{
\tCurrent: "Take 001"
\tTake: "Take 001" {{
\t\tFileName: "Take_001.tak"
\t\tLocalTime: 0,{2 * SECOND}
\t\tReferenceTime: 0,{2 * SECOND}
\t\tModel: "Model::Bone" {{
\t\t\tVersion: 1.1
\t\t\tChannel: "Transform" {{
\t\t\t\tChannel: "R" {{
\t\t\t\t\tChannel: "X" {{
\t\t\t\t\t\tDefault: 0
\t\t\t\t\t}}
\t\t\t\t\tChannel: "Y" {{
\t\t\t\t\t\tDefault: 0
\t\t\t\t\t}}
\t\t\t\t\tChannel: "Z" {{
\t\t\t\t\t\tDefault: 0
\t\t\t\t\t\tKeyVer: 4005
\t\t\t\t\t\tKeyCount: 3
\t\t\t\t\t\tKey: 0,0,{L},{SECOND},45,{C},{N},{2 * SECOND},90,{L}
\t\t\t\t\t}}
\t\t\t\t}}
\t\t\t}}
\t\t}}
\t}}
}}

GlobalSettings:  {{
\tVersion: 1000
\tProperties60:  {{
\t\tProperty: "UpAxis", "int", "",1
\t\tProperty: "TimeMode", "enum", "",6
\t}}
}}
"""

with open(sys.argv[-1], "w", newline="\n") as out:
    out.write(TEXT)
