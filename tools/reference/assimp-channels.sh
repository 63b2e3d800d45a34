#!/usr/bin/env bash
# Writes the number of animation channels and of keys of the first channel
# that assimp reads in a motion file, as "name number" lines for a Wine test
# (testsupport/formats/ReferenceFile.h). assimp counts a BVH file's End Sites
# as bones, so its channels (one per ROOT and JOINT) are the file's bones.
# Usage: assimp-channels.sh <model> <output file>
set -euo pipefail
model=$1
out=$2
channels=$(assimp info "$model" -r | sed -n 's/^Animation Channels: *\([0-9][0-9]*\).*/\1/p' | head -n 1)
[ -n "$channels" ] || { echo "assimp-channels: no channels in assimp's report on $model" >&2; exit 1; }
dump=$(mktemp --suffix=.xml)
trap 'rm -f "$dump"' EXIT
assimp dump "$model" "$dump" >/dev/null
keys=$(sed -n 's/.*<RotationKeyList num="\([0-9]*\)".*/\1/p' "$dump" | head -n 1)
[ -n "$keys" ] || { echo "assimp-channels: no rotation keys in assimp's dump of $model" >&2; exit 1; }
printf 'channels %s\nkeys %s\n' "$channels" "$keys" >"$out.part"
mv "$out.part" "$out"
cat "$out"
