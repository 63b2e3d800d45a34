#!/usr/bin/env bash
# ImageMagick reads every file the exporters write as the plug-in's importers
# do: runs the export test under Wine with a folder for its files, then
# compares ImageMagick's reading of each with the pixels the test expects.
# Usage: imagemagick-agrees.sh TESTS-PROGRAM WINE-RUN FOLDER
set -euo pipefail
tests=$1
wine_run=$2
folder=$3
rm -rf "$folder"
mkdir -p "$folder"
KINOVANE_TEXFILES_EXPORTS="Z:$(echo "$folder" | tr / '\\')" "$wine_run" "$tests" \
  --gtest_filter='TexFilesExport.EveryExporterAndDepthReadsBackEqualThroughTheImporter'
[ -s "$folder/list.txt" ] || { echo "the export test wrote no files" >&2; exit 1; }
failed=0
known=0
while read -r name width height loss; do
  if [ "$loss" = "-1" ]; then
    known=$((known + 1)) # a file ImageMagick is known to read otherwise (see the export test)
    continue
  fi
  # Mean absolute error over the channels, in 0-255 steps; 0 for the exact formats.
  mean=$(/usr/bin/compare -metric MAE -size "${width}x${height}" -depth 8 "rgba:$folder/$name.rgba" \
    "$folder/$name" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
  if [ -z "$mean" ] || ! awk -v m="$mean" -v l="$loss" 'BEGIN { exit !(m * 255 <= l + 0.5) }'; then
    echo "ImageMagick reads $name otherwise: mean difference ${mean:-unreadable} x 255, allowed $loss" >&2
    failed=1
  fi
done <"$folder/list.txt"
[ "$failed" -eq 0 ] && echo "ImageMagick agrees on $(($(wc -l <"$folder/list.txt") - known)) exported files ($known known to differ)"
exit "$failed"
