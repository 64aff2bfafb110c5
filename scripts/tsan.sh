#!/usr/bin/env bash
# Builds the threaded unit test programs with clang's ThreadSanitizer in build-tsan (a build
# folder of its own) and runs them. Races inside Qt that TSan cannot see the locking of are
# suppressed in tests/tsan.supp, each entry with its reason; a race in our own code fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TOVAN_JOBS:-3}

# The threaded test programs; one line each.
programs=(
  platform_tests
  core_tests
  feed_unit_tests
  feed_tests
  webapi_unit_tests
  webapi_tests
)

CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_TSAN=ON \
  -DTOVAN_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target "${programs[@]}"

export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
pattern="^($(IFS='|'; echo "${programs[*]}"))\$"
(cd build-tsan && ctest -j"$jobs" --output-on-failure -R "$pattern")
