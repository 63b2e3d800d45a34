#!/usr/bin/env bash
# Writes the import tests' sample files with ImageMagick (Debian's package,
# installed by scripts/setup.sh): one small picture in every format that
# ImageMagick writes and the plug-in reads (but raw fax, which FreeImage does
# not read in ImageMagick's form), each beside the pixels ImageMagick
# itself reads back from it ("NAME.rgba", 8 bits a channel, top row first),
# so that the tests compare the plug-in's reading with an independent one.
# Usage: make-samples.sh OUTPUT-FOLDER
set -euo pipefail
out=$1
convert=/usr/bin/convert
mkdir -p "$out"
rm -f "$out"/sample.* "$out"/*.rgba

# 8 x 6 pixels of saturated colours: colour (x + 3y) mod 8 of black, blue,
# green, cyan, red, magenta, yellow, white (red is bit 2, green bit 1, blue bit 0).
{
  printf 'P3\n8 6\n255\n'
  for y in 0 1 2 3 4 5; do
    for x in 0 1 2 3 4 5 6 7; do
      c=$(((x + 3 * y) % 8))
      printf '%d %d %d\n' $(((c >> 2 & 1) * 255)) $(((c >> 1 & 1) * 255)) $(((c & 1) * 255))
    done
  done
} >"$out/source.ppm"

write() { # NAME, then ImageMagick's options and output
  local name=$1
  shift
  "$convert" "$out/source.ppm" "$@"
  "$convert" "$out/$name" -flatten -depth 8 "rgba:$out/$name.rgba"
}

write sample.bmp "BMP3:$out/sample.bmp"
write sample-rle8.bmp -type Palette -compress RLE "BMP3:$out/sample-rle8.bmp"
write sample-v5.bmp -alpha set "BMP:$out/sample-v5.bmp"
write sample-os2.bmp "BMP2:$out/sample-os2.bmp"
write sample.dds -define dds:compression=none -define dds:mipmaps=0 "$out/sample.dds"
write sample-dxt1.dds -extent 8x8 -define dds:compression=dxt1 -define dds:mipmaps=0 "$out/sample-dxt1.dds"
write sample.exr "$out/sample.exr"
write sample.gif "$out/sample.gif"
write sample.hdr "$out/sample.hdr"
write sample.ico "$out/sample.ico"
write sample.j2k -quality 100 "$out/sample.j2k"
write sample.jng -quality 100 "$out/sample.jng"
write sample.jp2 -quality 100 "$out/sample.jp2"
write sample.jpg -quality 100 -sampling-factor 1x1 "$out/sample.jpg"
write sample.mng "$out/sample.mng"
write sample-ascii.pbm -compress none "$out/sample-ascii.pbm"
write sample.pbm "$out/sample.pbm"
write sample.pcx "$out/sample.pcx"
write sample.pfm -endian LSB "$out/sample.pfm"
write sample-ascii.pgm -compress none "$out/sample-ascii.pgm"
write sample.pgm "$out/sample.pgm"
write sample.png "$out/sample.png"
write sample-ascii.ppm -compress none "$out/sample-ascii.ppm"
write sample.ppm "$out/sample.ppm"
write sample.psd "$out/sample.psd"
write sample.ras "$out/sample.ras"
write sample.sgi -compress None "$out/sample.sgi"
write sample-rle.sgi -compress RLE "$out/sample-rle.sgi"
write sample.tga "$out/sample.tga"
write sample-rle.tga -compress RLE "$out/sample-rle.tga"
write sample.tif "$out/sample.tif"
write sample.wbmp "$out/sample.wbmp"
write sample.xbm "$out/sample.xbm"
write sample.xpm "$out/sample.xpm"
