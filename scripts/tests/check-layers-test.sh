#!/usr/bin/env bash
# The include check against the project's own map: a build folder of its
# own whose ninja log records what a few objects of app/views read, checked
# by scripts/check-layers.sh. An include that runs downwards passes; one from
# app/views up into the shell or the windows fails and is named.
#
#   check-layers-test.sh <areas.txt of a configured build>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
areas=${1:?give the areas.txt that the configure step wrote}
command -v ninja >/dev/null || { echo "check-layers-test: ninja is missing" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# Runs the check over a build in which each object of kinovane_views read the
# headers given after it (object=header,header...); prints the check's output.
check_with() {
  local build="$scratch/build"
  rm -rf "$build"
  mkdir -p "$build/layers"
  cp "$areas" "$build/layers/areas.txt"
  printf 'kinovane_views app/views\n' >"$build/layers/targets.txt"
  {
    printf 'rule record\n  command = printf "%%s: %%s\\n" $out "$headers" > $out.d && : > $out\n'
    printf '  depfile = $out.d\n  deps = gcc\n'
    local entry object headers
    for entry in "$@"; do
      object=${entry%%=*}
      headers=${entry#*=}
      printf 'build app/views/CMakeFiles/kinovane_views.dir/%s.obj: record\n  headers = %s\n' \
        "$object" "${headers//,/ }"
    done
  } >"$build/build.ninja"
  ninja -C "$build" >/dev/null
  (cd "$top" && KINOVANE_BUILD="$build" bash scripts/check-layers.sh 2>&1)
}

expect() {
  local what=$1 want=$2 output status
  shift 2
  set +e
  output=$(check_with "$@")
  status=$?
  set -e
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL: $what: the check refused it:"; echo "$output"; failures=$((failures + 1))
  elif [ "$want" != pass ] && { [ $status -ne 1 ] || ! grep -qF "includes $want (" <<<"$output"; }; then
    echo "FAIL: $what: expected a refusal naming $want, got status $status:"; echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

expect "app/views reads its own headers, the model's, the toolkit's and the command IDs" pass \
  "CharacterView.cpp=$top/app/views/CharacterView.h,$top/core/model/Mesh2.h,$top/uikit/win32/IconCache.h" \
  "AnimationView.cpp=app/schemas/generated/CommandIds.h"
expect "app/views reads the main frame" app/shell/frame/MainFrame.h \
  "CharacterView.cpp=$top/app/views/CharacterView.h" \
  "CharacterViewHost.cpp=$top/app/views/../shell/frame/MainFrame.h"
expect "app/views reads a dialog of app/windows" app/windows/dialogs/FileDialogs.h \
  "PictureWindow.cpp=$top/app/windows/dialogs/FileDialogs.h"
expect "app/views reads a coming tool" app/tools/Tool.h \
  "CharacterView.cpp=$top/app/tools/Tool.h"
expect "app/views reads a test fixture" testsupport/views/ViewFixture.h \
  "CharacterView.cpp=$top/testsupport/views/ViewFixture.h"

[ $failures -eq 0 ] || { echo "check-layers-test: $failures case(s) failed" >&2; exit 1; }
echo "check-layers-test: every case as expected"
