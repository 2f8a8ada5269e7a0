#!/usr/bin/env bash
# replay.sh TARGET SEEDS_SCRIPT CORPUS_DIR [OPTION...]: makes the seed corpus
# afresh and runs the target over it, with the options given.
set -euo pipefail
target=$1 seeds=$2 corpus=$3
shift 3
rm -rf "$corpus"
mkdir -p "$corpus"
bash "$seeds" "$corpus"
exec "$target" "$@" "$corpus"
