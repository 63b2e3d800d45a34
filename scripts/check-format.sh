#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from the layout of
# .clang-format, naming each file and line. Fix with: clang-format -i FILE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
if git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run -Werror; then
  echo "check-format: every C++ file follows .clang-format"
else
  echo "check-format: the files above differ from .clang-format" >&2
  exit 1
fi
