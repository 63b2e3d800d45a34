#!/usr/bin/env bash
# Writes what lib3ds's 3dsdump reads in a 3DS file as "name number" lines
# (meshes, vertices, faces) for a Wine test to hold its own reading against
# (testsupport/formats/ReferenceFile.h).
# Usage: 3dsdump-counts.sh <model> <output file>
set -euo pipefail
model=$1
out=$2
3dsdump -t "$model" | awk '
  /^  [^ ].* vertices=[0-9]+ faces=[0-9]+/ {
    meshes++
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^vertices=/) { sub(/vertices=/, "", $i); vertices += $i }
      if ($i ~ /^faces=/) { sub(/faces=/, "", $i); faces += $i }
    }
  }
  END { printf "meshes %d\nvertices %d\nfaces %d\n", meshes, vertices, faces }' >"$out.part"
mv "$out.part" "$out"
cat "$out"
