#!/usr/bin/env bash
# Installs what is missing (every package of scripts/install-deps.sh, the
# tools of the tests too), builds and runs every test: once as a normal
# build with warnings as errors (the tree is clean of -Wall -Wextra), once
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang, without the
# windows, whose toolkit is not instrumented; the same build makes the fuzz
# targets), and the conversion run's tests once more under ThreadSanitizer.
# Window tests run on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
display=(xvfb-run -a -s "-screen 0 1280x1024x24")

# Line tables only (-g1): traces keep their lines, at far less compile and link time.
# Tests and benchmarks on: scripts/run.sh may have made the folder without them.
bash scripts/build.sh build -DQM_WERROR=ON -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 -LE gui)
# The window tests share one virtual display, fewer at a time. Now and then
# the toolkit cannot open the display at start (a clear "no display"
# failure): such a test is run again, up to three times in all.
(cd build && "${display[@]}" ctest --output-on-failure -j 2 --timeout 600 -L gui --repeat until-pass:3)

CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DQM_SANITIZE=ON -DQM_FUZZ=ON \
  -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=OFF -DQM_BUILD_GUI=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
(cd build-fuzz && "${display[@]}" ctest --output-on-failure -j "$jobs" --timeout 900)

# The run's worker thread and the view it reports to under ThreadSanitizer:
# only the run's test program and the interpreter stand-ins are built.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_BUILD_BENCH=OFF \
  -DQM_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target conversion_run_test fake_gs fake_gs_partial
(cd build-tsan/tests/app && LC_ALL=C.UTF-8 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ./conversion_run_test)

# Every fuzz target for a short while, from the instrumented build above.
bash scripts/fuzz.sh 10
