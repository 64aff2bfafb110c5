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
# failed tests (or fuzz targets). Below the table, each failed test's own failure lines (a
# GoogleTest failure's file:line and message, a script check's FAIL lines and the lines its script
# says under its own name, such as "windows-e2e.sh: …", else the last lines of its output), for a
# real-client check the picture of the screen it took when it failed, and the commands that run
# just that test and just its failed cases as CTest ran them (its environment, folder and
# arguments; scripts/test-case.sh prints the latter). A failed stage
# does not stop the later ones (the tests stage is skipped after a failed build); the run then
# ends with exit 1.
#   bash scripts/test.sh [--stage NAME[,NAME...]]... [--list-stages]
#     --stage NAME    run only the stages named (repeatable, or a comma list), in the order above;
#                     the tests stage always brings the test build up to date first: choosing it
#                     chooses the build stage too (the table shows both)
#     --list-stages   print the stages' names and what each runs, then end
#   TOVAN_JOBS=N sets the parallel build and test jobs (default: the number of processors); the
#                   tests stage runs twice as many tests at once
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh
source scripts/build-lib.sh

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
# The tests run the programs of the sources as they are, never a build older than them.
((!chosen[5])) || chosen[4]=1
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
# A CTest stage names its build folder too ($scratch/tested); $rerun_env: what a stage sets around
# CTest (the same words as the stage's own), for the commands that run a failed test again by hand.
ctest_failures() { local file=$1/Testing/Temporary/LastTestsFailed.log; rm -f "$file"; echo "$file"; }
note_failures() {
  [ ! -f "$1" ] || sed 's/^[0-9]*://' "$1" >>"$failures"
  echo "$2" >"$scratch/tested"
}
lsan_options="suppressions=$PWD/tests/lsan.supp"
tsan_options=$(tsan_options)
rerun_env=(
  [1]="LSAN_OPTIONS=$lsan_options"
  [2]="TSAN_OPTIONS=$tsan_options"
)

# The report of a CTest stage's run: CTest's JUnit file (--output-junit), written once, when the run
# ends, to a file of this run's own. CTest's Testing/Temporary/LastTest.log is no such record: any
# other ctest in the folder (ctest -N, test-case.sh, this report's own "its cases" line) rewrites
# it as a stub of its own, during the run or after it.
junit=$scratch/junit.xml

# The JUnit report $1 of build folder $2 as the text the failure report reads, test by test: "N/M
# Test: NAME", its command as CTest has it (ctest --show-only=json-v1), "Output:", a rule, its output
# and "<end of output>".
read -r -d '' junit_text <<'PY' || true
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

report, folder = sys.argv[1:3]
cases = list(ElementTree.parse(report).getroot().iter("testcase"))
described = subprocess.run(["ctest", "--test-dir", folder, "--show-only=json-v1"],
                           capture_output=True, text=True).stdout
try:
    commands = {t["name"]: t.get("command", []) for t in json.loads(described)["tests"]}
except (ValueError, KeyError):
    commands = {}
for number, case in enumerate(cases, 1):
    name = case.get("name")
    output = case.findtext("system-out") or ""
    print("%d/%d Test: %s" % (number, len(cases), name))
    print("Command: " + " ".join('"%s"' % word for word in commands.get(name, [])))
    print("Output:")
    print("-" * 58)
    sys.stdout.write(output if output.endswith("\n") or not output else output + "\n")
    print("<end of output>")
PY

# What each failed test of build folder $1 said: from the stage's JUnit report, kept as text in
# $1/Testing/test-run.log, the failure lines of the test's output (GoogleTest's "file:line:
# Failure" blocks, a script check's FAIL lines, the lines a script says under its own name, as
# "windows-e2e.sh: …" or bash's "…/x.sh: line 9: …"; else its last lines), the picture of the
# screen a real-client check took when it failed ("the screen: FILE"), then how to run just
# that test, and just its failed cases (with the stage's variable $2, VAR=VALUE, set around it).
failure_report() {
  local folder=$1 variable=$2 prefix="" name cases log=$1/Testing/test-run.log
  [ -z "$variable" ] || prefix="${variable%%=*}='${variable#*=}' "
  mkdir -p "$folder/Testing"
  python3 -c "$junit_text" "$junit" "$folder" >"$log" 2>/dev/null || rm -f "$log"
  while IFS= read -r name; do
    awk -v name="$name" -v folder="$folder" -v logfile="$log" -v prefix="$prefix" '
      function show(line) { if (shown < 30) print "    " line; shown++ }
      # Whether the line is one its script says under its own name (path or not, with or
      # without ".sh").
      function own(line,   bare) {
        if (script == "") return 0
        bare = line
        sub(/^[^ :]*\//, "", bare)
        return index(bare, script ": ") == 1 || index(bare, stem ": ") == 1
      }
      $0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, ": ") + 2) == name { inside = 1; next }
      !inside { next }
      /^Command: "/ {
        count_words = split($0, parts, "\"")
        for (i = 2; i <= count_words; i += 2) {
          if (parts[i] ~ /\.(sh|py)$/) {
            script = parts[i]; sub(/.*\//, "", script)
            stem = script; sub(/\.(sh|py)$/, "", stem)
            break
          }
        }
        next
      }
      /^Output:$/ { getline; output = 1; next }
      /^<end of output>$/ { exit }
      output { lines[++count] = $0 }
      END {
        print name " (" folder "):"
        for (i = 1; i <= count; i++) {
          line = lines[i]
          if (line ~ /^[^ \[].*:[0-9]+: (Failure|error)/) {
            show(line); block = 1; found = 1; continue
          }
          if (block && (line ~ /^\[/ || line == "")) block = 0
          if (block) { show(line); continue }
          # The picture of the screen a real-client check took when it failed (demo_fail of
          # demo-lib.sh): said below, beside the commands.
          if (line ~ /^the screen: /) { screen = substr(line, 13); continue }
          if (line ~ /^FAIL / || own(line)) { show(line); found = 1 }
          if (match(line, /^\[  FAILED  \] [A-Za-z_][A-Za-z0-9_\/]*\.[A-Za-z0-9_\/]+/)) {
            case_name = substr(line, 14, RLENGTH - 13)
            if (!(case_name in cases)) { cases[case_name] = 1; filter = filter (filter == "" ? "" : ":") case_name }
          }
        }
        if (!found) {
          if (count == 0) print "    (no output in " logfile ")"
          for (i = (count > 10 ? count - 9 : 1); i <= count; i++)
            if (lines[i] !~ /^the screen: /) show(lines[i])
        }
        if (shown > 30) print "    … " (shown - 30) " more lines: " logfile
        if (screen != "") print "  the screen:  " screen
        print "  this test:   " prefix "ctest --test-dir " folder " -R \x27^" name "$\x27 --output-on-failure"
        if (filter != "") print "cases " filter
      }' "$log" 2>/dev/null >"$scratch/said" ||
      echo "$name ($folder): no report of CTest's run" >"$scratch/said"
    grep -v '^cases ' "$scratch/said"
    cases=$(sed -n 's/^cases //p' "$scratch/said")
    [ -z "$cases" ] || echo "  its cases:   $(bash scripts/test-case.sh --build "$folder" \
      ${variable:+--env "$variable"} --print "$name" "$cases" 2>&1)"
  done
}

layer_check() { bash scripts/check-layers.sh; }

# The unit test programs alone: the scripts' checks and the programs that start servers run once,
# in the tests stage.
sanitizers() {
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVAN_SANITIZE=ON -DTOVAN_BENCHMARKS=OFF \
    -DTOVAN_LINE_TABLES=ON
  cmake --build build-asan -j"$jobs" --target unit_tests
  local list
  list=$(ctest_failures build-asan)
  (cd build-asan && LSAN_OPTIONS=$lsan_options ctest --output-on-failure -j"$jobs" -L '^unit$' \
    --output-junit "$junit") || { note_failures "$list" build-asan; return 1; }
}

# Each build variant in a folder of its own, holding only the programs it covers; the fuzz targets
# run a few seconds each so they stay built and working (`bash scripts/fuzz.sh 600`: ten minutes).
thread_sanitizer() {
  local list
  list=$(ctest_failures build-tsan)
  bash scripts/tsan.sh --junit "$junit" || { note_failures "$list" build-tsan; return 1; }
}
fuzz() {
  bash scripts/fuzz.sh 3 | tee "$scratch/fuzz.out" ||
    { sed -n 's/^FINDING in \([^:]*\):.*/\1/p' "$scratch/fuzz.out" >>"$failures"; return 1; }
}

test_build() {
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_LINE_TABLES=ON
  cmake --build build -j"$jobs"
}
# Twice as many tests at once as jobs: most of them (the real client under Xvfb, the servers'
# programs, the scripts' checks) spend their time waiting on a display, a server or a timer, and
# one a job left half the processors idle. A test that takes several processors says so
# (PROCESSORS), and CTest counts it as that many.
tests() {
  local list
  list=$(ctest_failures build)
  (cd build && ctest --output-on-failure -j"$((2 * jobs))" --output-junit "$junit") ||
    { note_failures "$list" build; return 1; }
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
  rm -f "$scratch/tested" "$junit"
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
    if [ -s "$failures" ] && [ -f "$scratch/tested" ]; then
      failure_report "$(cat "$scratch/tested")" "${rerun_env[$i]:-}" <"$failures" >>"$scratch/report"
    fi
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
if [ -s "$scratch/report" ]; then
  echo
  echo "What failed:"
  cat "$scratch/report"
fi
exit $failed
