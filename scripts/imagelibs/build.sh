#!/usr/bin/env bash
# Cross-builds FreeImage and the image libraries it reads and writes with, for
# 64-bit Windows, from Debian's source packages, as static libraries under one
# prefix in the cache. The prefix is named by a hash of this folder (package
# versions and recipe), so a machine builds each recipe once and a warm set-up
# finds it finished and does nothing.
#   build.sh            builds when the prefix is missing
#   build.sh --prefix   prints the prefix folder and builds nothing
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/kinovane/imagelibs"
key=$(cd "$here" && cat sources.txt build.sh freeimage/* | sha256sum | cut -c1-16)
prefix="$cache/$key"
if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
[ -f "$prefix/complete" ] && exit 0

# One build at a time on a machine; whoever waited finds it done.
mkdir -p "$cache"
exec 8>"$cache/lock"
flock 8
[ -f "$prefix/complete" ] && exit 0

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
[ "$jobs" -le 3 ] || jobs=3
echo "imagelibs: building FreeImage and its libraries into $prefix (a few minutes, once per machine)"
work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$work/build" "$prefix"
log="$work/build.log"
trap 'echo "imagelibs: FAILED; the log is $log" >&2' ERR

# Debian's source index in a private apt state, so the machine's own apt
# configuration stays as it is.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
cat >"$apt_dir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -q >>"$log" 2>&1

downloads="$cache/downloads"
mkdir -p "$downloads"
fetch() { # package version -> unpacked source folder $work/src/package
  local package=$1 version=$2
  (cd "$downloads" && apt-get "${apt_opts[@]}" source --download-only -q "$package=$version" >>"$log" 2>&1)
  local dsc
  dsc=$(ls "$downloads/${package}_${version#*:}.dsc")
  dpkg-source --no-check -x "$dsc" "$work/src/$package" >>"$log" 2>&1
}
while read -r package version; do
  case "$package" in ''|'#'*|*:) continue ;; esac
  fetch "$package" "$version"
done <"$here/sources.txt"

# A toolchain file that also finds what the earlier libraries installed.
toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<TC
include($(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "$prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "")
TC
zlib=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
cmake_build() { # name source-folder options...
  local name=$1 source=$2
  shift 2
  echo "imagelibs: $name"
  cmake -S "$source" -B "$work/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >>"$log" 2>&1
  cmake --build "$work/build/$name" -j "$jobs" >>"$log" 2>&1
  cmake --install "$work/build/$name" >>"$log" 2>&1
}

cmake_build libpng "$work/src/libpng1.6" "${zlib[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
cmake_build libjpeg-turbo "$work/src/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF
cmake_build tiff "$work/src/tiff" "${zlib[@]}" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
  -Dtiff-docs=OFF -Dcxx=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF \
  -Djpeg12=OFF -Dpixarlog=ON -Djpeg=ON -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include"
cmake_build openjpeg "$work/src/openjpeg2" -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_DOC=OFF
cmake_build imath "$work/src/imath" -DPYTHON=OFF
cmake_build openexr "$work/src/openexr" "${zlib[@]}" -DOPENEXR_BUILD_TOOLS=OFF -DOPENEXR_INSTALL_TOOLS=OFF \
  -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_FORCE_INTERNAL_IMATH=OFF -DImath_DIR="$prefix/lib/cmake/Imath"
cmake_build freeimage "$here/freeimage" -DFREEIMAGE_SOURCE="$work/src/freeimage" -DIMAGELIBS_PREFIX="$prefix"

touch "$prefix/complete"
rm -rf "$work"
echo "imagelibs: done"
