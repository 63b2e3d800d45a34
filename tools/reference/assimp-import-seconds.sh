#!/usr/bin/env bash
# The fastest of RUNS (three unless given) imports of FILE by assimp, as the import time assimp
# reports itself (its start-up left out, as our benchmarks leave out Wine's),
# in seconds; "-" when assimp cannot read the file.
#
# assimp measures its import with clock(), the processor time of its own
# process, while our benchmarks measure the time that passes around our
# import. On a busy machine the two part: a process that waits for a
# processor, or for the Wine server to open its file, loses time that
# clock() does not count. wall-clock.c, loaded into assimp, makes its clock()
# answer the time that passed, so both figures count the same thing. Without
# a C compiler assimp's own clock() is used, and a note says so.
#   assimp-import-seconds.sh FILE [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
preload=
if cc -shared -fPIC -O2 -o "$scratch/wall-clock.so" "$here/wall-clock.c" 2>/dev/null; then
  preload=$scratch/wall-clock.so
else
  echo "assimp-import-seconds: no C compiler; assimp's figure is its processor time" >&2
fi
best=
for ((run = 0; run < ${2:-3}; ++run)); do
  seconds=$(LD_PRELOAD=$preload assimp info "$1" 2>/dev/null |
    sed -n 's/.*import took approx\. \([0-9.e-]*\) seconds.*/\1/p') || true
  [ -n "$seconds" ] || { echo -; exit 0; }
  best=$(awk -v a="${best:-1e30}" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
done
echo "$best"
