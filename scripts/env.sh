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

# Starts a persistent wineserver and Wine's background services for the prefix.
# Services started later by a test process would inherit its output pipes and
# keep them open, so they are started here, with their output sent away.
kinovane_start_wine() {
  wineserver -p >/dev/null 2>&1
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
kinovane_stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}
