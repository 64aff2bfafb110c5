#!/usr/bin/env bash
# Installs what is missing, then runs every check in six stages, each announced in one line as it
# starts:
#   layer check        scripts/check-layers.sh
#   sanitizers         the unit tests under AddressSanitizer and UBSan (build-asan)
#   thread sanitizer   the threaded test programs under ThreadSanitizer (scripts/tsan.sh, build-tsan)
#   fuzz               every fuzz target for a few seconds (scripts/fuzz.sh, build-fuzz)
#   build              the test build (build: RelWithDebInfo, every program)
#   tests              every test of the test build, the integration tests included
# and ends with a table of each stage, its result and its time. A failed stage does not stop the
# later ones (the tests stage needs the build); the run then ends with exit 1.
#   bash scripts/test.sh     TOVAN_JOBS=N sets the parallel build and test jobs (default: the
#                            number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

no_options test.sh "$@"
jobs=$(tovan_jobs test.sh)

bash scripts/install-deps.sh test

# Ninja for new build folders (those made earlier keep their generator); line tables only for the
# debug information of every test build (sanitizer reports keep functions, files and lines).
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
export TOVAN_JOBS=$jobs
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovan-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Configures build folder $1 with the further CMake options; its output is shown only when it fails.
configure() {
  local build=$1
  shift
  cmake -S . -B "$build" "$@" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; return 1; }
}

layer_check() { bash scripts/check-layers.sh; }

# Every unit test program (those without the integration label), and only those.
sanitizers() {
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVAN_SANITIZE=ON -DTOVAN_BENCHMARKS=OFF \
    -DTOVAN_LINE_TABLES=ON
  cmake --build build-asan -j"$jobs" --target unit_tests
  (cd build-asan && LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
    ctest --output-on-failure -j"$jobs" -LE integration)
}

# Each build variant in a folder of its own, holding only the programs it covers; the fuzz targets
# run a few seconds each so they stay built and working (`bash scripts/fuzz.sh 600`: ten minutes).
thread_sanitizer() { bash scripts/tsan.sh; }
fuzz() { bash scripts/fuzz.sh 3; }

test_build() {
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_LINE_TABLES=ON
  cmake --build build -j"$jobs"
}
tests() { (cd build && ctest --output-on-failure -j"$jobs"); }

run_started=$SECONDS
names=("layer check" sanitizers "thread sanitizer" fuzz build tests)
steps=(layer_check sanitizers thread_sanitizer fuzz test_build tests)
results=()
times=()
failed=0
for i in "${!steps[@]}"; do
  name=${names[$i]}
  if [ "$name" = tests ] && [ "${results[4]}" != passed ]; then
    results+=("skipped (no build)")
    times+=(-)
    continue
  fi
  echo "=== Stage $((i + 1))/${#steps[@]}: $name…"
  started=$SECONDS
  # A subshell of its own with errexit on: the stage stops at its first failing command, the run
  # goes on with the next stage.
  set +e
  (
    set -e
    "${steps[$i]}"
  )
  status=$?
  set -e
  elapsed=$((SECONDS - started))
  times+=("$(printf '%d:%02d' $((elapsed / 60)) $((elapsed % 60)))")
  if ((status == 0)); then
    results+=(passed)
  else
    results+=("FAILED (exit $status)")
    failed=1
  fi
done

echo
printf '%-18s %-20s %s\n' stage result time
for i in "${!names[@]}"; do
  printf '%-18s %-20s %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
done
total=$((SECONDS - run_started))
printf '%-18s %-20s %d:%02d\n' "all" "$( ((failed)) && echo FAILED || echo passed)" \
  $((total / 60)) $((total % 60))
exit $failed
