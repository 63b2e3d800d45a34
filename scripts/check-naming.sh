#!/usr/bin/env bash
# Checks the names of the project's C++ code against .clang-tidy's naming
# rule (clang-tidy readability-identifier-naming over the compile commands of
# a configured and built tree, the precompiled header read as plain text). A
# source clang-tidy cannot read fails the check: its names went unchecked.
# Names the IDL gives (parameters and methods named as in the IDL files,
# property accessors get_/put_/putref_, interface and class IDs) and the names
# the standard library asks of an allocator keep their form and are not
# reported. CMAKE_BUILD_PARALLEL_LEVEL limits the clang-tidy processes at once.
#   check-naming.sh                every source of the build
#   check-naming.sh FILE...        these sources (and the headers they include)
#   check-naming.sh --since REF    the sources changed since REF (e.g. origin/main)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
. scripts/env.sh
top=$(pwd)
build=$(cd "$KINOVANE_BUILD" && pwd)
command -v clang-tidy >/dev/null || { echo "check-naming: clang-tidy is missing (apt-get install clang-tidy)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "check-naming: configure and build first" >&2; exit 2; }

# The sources the build compiles (generated ones aside).
mapfile -t compiled < <(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/.*"file": *"//; s/"$//' |
  grep "^$top/" | grep -v "^$build/" | grep -E '\.(cpp|c)$' | sort -u)
if [ "${1:-}" = "--since" ]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$2" -- '*.cpp' '*.h' | sed "s|^|$top/|")
  files=()
  for f in "${compiled[@]}"; do
    for c in "${changed[@]}"; do
      # A changed header checks the sources beside it.
      if [ "$f" = "$c" ] || { [ "${c%.h}" != "$c" ] && [ "${f%.*}" = "${c%.h}" ]; }; then files+=("$f"); break; fi
    done
  done
  # A changed header with no source beside it checks the first source that
  # includes it.
  for c in "${changed[@]}"; do
    if [ "${c%.h}" = "$c" ] || printf '%s\n' "${files[@]}" | grep -q -F -x -e "${c%.h}.cpp"; then continue; fi
    name=$(basename "$c" | sed 's/\./\\./g')
    user=$(grep -l -E "^#include [\"<]([^\">]*/)?$name[\">]" "${compiled[@]}" | head -1 || true)
    if [ -n "$user" ] && ! printf '%s\n' "${files[@]}" | grep -q -F -x -e "$user"; then files+=("$user"); fi
  done
elif [ $# -gt 0 ]; then
  files=()
  for f in "$@"; do files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
else
  files=("${compiled[@]}")
fi
[ ${#files[@]} -gt 0 ] || { echo "check-naming: nothing to check"; exit 0; }

# clang reads the mingw compiler's own C++ library headers.
cxx=$(grep -m1 -o '"command": *"[^ ]*' "$build/compile_commands.json" | sed 's/.*"command": *"//')
[ -x "$cxx" ] || cxx=$(command -v x86_64-w64-mingw32-g++-posix)
extra=(--extra-arg=--target=x86_64-w64-mingw32)
while read -r dir; do
  case "$dir" in */include/c++*) extra+=("--extra-arg=-isystem$dir") ;; esac
done < <("$cxx" -E -x c++ - -v </dev/null 2>&1 | sed -n '/#include <...> search starts here/,/End of search/p' | sed 's/^ *//')

# clang cannot read the compiler's precompiled header (the .gch beside the
# header each command includes first) and then checks nothing in the source.
# The commands are read from a copy that includes that header's plain text.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r header; do
  cp "$header" "$work/$(basename "$(dirname "$header")" .dir).hxx"
done < <(find "$build" -path '*/CMakeFiles/*.dir/cmake_pch.hxx')
sed -e 's| -Winvalid-pch||g' \
    -e "s|-include [^ \"]*/CMakeFiles/\([A-Za-z0-9_]*\)\.dir/cmake_pch\.hxx|-include $work/\1.hxx|g" \
    "$build/compile_commands.json" >"$work/compile_commands.json"
if grep -q 'cmake_pch\.hxx[ "]' "$work/compile_commands.json"; then
  echo "check-naming: a command still includes a precompiled header" >&2
  exit 2
fi

# Every name that appears in an IDL file.
idl_names=$(git ls-files '*.idl' | xargs cat | grep -o '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
out="$work/names"
status=0
# Sources that share a compile command are read in batches, the system
# headers once for many (scripts/naming-batches.py); the batch files need the
# naming rule beside them.
cp .clang-tidy "$work/.clang-tidy"
printf '%s\n' "${files[@]}" | python3 scripts/naming-batches.py "$work" "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -- --quiet \
  --header-filter="^$top/(app|components|core|interfaces|plugins|renderers|testsupport|uikit)/" "${extra[@]}" \
  >"$work/tidy" || status=$?
# A source clang could not read is a source whose names went unchecked.
if [ "$status" -ne 0 ] || grep -q -E ': (fatal )?error: |^Error while processing' "$work/tidy"; then
  grep -E ': (fatal )?error: |^Error while processing' "$work/tidy" | sort -u >&2 || true
  echo "check-naming: clang-tidy could not read every source (exit $status): its names went unchecked" >&2
  exit 2
fi
grep -E '^/.*: warning: invalid case style' "$work/tidy" | sort -u >"$out" || true
# Asked about changed files, it answers for their names only: a header they
# include is checked where it changes.
if [ "${1:-}" = "--since" ]; then
  printf '%s:\n' "${changed[@]}" >"$out.paths"
  grep -F -f "$out.paths" "$out" >"$out.kept" || true
  mv "$out.kept" "$out"
fi
problems=$(awk -v names="$idl_names" '
  BEGIN {
    n = split(names, list, "\n"); for (i = 1; i <= n; ++i) idl[list[i]] = 1
    # Names the standard library asks of an allocator.
    std["allocate"] = std["deallocate"] = 1
    # Names a protocol outside the naming rule fixes: range-for asks for
    # begin/end, an out-parameter accessor is put, window messages are named
    # as the system names its own, and the plug-in kit keeps the member names
    # that plug-ins derived from its classes use.
    n = split("begin end put WM_RUNTASK " \
              "p m_refCount m_cookie m_spViewer m_spEditChar m_listeners m_pparent", given, " ")
    for (i = 1; i <= n; ++i) std[given[i]] = 1
  }
  {
    name = $0; sub(/.*invalid case style for [a-z ]* \047/, "", name); sub(/\047.*/, "", name)
    kind = $0; sub(/.*invalid case style for /, "", kind); sub(/ \047.*/, "", kind)
    # Names the IDL gives: its parameters and methods, the accessors it
    # generates for properties, and the IDs of its interfaces and classes.
    # An IDL name excuses only a method, function or parameter: a member or
    # a variable that happens to share a name with something in an IDL file
    # follows the rule like any other.
    if (name in idl && kind ~ /(method|function|parameter)$/) next
    if (name ~ /^(get|put|putref)_/ || name ~ /^(IID|CLSID|LIBID|DIID)_/ || name in std) next
    print
  }' "$out")
if [ -n "$problems" ]; then
  printf '%s\n' "$problems"
  echo "check-naming: $(printf '%s\n' "$problems" | wc -l) names differ from .clang-tidy's naming rule" >&2
  exit 1
fi
echo "check-naming: ${#files[@]} sources follow .clang-tidy's naming rule"
