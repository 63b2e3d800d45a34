#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kinovane under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
bash scripts/setup.sh
. scripts/env.sh
bash scripts/build.sh
kinovane_wine "$KINOVANE_BUILD/bin/Kinovane.exe" "$@"
