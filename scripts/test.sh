#!/usr/bin/env bash
# Installs what is missing, runs the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then builds Tovan normally and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-layers.sh

jobs=$(nproc)

# Every unit test program (those without the integration label), and only those, is built and
# run under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVAN_SANITIZE=ON -DTOVAN_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs" --target unit_tests
(cd build-asan && LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
    ctest --output-on-failure -j"$jobs" -LE integration)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
