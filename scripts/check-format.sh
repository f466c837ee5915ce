#!/usr/bin/env bash
# Fails when a C++ source in the repository differs from .clang-format's style,
# naming the file and the lines. "check-format.sh --fix" formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: the sources above differ from .clang-format (scripts/check-format.sh --fix formats them)" >&2
  exit 1
fi
