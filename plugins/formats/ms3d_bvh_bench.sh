#!/usr/bin/env bash
# MilkShape 3D and BVH import beside assimp in one run: the benchmark
# program writes the sample copies and generated files into a scratch
# folder, assimp reads each on the host (its own import time, the fastest
# of three), then the program imports each and prints both. Run from the top of the repository
# with the project's Wine prefix and a display (see README.md).
set -euo pipefail
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
windows="Z:${folder//\//\\}"
cmake/wine-run.sh build/bin/ms3d_bvh_bench.exe --write "$windows"
: >"$folder/assimp.txt"
for file in "$folder"/*.ms3d "$folder"/*.bvh; do
  # assimp's own import time, its start-up left out.
  best=$(bash tools/reference/assimp-import-seconds.sh "$file")
  [ "$best" = - ] && { echo "assimp cannot read $(basename "$file")" >&2; best=-1; }
  echo "$(basename "$file") $best" >>"$folder/assimp.txt"
done
cmake/wine-run.sh build/bin/ms3d_bvh_bench.exe "$windows"
