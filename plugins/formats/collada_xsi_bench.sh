#!/usr/bin/env bash
# COLLADA and dotXSI import in one run: the benchmark program writes the
# sample copies and generated files into a scratch folder, assimp turns
# Testwuson into COLLADA there and reads each COLLADA file on the host (its
# own import time, the fastest of three), then the program imports each and
# prints the figures. Run from the top of the repository with the project's
# Wine prefix and a display (see README.md).
set -euo pipefail
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
windows="Z:${folder//\//\\}"
cmake/wine-run.sh build/bin/collada_xsi_bench.exe --write "$windows"
assimp export /usr/share/assimp/models/X/Testwuson.X "$folder/testwuson.dae" -fcollada >/dev/null
: >"$folder/assimp.txt"
for file in "$folder"/*.dae "$folder"/*.DAE; do
  best=$(bash tools/reference/assimp-import-seconds.sh "$file")
  [ "$best" = - ] && { echo "assimp cannot read $(basename "$file")" >&2; best=-1; }
  echo "$(basename "$file") $best" >>"$folder/assimp.txt"
done
cmake/wine-run.sh build/bin/collada_xsi_bench.exe "$windows"
