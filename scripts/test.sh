#!/usr/bin/env bash
# Installs what is missing, then runs the checks in six stages, each announced in one line as it
# starts (--stage chooses some of them; all six by default):
#   layer-check        the layers of the source tree (scripts/check-layers.sh)
#   sanitizers         the unit test programs (CTest label unit) built with AddressSanitizer and
#                      UBSan in build-asan; nothing else runs there
#   thread-sanitizer   the threaded test programs under ThreadSanitizer (scripts/tsan.sh,
#                      build-tsan)
#   fuzz               every fuzz target for a few seconds (scripts/fuzz.sh, build-fuzz)
#   build              the test build (build: RelWithDebInfo, every program)
#   tests              every test of the test build, once: the unit tests, the integration tests
#                      (local servers, the real client under Xvfb) and the scripts' own checks
# and ends with a table of each stage, its time and its result; a failed stage's line names its
# failed tests (or fuzz targets). A failed stage does not stop the later ones (the tests stage is
# skipped after a failed build); the run then ends with exit 1.
#   bash scripts/test.sh [--stage NAME[,NAME...]]... [--list-stages]
#     --stage NAME    run only the stages named (repeatable, or a comma list), in the order above;
#                     without the build stage, the tests stage runs the test build as it is
#                     (`--stage build,tests` brings it up to date first)
#     --list-stages   print the stages' names and what each runs, then end
#   TOVAN_JOBS=N sets the parallel build and test jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

# The stages: the name --stage takes (and the table shows), and what the stage runs.
names=(layer-check sanitizers thread-sanitizer fuzz build tests)
steps=(layer_check sanitizers thread_sanitizer fuzz test_build tests)

# Prints the stages' part of the usage above: a name and what it runs, a line each.
list_stages() {
  script_usage "$0" | sed -n '/^  [a-z][a-z-]*  /,/^[a-z]/{/^  /p}' | sed 's/^  //'
}

chosen=(0 0 0 0 0 0)
choose() {
  local name known words
  IFS=, read -ra words <<<"$1"
  ((${#words[@]})) || { echo "test.sh: --stage needs a stage's name (see --list-stages)" >&2; exit 2; }
  for name in "${words[@]}"; do
    known=0
    for i in "${!names[@]}"; do
      [ "${names[i]}" = "$name" ] && { chosen[i]=1; known=1; }
    done
    ((known)) || { echo "test.sh: no stage \"$name\" (see --list-stages)" >&2; exit 2; }
  done
}
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --list-stages) list_stages; exit 0 ;;
    --stage) need_value test.sh "$@"; choose "$2"; shift 2 ;;
    --stage=*) choose "${1#*=}"; shift ;;
    *) unknown_option test.sh "$1" ;;
  esac
done
if [[ " ${chosen[*]} " != *" 1 "* ]]; then
  chosen=(1 1 1 1 1 1)
fi
jobs=$(tovan_jobs test.sh)

bash scripts/install-deps.sh test

# Ninja for new build folders (those made earlier keep their generator); line tables only for the
# debug information of every test build (sanitizer reports keep functions, files and lines).
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
export TOVAN_JOBS=$jobs
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovan-test-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Configures build folder $1 with the further CMake options; its output is shown only when it fails.
configure() {
  local build=$1
  shift
  cmake -S . -B "$build" "$@" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; return 1; }
}

# What failed in a stage, for its line in the table: a stage writes the names (one a line) into
# $failures; CTest's list of the tests that failed in its last run is one.
failures=$scratch/failures
ctest_failures() { local file=$1/Testing/Temporary/LastTestsFailed.log; rm -f "$file"; echo "$file"; }
note_failures() { [ ! -f "$1" ] || sed 's/^[0-9]*://' "$1" >>"$failures"; }

layer_check() { bash scripts/check-layers.sh; }

# The unit test programs alone: the scripts' checks and the programs that start servers run once,
# in the tests stage.
sanitizers() {
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVAN_SANITIZE=ON -DTOVAN_BENCHMARKS=OFF \
    -DTOVAN_LINE_TABLES=ON
  cmake --build build-asan -j"$jobs" --target unit_tests
  local list
  list=$(ctest_failures build-asan)
  (cd build-asan && LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
    ctest --output-on-failure -j"$jobs" -L '^unit$') || { note_failures "$list"; return 1; }
}

# Each build variant in a folder of its own, holding only the programs it covers; the fuzz targets
# run a few seconds each so they stay built and working (`bash scripts/fuzz.sh 600`: ten minutes).
thread_sanitizer() {
  local list
  list=$(ctest_failures build-tsan)
  bash scripts/tsan.sh || { note_failures "$list"; return 1; }
}
fuzz() {
  bash scripts/fuzz.sh 3 | tee "$scratch/fuzz.out" ||
    { sed -n 's/^FINDING in \([^:]*\):.*/\1/p' "$scratch/fuzz.out" >>"$failures"; return 1; }
}

test_build() {
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_LINE_TABLES=ON
  cmake --build build -j"$jobs"
}
# Without the build stage (chosen[4]) the test build is taken as it is, when there is one.
tests() {
  if ((!chosen[4])) && [ ! -f build/CTestTestfile.cmake ]; then
    echo "test.sh: there is no test build in build yet: run the build stage first" \
      "(--stage build,tests)" >&2
    return 1
  fi
  local list
  list=$(ctest_failures build)
  (cd build && ctest --output-on-failure -j"$jobs") || { note_failures "$list"; return 1; }
}

# "FAILED" with what failed: the first three names and how many more, else the exit status.
failed_result() {
  local status=$1 shown more
  if [ ! -s "$failures" ]; then
    echo "FAILED (exit $status)"
    return
  fi
  shown=$(head -n 3 "$failures" | paste -sd, - | sed 's/,/, /g')
  more=$(($(wc -l <"$failures") - 3))
  if ((more > 0)); then
    echo "FAILED: $shown and $more more"
  else
    echo "FAILED: $shown"
  fi
}

run_started=$SECONDS
rows=()
failed=0
count=0
for i in "${!names[@]}"; do ((chosen[$i])) && count=$((count + 1)); done
number=0
build_result=""
for i in "${!steps[@]}"; do
  ((chosen[$i])) || continue
  name=${names[$i]}
  number=$((number + 1))
  if [ "$name" = tests ] && [ -n "$build_result" ] && [ "$build_result" != passed ]; then
    rows+=("$(printf '%-18s %-6s %s' "$name" - "skipped (no build)")")
    continue
  fi
  echo "=== Stage $number/$count: $name…"
  started=$SECONDS
  : >"$failures"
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
  if ((status == 0)); then
    result=passed
  else
    result=$(failed_result "$status")
    failed=1
  fi
  [ "$name" != build ] || build_result=$result
  rows+=("$(printf '%-18s %-6s %s' "$name" "$(printf '%d:%02d' $((elapsed / 60)) $((elapsed % 60)))" \
    "$result")")
done

echo
printf '%-18s %-6s %s\n' stage time result
printf '%s\n' "${rows[@]}"
total=$((SECONDS - run_started))
printf '%-18s %-6s %s\n' all "$(printf '%d:%02d' $((total / 60)) $((total % 60)))" \
  "$( ((failed)) && echo FAILED || echo passed)"
exit $failed
