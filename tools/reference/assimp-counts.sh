#!/usr/bin/env bash
# Writes what assimp reads in a model, unprocessed, as "name number" lines
# (meshes, vertices, faces, bones, animations, materials) for a Wine test to
# hold its own reading against (testsupport/formats/ReferenceFile.h).
# Usage: assimp-counts.sh <model> <output file>
set -euo pipefail
model=$1
out=$2
report=$(assimp info "$model" -r)
count() {
  local value
  value=$(printf '%s\n' "$report" | sed -n "s/^$1: *\([0-9][0-9]*\).*/\1/p" | head -n 1)
  [ -n "$value" ] || { echo "assimp-counts: no \"$1\" in assimp's report on $model" >&2; exit 1; }
  echo "$2 $value"
}
{
  count Meshes meshes
  count Vertices vertices
  count Faces faces
  count Bones bones
  count Animations animations
  count Materials materials
} >"$out.part"
mv "$out.part" "$out"
cat "$out"
