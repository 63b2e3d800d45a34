#!/usr/bin/env bash
# The naming check sees through the build's precompiled header: it reports
# each bad name planted in a source compiled with the build's command (a
# table of kinds: class, struct, member, global, constant, enum, enumerator,
# function, parameter), passes a source that follows the rule and the forms
# it allows, and fails on a source clang-tidy cannot read. Sources that
# share a command are read in one batch: two that clash there (one helper
# name in both) are each still checked, and the clash fails nothing.
# Needs a configured and built tree (KINOVANE_BUILD).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${KINOVANE_BUILD:?the build folder}" && pwd)
export KINOVANE_BUILD="$build"
plant=$(mktemp -d "$build/check-naming-test.XXXXXX")
trap 'rm -rf "$plant"' EXIT
failed=0

# Each row: the kind clang-tidy names, the bad name, and its declaration.
# The planted sources take the command of the nearest source of the build,
# which includes the precompiled header first.
bad_names=(
  "class|planted_class|class planted_class {};"
  "struct|plantedRecord|struct plantedRecord {};"
  "public member|Planted_Field|struct CPublic { int Planted_Field = 0; };"
  "private member|plantedCount|class CPrivate { int plantedCount = 0; public: int Get() const { return plantedCount; } };"
  "private member|pVal|class CIdlName { int pVal = 0; public: int Get() const { return pVal; } };"
  "global variable|plantedTotal|int plantedTotal = 0;"
  "global constant|plantedLimit|const int plantedLimit = 4;"
  "class member|Planted_Shared|struct CShared { static int Planted_Shared; };"
  "enum|plantedKind|enum plantedKind { kPlantedOne };"
  "enum constant|PlantedTwo|enum PlantedFlags { kPlantedTwoOk, PlantedTwo };"
  "scoped enum constant|plantedThree|enum class PlantedScope { Good, plantedThree };"
  "function|planted_function|int planted_function() { return 0; }"
  "parameter|BadParameter|int PlantedCall(int BadParameter) { return BadParameter; }"
)
{
  echo "namespace kinovane {"
  for row in "${bad_names[@]}"; do echo "${row#*|*|}"; done
  echo "} // namespace kinovane"
} >"$plant/BadNames.cpp"
status=0
output=$(bash "$here/check-naming.sh" "$plant/BadNames.cpp" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: bad names answered $status, not 1"; failed=1; }
for row in "${bad_names[@]}"; do
  kind=${row%%|*}
  name=${row#*|}
  name=${name%%|*}
  grep -q "BadNames.cpp:.*invalid case style for $kind '$name'" <<<"$output" || {
    echo "FAIL: $kind '$name' not reported"
    failed=1
  }
done
[ "$failed" -eq 0 ] || printf '%s\n' "$output"

# The forms the rule allows, beside the plain ones: plain records and
# interfaces, the e-named enums and tag-named records of the interfaces, the
# platform's upper-case flags, a class's state reached from outside, and the
# names the IDL and the schemas give.
cat >"$plant/GoodNames.cpp" <<'CPP'
namespace kinovane {
class CPlanted {
public:
    int Count() const { return count_ + shared_; }
    int reached_ = 0;
    static inline int instances = 0;
    static const int kLimit = 4;

private:
    int count_ = 0;
    static inline int shared_ = 0;
};
struct PlantedRecord {
    int width = 0;
};
struct IPlantedSink {
    virtual void Fire() = 0;
};
struct tagPlantedVertex {
    float x;
};
class Import_planted_impl {};
enum ePlantedMode { modeIdle, kModeBusy, MODE_FLAG = 4 };
enum class PlantedScope { First, Second };
int g_plantedTotal = 0;
const int kPlantedLimit = 4;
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
status=0
output=$(bash "$here/check-naming.sh" "$plant/GoodNames.cpp" 2>&1) || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: good names answered $status"; printf '%s\n' "$output"; failed=1; }

cat >"$plant/Unreadable.cpp" <<'CPP'
int Unreadable( { return 0; }
CPP
status=0
output=$(bash "$here/check-naming.sh" "$plant/Unreadable.cpp" 2>&1) || status=$?
if [ "$status" -eq 0 ] || ! grep -q "could not read" <<<"$output"; then
  echo "FAIL: an unreadable source passed (answer $status)"; printf '%s\n' "$output"; failed=1
fi

# Two sources with one command, each with a helper of the same name and a bad
# name of its own: read together they clash, read alone each is fine. The
# check runs on a copy of the build's commands that names them.
mkdir -p "$plant/clash" "$plant/build"
for n in 1 2; do
  cat >"$plant/clash/Clash$n.cpp" <<CPP
namespace {
int Helper() { return $n; }
} // namespace
int clash_function$n() { return Helper(); }
CPP
done
while read -r pch; do
  mkdir -p "$plant/build/$(dirname "${pch#"$build"/}")"
  cp "$pch" "$plant/build/${pch#"$build"/}"
done < <(find "$build" -path "$plant" -prune -o -path '*/CMakeFiles/*.dir/cmake_pch.hxx' -print)
python3 - "$build/compile_commands.json" "$plant" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
plant = sys.argv[2]
model = next(e for e in entries if e["file"].endswith(".cpp") and "cmake_pch.hxx" in e["command"])
head = model["command"][:model["command"].rindex(" -o ")]
json.dump([{"directory": model["directory"], "file": "%s/clash/Clash%d.cpp" % (plant, n),
            "command": "%s -o Clash%d.o -c %s/clash/Clash%d.cpp" % (head, n, plant, n)} for n in (1, 2)],
          open(plant + "/build/compile_commands.json", "w"))
PY
status=0
output=$(KINOVANE_BUILD="$plant/build" bash "$here/check-naming.sh" "$plant/clash/Clash1.cpp" "$plant/clash/Clash2.cpp" 2>&1) ||
  status=$?
[ "$status" -eq 1 ] || { echo "FAIL: clashing sources answered $status, not 1"; failed=1; }
grep -q "naming-batches: 2 sources, [1-9][0-9]* batch runs" <<<"$output" ||
  { echo "FAIL: the two sources were not read in a batch"; failed=1; }
for n in 1 2; do
  grep -q "Clash$n.cpp:.*invalid case style for function 'clash_function$n'" <<<"$output" ||
    { echo "FAIL: clash_function$n not reported"; failed=1; }
done
[ "$failed" -eq 0 ] || { printf '%s\n' "$output"; exit 1; }
echo "check-naming test: planted names reported, good names passed, an unreadable source failed, a clash in a batch read alone"
