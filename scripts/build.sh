#!/usr/bin/env bash
# Configures (once) and builds everything into $KINOVANE_BUILD.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
. scripts/env.sh
if [ ! -f "$KINOVANE_BUILD/build.ninja" ]; then
  cmake -S . -B "$KINOVANE_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE="${KINOVANE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
# A compiler takes about 450 MB, and when memory runs out the kernel ends
# compilers and tests without a word: one job per 1.5 GB of available memory
# (at least one, at most one per core), unless CMAKE_BUILD_PARALLEL_LEVEL is set.
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  jobs=$((available_kb / (1536 * 1024)))
  cores=$(nproc)
  [ "$jobs" -ge 1 ] || jobs=1
  [ "$jobs" -le "$cores" ] || jobs=$cores
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
fi
echo "build: $CMAKE_BUILD_PARALLEL_LEVEL parallel jobs"
# The compiler cache reads the whole precompiled header (over 100 MB) for every
# source, and a compiler allocates hundreds of MB. On virtual machines where the
# first touch of each 4 KB page costs tens of microseconds, those page faults
# were a third of a cold build and most of a cached one. Large pages for the
# heap, where the kernel grants them on request, take a cached compile from
# about 1 s to 0.2 s. Only the build's processes ask for them.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
cmake --build "$KINOVANE_BUILD"
