#!/usr/bin/env bash
# Installs what is missing, runs the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded test programs under ThreadSanitizer and every fuzz
# target briefly, then builds Tovan normally and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
bash scripts/check-layers.sh

jobs=$(nproc)
# Ninja for new build folders (those made earlier keep their generator); line tables only for the
# debug information of every test build (sanitizer reports keep functions, files and lines).
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

# Every unit test program (those without the integration label), and only those, is built and
# run under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVAN_SANITIZE=ON -DTOVAN_BENCHMARKS=OFF \
  -DTOVAN_LINE_TABLES=ON
cmake --build build-asan -j"$jobs" --target unit_tests
(cd build-asan && LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
    ctest --output-on-failure -j"$jobs" -LE integration)

# The threaded test programs under ThreadSanitizer, and every fuzz target for a few seconds so
# they stay built and working (`bash scripts/fuzz.sh 600` runs each for ten minutes); each build
# variant in a folder of its own, holding only the programs it covers.
TOVAN_JOBS=$jobs bash scripts/tsan.sh
TOVAN_JOBS=$jobs bash scripts/fuzz.sh 3

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_LINE_TABLES=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
