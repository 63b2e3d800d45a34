#!/usr/bin/env bash
# Turns Testwuson's X file into COLLADA with assimp and writes beside it
# (<output>.counts) its triangles and bones as assimp reads them back and its
# skins and joints as pycollada reads them.
# Usage: testwuson-collada.sh <Testwuson.X> <output .dae>
set -euo pipefail
here=$(dirname "$0")
assimp export "$1" "$2" -fcollada >/dev/null
"$here/assimp-triangles.sh" "$2" "$2.assimp" >/dev/null
/usr/bin/python3 "$here/pycollada-counts.py" "$2" "$2.pycollada" >/dev/null
grep -v '^sample' "$2.assimp" >"$2.counts.part"
grep -v '^sample\|^triangles' "$2.pycollada" >>"$2.counts.part"
mv "$2.counts.part" "$2.counts"
cat "$2.counts"
