#!/usr/bin/env bash
# The naming check sees through the build's precompiled header: it reports
# each bad name planted in a source compiled with the build's command, passes
# a source that follows the rule, and fails on a source clang-tidy cannot read.
# Needs a configured and built tree (KINOVANE_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${KINOVANE_BUILD:?the build folder}" && pwd)
export KINOVANE_BUILD="$build"
plant=$(mktemp -d "$build/check-naming-test.XXXXXX")
trap 'rm -rf "$plant"' EXIT

# The planted sources take the command of the nearest source of the build,
# which includes the precompiled header first.
cat >"$plant/BadNames.cpp" <<'CPP'
namespace kinovane {
class CPlanted {
public:
    int Count() const { return plantedCount + pVal; }

private:
    int plantedCount = 0;
    int pVal = 0; // an IDL parameter's name does not excuse a member
};
int planted_function(int BadParameter)
{
    return BadParameter + CPlanted().Count();
}
} // namespace kinovane
CPP
cat >"$plant/GoodNames.cpp" <<'CPP'
namespace kinovane {
class CPlanted {
public:
    int Count() const { return count_; }

private:
    int count_ = 0;
};
int PlantedFunction(int goodParameter)
{
    return goodParameter + CPlanted().Count();
}
// A parameter keeps the name the IDL gives it.
int PlantedAccessor(int pVal)
{
    return pVal;
}
} // namespace kinovane
CPP
cat >"$plant/Unreadable.cpp" <<'CPP'
int Unreadable( { return 0; }
CPP

failed=0
status=0
output=$(bash "$here/check-naming.sh" "$plant/BadNames.cpp" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: bad names answered $status, not 1"; failed=1; }
for name in "'plantedCount'" "'pVal'" "'planted_function'" "'BadParameter'"; do
  grep -q "BadNames.cpp:.*invalid case style.*$name" <<<"$output" || { echo "FAIL: $name not reported"; failed=1; }
done
grep -q "4 names differ" <<<"$output" || { echo "FAIL: not four names reported"; failed=1; }
[ "$failed" -eq 0 ] || printf '%s\n' "$output"

status=0
output=$(bash "$here/check-naming.sh" "$plant/GoodNames.cpp" 2>&1) || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: good names answered $status"; printf '%s\n' "$output"; failed=1; }

status=0
output=$(bash "$here/check-naming.sh" "$plant/Unreadable.cpp" 2>&1) || status=$?
if [ "$status" -eq 0 ] || ! grep -q "could not read" <<<"$output"; then
  echo "FAIL: an unreadable source passed (answer $status)"; printf '%s\n' "$output"; failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "check-naming test: planted names reported, good names passed, an unreadable source failed"
