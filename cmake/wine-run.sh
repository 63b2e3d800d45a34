#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the project's prefix.
# A process that ends without a word still says how it ended, so a test that
# dies before printing anything leaves its exit status in the log.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
kinovane_wine "$@"
status=$?
if [ "$status" -ne 0 ]; then
  printf 'wine-run: %s ended with status %d (0x%x)\n' "$(basename "$1")" "$status" "$status" >&2
fi
exit "$status"
