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
cmake --build "$KINOVANE_BUILD"
