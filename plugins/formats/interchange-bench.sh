#!/usr/bin/env bash
# OBJ and 3DS import throughput of our plug-ins (interchange_bench.exe under
# Wine) beside assimp reading the same files in the same run: the samples
# and the grids the benchmark generates. assimp's figure is the import time
# it reports itself, without its start-up. Usage, from the top of the
# repository after a build: bash plugins/formats/interchange-bench.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
bash "$here/cmake/wine-run.sh" "$here/build/bin/interchange_bench.exe" "Z:${folder//\//\\}" | tee "$folder/ours.txt"
echo
echo "assimp info on the same files (its own import time, fastest of three):"
printf '%-4s %-28s %9s %12s %12s\n' "" file MB "import MB/s" "ours/assimp"
samples=/usr/share/assimp/models
for entry in "OBJ WusonOBJ.obj $samples/OBJ/WusonOBJ.obj" "3DS test1.3ds $samples/3DS/test1.3ds" \
  "OBJ grid-1000.obj" "OBJ grid-4000.obj" "OBJ grid-16000.obj" "OBJ grid-63510.obj" \
  "3DS grid-1000.3ds" "3DS grid-4000.3ds" "3DS grid-16000.3ds" "3DS grid-63510.3ds"; do
  set -- $entry
  kind=$1 name=$2 path=${3:-$folder/$2}
  best=$(bash "$here/tools/reference/assimp-import-seconds.sh" "$path")
  # A file assimp cannot read (or reads in no measurable time) has no ratio.
  if [ "$best" = - ] || awk -v s="$best" 'BEGIN { exit !(s <= 0) }'; then
    echo "$kind  $name: assimp gives no import time"
    continue
  fi
  bytes=$(stat -c %s "$path")
  ours=$(awk -v k="$kind" -v n="$name" '$1 == k && $2 == n { print $4 }' "$folder/ours.txt")
  file=$(awk -v k="$kind" -v n="$name" '$1 == k && $2 == n { print $6 }' "$folder/ours.txt")
  build=$(awk -v k="$kind" -v n="$name" '$1 == k && $2 == n { print $7 }' "$folder/ours.txt")
  goal=1
  [ "$kind" = 3DS ] && goal=5
  awk -v k="$kind" -v n="$name" -v b="$bytes" -v s="$best" -v o="$ours" -v f="$file" -v g="$goal" -v m="$build" \
    'BEGIN { mb = b / 1e6; printf "%-4s %-28s %9.3f %12.1f %11.2fx\n", k, n, mb, mb / s, o / (mb / s)
             print k, n, o / (mb / s), g, f, 1e3 * mb / o, 1e3 * s, m >> "'"$folder/ratios.txt"'" }'
done
# The goal per file; where it is missed, our import's time, the share of it
# that only opens, reads and closes the file (under Wine three waits for the
# Wine server, whatever the file's size), the share that makes the records
# in the character (each bone, material and face group an object of the
# character's tree), assimp's whole import and what the goal leaves us.
awk '{ met = $3 >= $4; printf "goal %gx for %s %s: %s", $4, $1, $2, met ? "met" : "NOT met"
       if (!met) {
         printf " (ours %.3f ms: taking the file %.3f ms", $6, $5
         if ($8 != "-") printf ", making the records in the character %.3f ms", $8
         printf "; assimp %.3f ms, the goal leaves %.3f ms)", $7, $7 / $4
       }
       printf "\n" }' "$folder/ratios.txt"
