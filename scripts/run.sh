#!/usr/bin/env bash
# run.sh [--dry-run] [FOLDER]: installs what building and running the
# program need (not the tools of the tests), builds the program alone with
# its help file and icons into FOLDER (default: build) and starts it. A new
# folder is configured without tests and benchmarks; one that
# scripts/test.sh configured keeps them, but they are not built here.
# --dry-run prints the commands instead of running them.
set -euo pipefail
cd "$(dirname "$0")/.."
dry=0
if [ "${1:-}" = "--dry-run" ]; then
  dry=1
  shift
fi
dir=${1:-build}

install=(bash scripts/install-deps.sh --run)
configure=(cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  configure+=(-DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF)
fi
build=(cmake --build "$dir" -j "$(nproc)" --target quellmark)
start=("$dir/app/quellmark")

if [ $dry -eq 1 ]; then
  for command in install configure build start; do
    declare -n words=$command
    printf '%q ' "${words[@]}"
    echo
  done
  exit 0
fi
"${install[@]}"
"${configure[@]}" >/dev/null
"${build[@]}"
exec "${start[@]}"
