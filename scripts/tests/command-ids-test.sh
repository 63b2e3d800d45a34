#!/usr/bin/env bash
# The generator of CommandIds.h (cmake/GenerateCommandIds.cmake) over small
# user-interface files: the names it gives, what it ignores, the mistakes
# that stop the build, and a header left alone when its text is the same.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
generator="$here/../../cmake/GenerateCommandIds.cmake"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

generate() { cmake -DOUTPUT="$scratch/CommandIds.h" "-DSOURCES=$1" -P "$generator" 2>&1; }

cat >"$scratch/schema.xml" <<'EOF'
<schema>
  <Folder name="Scripts">
    <Folder name="SystemScripts"/>
    <Command name="Undo" CommandID="32917" Desc="Undo"/>
  </Folder>
</schema>
EOF
cat >"$scratch/ui.xml" <<'EOF'
<!-- <Command name="Commented" CommandID="1"/> names nothing -->
<schema>
  <Folder name="Scripts">
    <Folder name="FileScripts">
      <Command name="New" CommandID="32912" Key="N"/>
    </Folder>
    <Folder name="SmoothingGroupScripts">
      <Command name="DeleteUnused" CommandID="546"/>
    </Folder>
    <Folder name="MaterialScripts">
      <Command name="DeleteUnused" CommandID="549"/>
    </Folder>
  </Folder>
  <Menu name="MainMenu"><MenuItem name="New" Script="./Schema/Scripts/FileScripts/New"/></Menu>
</schema>
EOF

if output=$(generate "$scratch/schema.xml;$scratch/ui.xml"); then
  names=$(grep -o 'inline constexpr unsigned int [A-Za-z0-9]* = [0-9]*' "$scratch/CommandIds.h" | cut -d' ' -f5- | tr '\n' ',')
  want="kUndo = 32917,kFileNew = 32912,kSmoothingGroupDeleteUnused = 546,kMaterialDeleteUnused = 549,"
  [ "$names" = "$want" ] && echo "ok: names by folder and command, comments ignored" || fail "names: got $names, want $want"
  grep -qF '// ./Schema/Scripts/FileScripts/New' "$scratch/CommandIds.h" && echo "ok: each name shows its script's path" ||
    fail "the script paths are missing"
  touch -d '2000-01-01' "$scratch/CommandIds.h"
  generate "$scratch/schema.xml;$scratch/ui.xml" >/dev/null
  [ "$(stat -c %Y "$scratch/CommandIds.h")" = "$(date -d '2000-01-01' +%s)" ] &&
    echo "ok: the same text leaves the header untouched" || fail "an unchanged header was written again"
else
  fail "the generator refused good files: $output"
fi

# The menus of a resource script: each numbered item named by its words
# (inside a nested popup after the popup's words), the accelerator's text
# left out; a number named before is the same command shown again.
cat >"$scratch/menus.rc" <<'EOF'
#include "CommandIds.h"
/* 9 MENU BEGIN MENUITEM "Commented", 1 END */
IDM_EDITOR MENU
BEGIN
    POPUP "&Edit"
    BEGIN
        MENUITEM "Undo\tCtrl+Z", 32917 // named by the Command object
        MENUITEM "Insert &Frames...", 33180
        MENUITEM SEPARATOR
        MENUITEM "Find", 1000 + 1
        POPUP "Enable Keylists"
        BEGIN
            MENUITEM "All", 33201
        END
    END
END
IDM_ROWS MENU
{
    POPUP "Rows"
    {
        MENUITEM "Insert Rows", kInsertFrames
        MENUITEM "Insert More Rows", 33180
    }
}
EOF
if output=$(generate "$scratch/schema.xml;$scratch/menus.rc"); then
  names=$(grep -o 'inline constexpr unsigned int [A-Za-z0-9]* = [0-9]*' "$scratch/CommandIds.h" | cut -d' ' -f5- | tr '\n' ',')
  want="kUndo = 32917,kInsertFrames = 33180,kEnableKeylistsAll = 33201,"
  [ "$names" = "$want" ] && echo "ok: menu items named by their words, each number once" ||
    fail "menu names: got $names, want $want"
  if compiled=$(x86_64-w64-mingw32-windres -DIDM_EDITOR=1 -DIDM_ROWS=2 -I "$scratch" -O rc "$scratch/menus.rc" 2>&1); then
    grep -q 'MENUITEM "Insert Rows", 33180' <<<"$compiled" &&
      echo "ok: a resource script names a generated command" || fail "the menu's name was not its number: $compiled"
  else
    fail "windres refused the generated header: $compiled"
  fi
else
  fail "the generator refused good menus: $output"
fi

refuse() {
  local what=$1 want=$2 body=$3
  printf '<schema><Folder name="Scripts"><Folder name="EditScripts">%s</Folder></Folder></schema>\n' "$body" \
    >"$scratch/bad.xml"
  local output
  if output=$(generate "$scratch/bad.xml"); then
    fail "$what: the generator accepted it"
  elif ! tr -s ' \n' '  ' <<<"$output" | grep -qF "$want"; then # CMake wraps its messages
    fail "$what: expected \"$want\" in: $output"
  else
    echo "ok: $what stops the build"
  fi
}
refuse "a name given twice" "kEditCopy is given twice" \
  '<Command name="Copy" CommandID="1"/><Command name="Copy" CommandID="2"/>'
refuse "a number used twice" "CommandID 7 of ./Schema/Scripts/EditScripts/Paste is used twice" \
  '<Command name="Cut" CommandID="7"/><Command name="Paste" CommandID="7"/>'
refuse "a command without a number" "the command Cut has no CommandID" '<Command name="Cut"/>'
refuse "a name that is no identifier" "a tag without a plain name" '<Command name="Cut it" CommandID="3"/>'

refuse_menu() {
  local what=$1 want=$2 body=$3
  printf '%s\n' "$body" >"$scratch/bad.rc"
  local output
  if output=$(generate "$scratch/schema.xml;$scratch/bad.rc"); then
    fail "$what: the generator accepted it"
  elif ! tr -s ' \n' '  ' <<<"$output" | grep -qF "$want"; then
    fail "$what: expected \"$want\" in: $output"
  else
    echo "ok: $what stops the build"
  fi
}
refuse_menu "a menu item named like a Command object of another number" "kUndo is given twice" \
  'M MENU
BEGIN
  POPUP "Edit"
  BEGIN
    MENUITEM "Undo", 40001
  END
END'
refuse_menu "a menu item without words" "the item 40002 of M has no words" \
  'M MENU
BEGIN
  MENUITEM "...", 40002
END'
refuse_menu "a menu left open" "the menu M is not closed" \
  'M MENU
BEGIN
  MENUITEM "Redo", 40003'

[ $failures -eq 0 ] || { echo "command-ids-test: $failures case(s) failed" >&2; exit 1; }
echo "command-ids-test: every case as expected"
