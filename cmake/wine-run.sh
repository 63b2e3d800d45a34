#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the project's prefix.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
exec wine "$@"
