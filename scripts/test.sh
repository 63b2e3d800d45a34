#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine with one
# virtual display and one persistent wineserver.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
# Wine's own error messages stay on for the tests: ctest shows a test's output
# only when it fails, and a process that Wine cannot start, or that ends before
# printing anything, then says why.
export WINEDEBUG="${WINEDEBUG:--all,err+all}"
# Two runs on one prefix would share its wineserver and so its desktop: each
# would move the other's pointer, and the first to end would stop the server
# under the other. A second run on the prefix waits for the first. The lock is
# held by flock alone (-o), so a server left running never keeps it.
. scripts/env.sh
if [ "${KINOVANE_PREFIX_LOCKED:-}" != "$WINEPREFIX" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  export KINOVANE_PREFIX_LOCKED="$WINEPREFIX"
  if ! flock -n "$WINEPREFIX.lock" true; then
    echo "test: another run uses $WINEPREFIX; this one waits for it to end"
  fi
  exec flock -o "$WINEPREFIX.lock" bash "$here/test.sh" "$@"
fi
bash scripts/setup.sh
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
# Names follow .clang-tidy's naming rule in every source changed since the
# branch point: where HEAD left its upstream, else main. A checkout that is
# the tip of them (CI's clean clone of main) checks what came since main
# before its newest merge: the branch merged last and every commit after it;
# with no merge at all, the whole tree. The whole tree costs too much for
# every run on two cores (README.md): scripts/check-naming.sh checks it by hand.
naming_base=
for ref in '@{upstream}' main origin/main; do
  if git rev-parse -q --verify "$ref^{commit}" >/dev/null 2>&1; then
    point=$(git merge-base HEAD "$ref" 2>/dev/null || true)
    if [ -n "$point" ] && [ "$point" != "$(git rev-parse HEAD)" ]; then naming_base=$point; break; fi
  fi
done
if [ -z "$naming_base" ]; then
  merge=$(git rev-list --first-parent --merges -n 1 HEAD)
  [ -z "$merge" ] || naming_base=$(git rev-parse "$merge^1")
fi
if [ -n "$naming_base" ]; then bash scripts/check-naming.sh --since "$naming_base"; else bash scripts/check-naming.sh; fi

# Xvfb chooses a free display itself and names it once it accepts clients.
# Choosing one here first raced with runs starting at the same moment: the
# loser's Xvfb failed, and both runs' tests then moved one pointer.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null; }
xvfb=$XVFB_PID
cleanup() { kinovane_stop_wine; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
display=
read -r -t 60 -u "${XVFB[0]}" display || true
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
  echo "test: Xvfb started no display" >&2
  exit 1
fi
export DISPLAY=":$display"

# Wine's desktop is started here, after the display exists; a persistent server
# then makes each test process start in a fraction of a second.
kinovane_start_wine
# Extra arguments go to ctest (`bash scripts/test.sh -R Suite` runs a part);
# KINOVANE_TEST_JOBS limits the parallel tests where other work shares the machine.
ctest --test-dir "$KINOVANE_BUILD" --output-on-failure -j "${KINOVANE_TEST_JOBS:-$(nproc)}" --timeout 120 "$@"
