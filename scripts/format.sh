#!/usr/bin/env bash
# format.sh [PATH...]: formats the C and C++ sources in place with the
# tree's .clang-format (every tracked source when no path is given).
# --check lists the files that are not formatted and exits with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files -- "$@" | grep -E '\.(c|cpp|h)$')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if [ $check -eq 1 ]; then
  status=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      status=1
    fi
  done
  exit $status
fi
clang-format --style=file -i "${files[@]}"
