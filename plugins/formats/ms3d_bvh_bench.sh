#!/usr/bin/env bash
# MilkShape 3D and BVH import beside assimp in one run: the benchmark
# program writes the sample copies and generated files into a scratch
# folder, assimp reads each on the host (the fastest of three), then the
# program imports each and prints both. Run from the top of the repository
# with the project's Wine prefix and a display (see README.md).
set -euo pipefail
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
windows="Z:${folder//\//\\}"
cmake/wine-run.sh build/bin/ms3d_bvh_bench.exe --write "$windows"
: >"$folder/assimp.txt"
for file in "$folder"/*.ms3d "$folder"/*.bvh; do
  best=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    assimp info "$file" >/dev/null 2>&1 || { best=-1; break; }
    seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then best=$seconds; fi
  done
  [ "$best" = -1 ] && echo "assimp cannot read $(basename "$file")" >&2
  echo "$(basename "$file") $best" >>"$folder/assimp.txt"
done
cmake/wine-run.sh build/bin/ms3d_bvh_bench.exe "$windows"
