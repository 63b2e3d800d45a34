#!/usr/bin/env bash
# Checks the names of the project's C++ code against .clang-tidy's naming
# rule (clang-tidy readability-identifier-naming over the compile commands of
# a configured and built tree). Names the IDL gives (parameters and methods
# named as in the IDL files, property accessors get_/put_/putref_, interface
# and class IDs) and the names the standard library asks of an allocator keep
# their form and are not reported.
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

# Every name that appears in an IDL file.
idl_names=$(git ls-files '*.idl' | xargs cat | grep -o '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
  --header-filter="^$top/(app|components|core|interfaces|plugins|testsupport|uikit)/" "${extra[@]}" 2>/dev/null |
  grep -E '^/.*: warning: invalid case style' | sort -u >"$out" || true
# Asked about changed files, it answers for their names only: a header they
# include is checked where it changes.
if [ "${1:-}" = "--since" ]; then
  printf '%s:\n' "${changed[@]}" >"$out.paths"
  grep -F -f "$out.paths" "$out" >"$out.kept" || true
  mv "$out.kept" "$out"
  rm -f "$out.paths"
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
    # Names the IDL gives: its parameters and methods, the accessors it
    # generates for properties, and the IDs of its interfaces and classes.
    if (name in idl || name ~ /^(get|put|putref)_/ || name ~ /^(IID|CLSID|LIBID|DIID)_/ || name in std) next
    print
  }' "$out")
if [ -n "$problems" ]; then
  printf '%s\n' "$problems"
  echo "check-naming: $(printf '%s\n' "$problems" | wc -l) names differ from .clang-tidy's naming rule" >&2
  exit 1
fi
echo "check-naming: ${#files[@]} sources follow .clang-tidy's naming rule"
