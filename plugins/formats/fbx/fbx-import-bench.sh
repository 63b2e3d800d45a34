#!/usr/bin/env bash
# FBX import throughput of our plug-in (fbx_bench.exe under Wine) beside
# assimp reading the same files in the same run: two binary samples, a text
# sample and the characters the benchmark exports. assimp's figure is the
# import time it reports itself, without its start-up. The goal: five times
# assimp's throughput for binary files, as much as assimp for text ones.
# Usage, from the top of the repository after a build:
#   bash plugins/formats/fbx/fbx-import-bench.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
bash "$here/cmake/wine-run.sh" "$here/build/bin/fbx_bench.exe" "Z:${folder//\//\\}" | tee "$folder/ours.txt"
echo
echo "assimp info on the same files (its own import time, fastest of nine, as ours):"
printf '%-34s %9s %12s %12s %12s\n' file MB "import MB/s" "ours/assimp" "read/assimp"
samples=/usr/share/assimp/models/FBX
: >"$folder/ratios.txt"
for name in huesitos.fbx animation_with_skeleton.fbx maxPbrMaterial_metalRough.fbx \
  generated-1000.fbx generated-4000.fbx generated-16000.fbx generated-65536.fbx; do
  path=$folder/$name
  [ -f "$path" ] || path=$samples/$name
  best=$(bash "$here/tools/reference/assimp-import-seconds.sh" "$path" 9)
  if [ "$best" = - ] || awk -v s="$best" 'BEGIN { exit !(s <= 0) }'; then
    echo "$name: assimp gives no import time"
    continue
  fi
  bytes=$(stat -c %s "$path")
  ours=$(awk -v n="$name" '$1 == "FBX" && $2 == n { print $4 }' "$folder/ours.txt")
  read=$(awk -v n="$name" '$1 == "FBX" && $2 == n { print $5 }' "$folder/ours.txt")
  # The text sample is the only one that is not binary.
  goal=5
  [ "$name" = maxPbrMaterial_metalRough.fbx ] && goal=1
  awk -v n="$name" -v b="$bytes" -v s="$best" -v o="$ours" -v r="$read" -v g="$goal" \
    'BEGIN { mb = b / 1e6; printf "%-34s %9.3f %12.1f %11.2fx %11.2fx\n", n, mb, mb / s, o / (mb / s), r / (mb / s)
             print n, o / (mb / s), r / (mb / s), g >> "'"$folder/ratios.txt"'" }'
done
# The goal per file, and where it is missed, whether the read alone (the
# file into the layer's scene, before any object of the character is made)
# already misses it: then the build is not what holds the import back.
awk '{ met = $2 >= $4; printf "goal %gx for %s: %s", $4, $1, met ? "met" : "NOT met"
       if (!met) printf " (the read alone reaches %.2fx)", $3
       printf "\n" }' "$folder/ratios.txt"
# The cause measured with timers through the import of huesitos.fbx
# (README, Benchmarks), shown where a goal is missed.
if awk '$2 < $4 { missed = 1 } END { exit !missed }' "$folder/ratios.txt"; then
  cat <<'CAUSE'
measured cause (huesitos.fbx, about 4 ms for assimp, so 0.8 ms in all for 5x): opening and reading
  the file through Wine 0.1-0.16 ms (three waits for the Wine server: open, first use, close); records
  0.12-0.14 ms while two pool threads inflate the deflated arrays beside them (0.2 ms inflating
  them on the reader's thread, a third of it zlib), most of it making 1,695 records and 3,952
  values; scene 0.065-0.07 ms, the records dropped whole with their arena; the plug-in's own steps
  around the read and the build 0.02 ms;
  the build 0.34-0.36 ms: 12 bones 0.09-0.12 ms (about 3.2 us a bone, the
  rest the take's key lists each new bone gets: four objects of the tree at about 0.9 us each in
  the tree's creation path), the animation 0.015 ms, keys sampled, made relative to the rest pose and
  written once 0.10-0.11 ms (sampling 0.037 ms, relative values 0.03 ms, writes 0.015-0.025 ms),
  mesh and normals 0.04 ms;
generated-1000.fbx: a read of 0.6-0.8 ms (file 0.11-0.13 ms, records 0.2-0.23 ms with the arrays
  inflated beside them, 0.42 ms without; scene 0.13-0.15 ms) and a build of 0.81-0.87 ms: 24 bones
  with the key lists of two takes 0.22-0.23 ms, keys 0.19-0.2 ms (the lists' writes 0.04 ms), mesh data and
  normals 0.26-0.27 ms (normals 0.11-0.14 ms, the rest the mesh's records in untouched pages)
CAUSE
fi
