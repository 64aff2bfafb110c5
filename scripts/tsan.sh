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
source scripts/build-lib.sh

junit=()
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --junit) need_value tsan.sh "$@"; junit=(--output-junit "$(cd "$called_from" && realpath -m -- "$2")"); shift 2 ;;
    *) unknown_option tsan.sh "$1" ;;
  esac
done
jobs=$(TOVAN_JOBS=${TOVAN_JOBS:-2} tovan_jobs tsan.sh)
symbolizer=$(tsan_symbolizer)
if [ ! -x "$symbolizer" ]; then
  echo "tsan.sh: no llvm-symbolizer${symbolizer:+ at $symbolizer} (Debian package llvm-14, which" \
    "\`bash scripts/install-deps.sh test\` installs): without it ThreadSanitizer's reports name no" \
    "function and tests/tsan.supp suppresses nothing" >&2
  exit 1
fi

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

# Child processes (QProcess, prosody) start through tests/support/TsanClone.cpp.
TSAN_OPTIONS=$(tsan_options)
export TSAN_OPTIONS
pattern="^($(IFS='|'; echo "${programs[*]}"))\$"
(cd build-tsan && ctest -j"$jobs" --output-on-failure -R "$pattern" "${junit[@]}")
