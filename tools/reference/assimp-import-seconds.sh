#!/usr/bin/env bash
# The fastest of three imports of FILE by assimp, as the import time assimp
# reports itself (its start-up left out, as our benchmarks leave out Wine's),
# in seconds; "-" when assimp cannot read the file.
#   assimp-import-seconds.sh FILE
set -euo pipefail
best=
for run in 1 2 3; do
  seconds=$(assimp info "$1" 2>/dev/null | sed -n 's/.*import took approx\. \([0-9.e-]*\) seconds.*/\1/p') || true
  [ -n "$seconds" ] || { echo -; exit 0; }
  best=$(awk -v a="${best:-1e30}" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
done
echo "$best"
