# Environment shared by the project's scripts (sourced, not run).
export KINOVANE_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/kinovane"
export WINEPREFIX="${KINOVANE_WINEPREFIX:-$KINOVANE_CACHE/wine64}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# Precompiled headers are only cached when ccache is told to trust them.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Clones in other folders share the cache: paths are hashed relative to the checkout.
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_NOHASHDIR=1
export KINOVANE_BUILD="${KINOVANE_BUILD:-build}"

# Runs a Windows program under Wine with the address space laid out the same
# every time. Debian's Wine starts without a preloader, so the kernel places the
# loader's heap at a random address below 4 GB; now and then it lands on the
# page Wine needs for the shared user data (0x7FFE0000) and the process dies at
# start-up with "failed to map the shared user data". Without randomisation the
# heap starts right after the loader, far below that page.
kinovane_wine() {
  setarch "$(uname -m)" -R wine "$@"
}

# Starts a persistent wineserver and Wine's background services for the prefix.
# Services started later by a test process would inherit its output pipes and
# keep them open, so they are started here, with their output sent away.
#
# Wine gives the desktop (explorer.exe /desktop) to the processes that use it
# and shuts it down a moment after the last one leaves; the next process then
# starts a new one. Test processes that start while a desktop is shutting down
# can wait for it forever, so one console process is kept attached to the
# desktop for the whole run: it reads its input from this shell, and ends when
# the shell closes that input or the server is stopped.
kinovane_start_wine() {
  # A server already running for this prefix (the program's, started by
  # scripts/run.sh) answers 2: the tests then share it instead of the script
  # ending without a word. Test runs on one prefix take turns (scripts/test.sh).
  wineserver -p >/dev/null 2>&1 || echo "wine: using the wineserver already running for $WINEPREFIX"
  exec {KINOVANE_DESKTOP_HOLDER}> >(kinovane_wine cmd /k >/dev/null 2>&1)
  kinovane_wine cmd /c exit >/dev/null 2>&1 </dev/null || echo "wine: the prefix $WINEPREFIX did not start a process"
}
kinovane_stop_wine() {
  if [ -n "${KINOVANE_DESKTOP_HOLDER:-}" ]; then
    exec {KINOVANE_DESKTOP_HOLDER}>&-
    unset KINOVANE_DESKTOP_HOLDER
  fi
  wineserver -k >/dev/null 2>&1 || true
}
