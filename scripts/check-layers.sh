#!/usr/bin/env bash
# Refuses an include that runs the wrong way: every header an object of a
# library or program read (as the compiler recorded it) must lie in the
# object's own area or in an area that area may use (cmake/Layers.cmake; the
# configure step writes the map and the targets into the build folder).
# Test programs, benchmarks and test support are not checked. Run after a build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
. scripts/env.sh
build=$(cd "$KINOVANE_BUILD" && pwd)
top=$(pwd)
[ -f "$build/layers/targets.txt" ] || { echo "check-layers: configure and build first" >&2; exit 2; }

ninja -C "$build" -t deps | awk -v top="$top/" -v build="$build/" \
    -v areas="$build/layers/areas.txt" -v targets="$build/layers/targets.txt" '
  # The path without "." and ".." steps.
  function normal(path,    n, parts, out, depth, i) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; ++i) {
      if (parts[i] == "." || (parts[i] == "" && i > 1)) continue
      if (parts[i] == ".." && depth > 0) { --depth; continue }
      out[++depth] = parts[i]
    }
    path = out[1]
    for (i = 2; i <= depth; ++i) path = path "/" out[i]
    return path
  }
  function area_of(path,    a, best) {
    best = ""
    for (a in uses)
      if ((path == a || index(path, a "/") == 1) && length(a) > length(best))
        best = a
    return best
  }
  function allowed(from, to,    n, list, i) {
    if (from == to) return 1
    n = split(uses[from], list, " ")
    for (i = 1; i <= n; ++i)
      if (list[i] == to || list[i] == "ALL") return 1
    return 0
  }
  BEGIN {
    while ((getline line < areas) > 0) {
      n = split(line, f, " ")
      uses[f[1]] = ""
      for (i = 2; i <= n; ++i) uses[f[1]] = uses[f[1]] " " f[i]
    }
    while ((getline line < targets) > 0) {
      split(line, f, " ")
      area[f[1]] = f[2]
    }
    bad = 0
  }
  /^[^ ]/ {
    object = $1; sub(/:$/, "", object)
    target = ""
    if (match(object, /CMakeFiles\/[^\/]+\.dir\//)) {
      target = substr(object, RSTART + 11, RLENGTH - 16)
    }
    from = (target in area) ? area[target] : ""
    next
  }
  from != "" && NF == 1 {
    header = $1
    if (index(header, "/") != 1) header = build header
    header = normal(header)
    if (index(header, build) == 1) rel = substr(header, length(build) + 1)
    else if (index(header, top) == 1) rel = substr(header, length(top) + 1)
    else next
    to = area_of(rel)
    if (to == "" || allowed(from, to)) next
    key = target " " rel
    if (key in seen) next
    seen[key] = 1
    printf "  %s (%s) includes %s (%s), from %s\n", target, from, rel, to, object
    bad = 1
  }
  END { exit bad }
' || { echo "check-layers: includes that run the wrong way (the map is in cmake/Layers.cmake)" >&2; exit 1; }
echo "check-layers: every include runs the way the map allows"
