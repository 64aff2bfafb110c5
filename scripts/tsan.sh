#!/usr/bin/env bash
# Builds the threaded test programs with clang's ThreadSanitizer in build-tsan (a build folder of
# its own; only these programs and what they link) and runs them. Locking that TSan cannot see is
# dealt with in tests/tsan.supp, each entry with its reason; a race in our own code fails the run.
#
#   bash scripts/tsan.sh [--junit FILE]   (TOVAN_JOBS, default 2: build and test jobs)
#     --junit FILE   CTest's JUnit report of the run into FILE too (the test command's report of
#                    what failed reads it)
set -euo pipefail
called_from=$PWD
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

junit=()
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --junit) need_value tsan.sh "$@"; junit=(--output-junit "$(cd "$called_from" && realpath -m -- "$2")"); shift 2 ;;
    *) unknown_option tsan.sh "$1" ;;
  esac
done
jobs=$(TOVAN_JOBS=${TOVAN_JOBS:-2} tovan_jobs tsan.sh)

# The threaded test programs; one line each.
programs=(
  platform_tests
  core_tests
  feed_unit_tests
  feed_tests
  webapi_unit_tests
  webapi_tests
  chat_unit_tests
  chat_tests
)

export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}  # for a new build folder
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_TSAN=ON \
  -DTOVAN_BENCHMARKS=OFF -DTOVAN_LINE_TABLES=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target "${programs[@]}"

# ignore_noninstrumented_modules: C library calls made from inside libraries built without the
# sanitizer (Qt, GLib, gloox, libcurl, ...) are theirs to order; ours are all still checked.
# Child processes (QProcess, prosody) start through tests/support/TsanClone.cpp.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 \
ignore_noninstrumented_modules=1"
pattern="^($(IFS='|'; echo "${programs[*]}"))\$"
(cd build-tsan && ctest -j"$jobs" --output-on-failure -R "$pattern" "${junit[@]}")
