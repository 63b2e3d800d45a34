#!/usr/bin/env bash
# The include check against the project's own map: a build folder of its
# own whose ninja log records what a few objects of one library read, checked
# by scripts/check-layers.sh. An include that runs downwards passes; one that
# runs upwards (app/views into the shell or the windows, the plug-in SDK into
# the program or the model, the XML reader into the object model) fails and
# is named.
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

# The library whose objects the cases below record, its area and its folder.
subject=(kinovane_views app/views app/views)

# Runs the check over a build in which each object of the subject read the
# headers given after it (object=header,header...); prints the check's output.
check_with() {
  local build="$scratch/build" target=${subject[0]} area=${subject[1]} folder=${subject[2]}
  rm -rf "$build"
  mkdir -p "$build/layers"
  cp "$areas" "$build/layers/areas.txt"
  printf '%s %s\n' "$target" "$area" >"$build/layers/targets.txt"
  {
    printf 'rule record\n  command = printf "%%s: %%s\\n" $out "$headers" > $out.d && : > $out\n'
    printf '  depfile = $out.d\n  deps = gcc\n'
    local entry object headers
    for entry in "$@"; do
      object=${entry%%=*}
      headers=${entry#*=}
      printf 'build %s/CMakeFiles/%s.dir/%s.obj: record\n  headers = %s\n' \
        "$folder" "$target" "$object" "${headers//,/ }"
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
expect "app/views reads a dialog of app/windows" app/windows/dialogs/MergeDialog.h \
  "PictureWindow.cpp=$top/app/windows/dialogs/MergeDialog.h"
expect "app/views reads a coming tool" app/tools/Tool.h \
  "CharacterView.cpp=$top/app/tools/Tool.h"
expect "app/views reads a test fixture" testsupport/views/ViewFixture.h \
  "CharacterView.cpp=$top/testsupport/views/ViewFixture.h"

subject=(kinovane_kit sdk sdk/kit)
expect "the SDK reads its own headers, the XML reader's, the COM servers' and the system's" pass \
  "FormatReading.cpp=$top/sdk/kit/FormatReading.h,$top/sdk/toolbase/ToolHelpers.h,$top/core/xml/XmlReader.h" \
  "PluginEntry.cpp=$top/components/comserver/Module.h,$top/core/system/ByteCursor.h"
expect "the SDK reads a header of the program" app/services/FileDialogs.h \
  "FormatReading.cpp=$top/sdk/kit/FormatReading.h,$top/app/services/FileDialogs.h"
expect "the SDK reads the character model" core/model/character/Character.h \
  "PluginEntry.cpp=$top/sdk/kit/../../core/model/character/Character.h"

subject=(kinovane_xml core/xml core/xml)
expect "the XML reader reads its own headers and the system's" pass \
  "XmlReader.cpp=$top/core/xml/XmlReader.h,$top/core/xml/XmlDocument.h,$top/core/system/ByteCursor.h"
expect "the XML reader reads the object model" core/objectmodel/schema/SchemaText.h \
  "XmlDocument.cpp=$top/core/xml/XmlDocument.h,$top/core/objectmodel/schema/SchemaText.h"

[ $failures -eq 0 ] || { echo "check-layers-test: $failures case(s) failed" >&2; exit 1; }
echo "check-layers-test: every case as expected"
