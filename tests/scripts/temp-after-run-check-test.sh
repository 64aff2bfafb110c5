#!/usr/bin/env bash
# The check of what a test run left in the temporary folder (tests/scripts/temp-after-run-test.sh)
# run by the real CTest as the last test of a small run, in a temporary folder of this test's own:
#   - a folder a test of the run left there is named, also when a ctest run beside the run (as from
#     another terminal, in a later minute than the run's start) has rewritten CTest's log of the
#     run;
#   - a run that leaves nothing passes.
#   temp-after-run-check-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-tempcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/build"

# run LEAVE: a run of three tests: one leaving a folder in the temporary folder when LEAVE is 1, one
# running `ctest -N` in the build folder (with LEAVE, once the minute of the run's start has passed:
# a bounded wait on the clock, at most the rest of that minute), then the check.
run() {
  cat >"$work/build/CTestTestfile.cmake" <<CMAKE
add_test(leaves "/bin/sh" "-c" "[ $1 = 0 ] || mkdir \\"$work/tmp/tovan-left-1\\"")
add_test(beside "/bin/sh" "-c" "minute=\\\$(date +%M); i=0; [ $1 = 1 ] || i=700; while [ \\\$(date +%M) = \\\$minute ] && [ \\\$i -lt 700 ]; do sleep 0.1; i=\\\$((i+1)); done; ctest --test-dir \\"$work/build\\" -N >/dev/null")
set_tests_properties(beside PROPERTIES DEPENDS leaves)
add_test(temp_after_run "bash" "$project/tests/scripts/temp-after-run-test.sh" "$work/build")
set_tests_properties(temp_after_run PROPERTIES DEPENDS "leaves;beside")
CMAKE
  rm -rf "$work/tmp"/* "$work/build/Testing"
  (cd "$work/build" && TMPDIR=$work/tmp ctest --output-on-failure -j2 >"$work/out" 2>&1)
}

failures=0
if run 1 || ! grep -q "FAIL left in $work/tmp since the run started at .*: tovan-left-1" "$work/out"; then
  echo "FAIL a folder left by a test, with a ctest run beside in a later minute, went unnamed:"
  cat "$work/out"
  failures=$((failures + 1))
else
  echo "ok   a folder left by a test is named, with a ctest run beside in a later minute"
fi
if ! run 0; then
  echo "FAIL a run that left nothing did not pass:"
  cat "$work/out"
  failures=$((failures + 1))
else
  echo "ok   a run that left nothing passes"
fi
((failures == 0))
