#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format; `--fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq clang-format >/dev/null; else sudo apt-get install -y -qq clang-format >/dev/null; fi
}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
