#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine with one
# virtual display and one persistent wineserver.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
bash scripts/setup.sh
# Wine's own error messages stay on for the tests: ctest shows a test's output
# only when it fails, and a process that Wine cannot start, or that ends before
# printing anything, then says why.
export WINEDEBUG="${WINEDEBUG:--all,err+all}"
# Test processes that draw through Direct3D or OpenGL were seen killed by Wine
# while exiting, after passing, on a busy machine: Mesa's software rasteriser
# starts a thread per processor in each of them, and tearing those down took too
# long. Two threads are plenty for the tests' small frames and exit quickly.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
. scripts/env.sh

# A file that differs from .clang-format fails the run before anything builds.
bash scripts/check-format.sh
bash scripts/build.sh
# Includes that run the wrong way fail the run (links already fail the build).
bash scripts/check-layers.sh
# A shared chore written again outside its owner fails the run (scripts/chores.txt).
bash scripts/check-chores.sh
# Names in the sources the newest commit changed follow .clang-tidy's naming
# rule. The whole tree (scripts/check-naming.sh with no arguments) costs about
# four processor-seconds a source, too much for every run on two cores.
if git rev-parse -q --verify HEAD~1 >/dev/null; then bash scripts/check-naming.sh --since HEAD~1; fi

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kinovane_stop_wine; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# Wine's desktop is started here, after the display exists; a persistent server
# then makes each test process start in a fraction of a second.
kinovane_start_wine
# Extra arguments go to ctest (`bash scripts/test.sh -R Suite` runs a part);
# KINOVANE_TEST_JOBS limits the parallel tests where other work shares the machine.
ctest --test-dir "$KINOVANE_BUILD" --output-on-failure -j "${KINOVANE_TEST_JOBS:-$(nproc)}" --timeout 120 "$@"
