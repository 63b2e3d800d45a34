#!/usr/bin/env bash
# Installs what building and testing Kinovane needs on Debian 12 and prepares
# the project's Wine prefix. Safe to run again: it only does what is missing.
set -euo pipefail

packages=(
  wine wine64 libwine-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  cmake ninja-build ccache googletest clang-format clang-tidy
  xvfb xauth libgl1-mesa-dri fonts-wine
  libz-mingw-w64-dev dpkg-dev xz-utils bzip2
  imagemagick
  # Readers the format plug-ins' reference checks hold our files against
  # (cmake/ReferenceChecks.cmake), and the sample models they read.
  assimp-utils assimp-testmodels lib3ds-dev opencollada-tools python3-collada mm3d
)
# Node and npm for the npm folder below, unless a node of another origin is there
# (Debian's npm would not install beside it).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" >/dev/null
fi

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/env.sh
. "$here/env.sh"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # The prefix's services keep inherited pipes open: send their output to a file.
  wine wineboot --init >"$WINEPREFIX/../wineboot.log" 2>&1 || true
  wineserver -w
  # Without a window manager Wine waits 2 s on every top-level hide unless windows are unmanaged.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$WINEPREFIX/../wineboot.log" 2>&1
  wineserver -w
fi
# Wine draws the caption buttons with its symbol font Marlett, which this Wine
# does not find among its own fonts: the prefix's font folder gets a copy.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ]; then
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi

# The reference checks' npm packages (tools/reference: three, fbx-parser) go
# into the cache, outside the checkout, in a folder named by the lock file, so
# a changed lock installs anew and every checkout with the same lock shares it.
lock_hash=$(sha256sum "$here/../tools/reference/package-lock.json" | cut -c1-16)
npm_dir="$KINOVANE_CACHE/reference-npm-$lock_hash"
if [ ! -f "$npm_dir/installed" ]; then
  echo "setup: installing the reference checks' npm packages into $npm_dir"
  rm -rf "$npm_dir"
  mkdir -p "$npm_dir"
  cp "$here/../tools/reference/package.json" "$here/../tools/reference/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  touch "$npm_dir/installed"
fi

# FreeImage and its image libraries, cross-built once per machine into the cache.
bash "$here/imagelibs/build.sh"
