#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the fuzz targets with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, makes each seed corpus and runs every
# target for SECONDS (default 60) from it. CI runs it briefly; run it longer
# by hand. Crashes are written to build-fuzz/crashes/. A build-fuzz folder
# made by scripts/test.sh (which builds the tests there too) is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON \
    -DQM_SANITIZE=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
mkdir -p "$dir/crashes"
status=0
for seeds in fuzz/*_seeds.sh; do
  base=$(basename "$seeds" _seeds.sh)
  target="$dir/fuzz/${base}_fuzz"
  corpus="$dir/corpus/$base"
  rm -rf "$corpus" && mkdir -p "$corpus"
  bash "$seeds" "$corpus"
  echo "fuzzing $base for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -artifact_prefix="$dir/crashes/${base}-" -print_final_stats=0 "$corpus" >"$dir/$base.log" 2>&1; then
    echo "fuzz target $base failed:"; tail -n 40 "$dir/$base.log"; status=1
  fi
done
exit $status
