#!/usr/bin/env bash
# Writes the sample's name and what assimp reads in it, its polygons made
# triangles, as "name value" lines for a Wine case to hold its reading
# against: triangles, bones and last the sample's file name.
# Usage: assimp-triangles.sh <model> <output file>
set -euo pipefail
model=$1
out=$2
report=$(assimp info "$model")
count() {
  local value
  value=$(printf '%s\n' "$report" | sed -n "s/^$1: *\([0-9][0-9]*\).*/\1/p" | head -n 1)
  [ -n "$value" ] || { echo "assimp-triangles: no \"$1\" in assimp's report on $model" >&2; exit 1; }
  echo "$2 $value"
}
{
  count Faces triangles
  count Bones bones
  echo "sample $(basename "$model")"
} >"$out.part"
mv "$out.part" "$out"
cat "$out"
