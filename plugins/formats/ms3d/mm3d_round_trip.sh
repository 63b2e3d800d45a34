#!/usr/bin/env bash
# mm3d (Maverick Model 3D) reads an MS3D file and writes it again in its own
# way: into its native format, then back to MS3D.
# Usage: mm3d_round_trip.sh <ms3d file> <ms3d file written by mm3d>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/model.ms3d"
cd "$work"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
# mm3d once hung at its exit: the limit only catches a hang.
timeout 120 mm3d --convert mm3d model.ms3d
rm model.ms3d
timeout 120 mm3d --convert ms3d model.mm3d
[ -s model.ms3d ] || { echo "mm3d wrote no MS3D file" >&2; exit 1; }
cp model.ms3d "$2"
echo "mm3d wrote $(stat -c %s model.ms3d) bytes"
