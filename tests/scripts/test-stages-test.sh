#!/usr/bin/env bash
# The test command's stages (scripts/test.sh) with stand-ins for what each stage runs (the layer
# check, CMake, tsan.sh, fuzz.sh, and a CTest that knows a few tests by their labels): each stage is
# announced in a line as it starts and runs what its name says (the sanitizer build only the unit
# tests, the scripts' checks once, in the tests stage); the run ends with a table of every stage,
# its time and its result, a failed stage's line naming its failed tests (the first three and how
# many more; never a list left from an earlier run) or fuzz targets, and below the table each
# failed test's own failure lines (a real-client check's own "windows-e2e.sh: …" line among its
# logs' ends, and the picture of the screen it took) and the commands that run it and its failed cases alone, as CTest ran them (its
# folder, environment and arguments; scripts/test-case.sh runs such a case too); a failed stage
# fails the run (exit 1) while the later stages still run (the tests stage only after
# a good build); --stage runs only the stages named, the tests stage never without the build
# before it; --list-stages names them, a wrong name is refused (exit 2); and TOVAN_JOBS reaches
# every build and test command.
#   test-stages-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-stages-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$project/scripts/test.sh" "$project/scripts/options-lib.sh" "$project/scripts/build-lib.sh" \
  "$project/scripts/test-case.sh" "$work/tree/scripts/"
# A stand-in records its call and fails when $FAIL (a comma list) names its stage; a failing
# tsan.sh leaves CTest's list of failed tests in build-tsan, a failing fuzz.sh names its target.
stand_in() {  # stand_in FILE STAGE-EXPRESSION [WHAT IT DOES WHEN IT FAILS]
  printf '#!/usr/bin/env bash\necho "%s $* (in ${PWD##*/}, jobs $TOVAN_JOBS)" >>"$CALLS"\nstage=%s\n[[ ",$FAIL," != *",$stage,"* ]] && exit 0\n%s\nexit 1\n' \
    "${1##*/}" "$2" "${3:-}" >"$1"
  chmod +x "$1"
}
stand_in "$work/tree/scripts/install-deps.sh" install
stand_in "$work/tree/scripts/check-layers.sh" layers
stand_in "$work/tree/scripts/tsan.sh" tsan \
  'mkdir -p build-tsan/Testing/Temporary; echo 4:feed_tests >build-tsan/Testing/Temporary/LastTestsFailed.log'
stand_in "$work/tree/scripts/fuzz.sh" fuzz 'echo "FINDING in web_reply_fuzz: see its log"'
# CMake's stage by the folder it configures or builds.
stand_in "$work/bin/cmake" '$([[ " $* " == *" build-asan "* ]] && echo asan || echo build)'
# CTest: the tests of the folder it runs in, chosen by label (-L, -LE), each recorded as run there;
# a test fails when $FAIL names it or the folder's stage (asan or tests); the failed ones go into
# CTest's list, as the real one writes it.
cat >"$work/bin/ctest" <<'SH'
#!/usr/bin/env bash
# Its description of the tests (--show-only=json-v1, which runs nothing): each test's command,
# working folder and, for gui_main_tests, the environment and the filter its command carries.
# Like the real one, it rewrites the folder's Testing/Temporary/LastTest.log as a stub of its own.
if [[ " $* " == *" --show-only=json-v1 "* ]]; then
  [[ " $* " =~ \ --test-dir\ ([^ ]+) ]] && cd "${BASH_REMATCH[1]}"
  mkdir -p Testing/Temporary
  printf '%s\n' "Start testing: now" "------" "End testing: now" >Testing/Temporary/LastTest.log
  printf '{"kind": "ctestInfo", "tests": ['
  comma=""
  for name in make_test_certs platform_tests core_tests gui_main_tests feed_tests \
    tovan_windows_under_xvfb; do
    command="\"$PWD/tests/$name\", \"--quiet\""
    [[ $name != *_under_xvfb ]] ||
      command="\"/usr/bin/bash\", \"/src/scripts/windows-e2e.sh\", \"--build\", \"$PWD\""
    properties="{\"name\": \"WORKING_DIRECTORY\", \"value\": \"$PWD/tests\"}"
    if [ "$name" = gui_main_tests ]; then
      command+=", \"--gtest_filter=Screen.*\""
      properties+=", {\"name\": \"ENVIRONMENT\", \"value\": [\"QT_QPA_PLATFORM=offscreen:configfile=/src/screen 1.json\", \"QT_SCALE_FACTOR=1.50\"]}"
    fi
    printf '%s{"name": "%s", "command": [%s], "properties": [%s]}' "$comma" "$name" "$command" "$properties"
    comma=", "
  done
  printf ']}\n'
  exit 0
fi
echo "ctest $* (in ${PWD##*/}, jobs $TOVAN_JOBS)" >>"$CALLS"
include="" exclude="" junit=""
while (($#)); do
  case $1 in
    -L) include=$2; shift ;;
    -LE) exclude=$2; shift ;;
    --output-junit) junit=$2; shift ;;
  esac
  shift
done
stage=$([ "${PWD##*/}" = build-asan ] && echo asan || echo tests)
number=0 status=0
# Its log of the run, as the real one writes it: a test program's failed case, or a script
# check's FAIL line, amid lines that say nothing; and with --output-junit its JUnit report, each
# test's output in it.
mkdir -p Testing/Temporary
log=Testing/Temporary/LastTest.log
echo "Start testing: now" >"$log"
[ -z "$junit" ] || echo '<testsuite name="stand-in">' >"$junit"
while read -r name labels; do
  number=$((number + 1))
  chosen=$([ -z "$include" ] && echo 1 || echo 0)
  for label in $labels; do
    [ -n "$include" ] && [[ $label =~ $include ]] && chosen=1
    [ -n "$exclude" ] && [[ $label =~ $exclude ]] && chosen=0
  done
  ((chosen)) || continue
  echo "ran $name in ${PWD##*/}" >>"$CALLS"
  command="\"$PWD/tests/$name\" \"--quiet\""
  [[ $name != *_under_xvfb ]] || command="\"/usr/bin/bash\" \"/src/scripts/windows-e2e.sh\" \"--build\" \"$PWD\""
  printf '%s\n' "$number/9 Testing: $name" "$number/9 Test: $name" \
    "Command: $command" "Output:" "------" >>"$log"
  output=$(mktemp)
  echo "starting $name" >>"$output"
  result=run
  if [[ ",$FAIL," == *",$name,"* || ",$FAIL," == *",$stage,"* ]]; then
    echo "$number:$name" >>Testing/Temporary/LastTestsFailed.log
    status=8 result=fail
    if [[ $name == *_under_xvfb ]]; then
      # A real-client check: its script's own line, then the ends of the logs it shows.
      echo "windows-e2e.sh: the window 系统设置 went as it was found" >>"$output"
      echo "the screen: $PWD/screenshots/windows/failed.png" >>"$output"
      for i in $(seq 1 12); do echo "[12:00:0$i] filler: chat reconnect $i" >>"$output"; done
    elif [[ $name == *_tests ]]; then
      printf '%s\n' "[ RUN      ] Suite.Case" "/src/tests/${name}Test.cpp:42: Failure" \
        "Expected equality of these values:" "  got" "[  FAILED  ] Suite.Case (1 ms)" \
        "[ RUN      ] Suite.Other" "[       OK ] Suite.Other (0 ms)" \
        "[  FAILED  ] 1 test, listed below:" "[  FAILED  ] Suite.Case" >>"$output"
    else
      printf '%s\n' "ok   a form" "FAIL $name: the planted form passed" "1 passed, 1 failed" >>"$output"
    fi
  fi
  echo "filler $name" >>"$output"
  cat "$output" >>"$log"
  printf '%s\n' "<end of output>" "Test time = 0.1 sec" "------" >>"$log"
  [ -z "$junit" ] ||
    printf '<testcase name="%s" status="%s"><system-out>%s\n</system-out></testcase>\n' \
      "$name" "$result" "$(sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g' "$output")" >>"$junit"
  rm -f "$output"
done <<'TESTS'
make_test_certs support
platform_tests platform unit
core_tests core unit
gui_main_tests gui unit
feed_tests feed integration
script_options scripts
check_layers scripts
script_cleanup scripts integration
tovan_windows_under_xvfb gui integration
TESTS
[ -z "$junit" ] || echo '</testsuite>' >>"$junit"
exit $status
SH
chmod +x "$work/bin/ctest"

# How often test $1 ran in folder $2.
runs() { grep -cx "ran $1 in $2" "$work/calls"; }

# Each run's bound: what an idle machine needs with room to spare, stretched with the load on its
# processors (the load average per processor, rounded up, at most four times) as demo-lib.sh does.
processors=$(nproc)
read -r load _ </proc/loadavg
stretch=$(((${load%.*} + processors) / processors))
((stretch <= 4)) || stretch=4
bound=$((60 * stretch))

failures=0
# arguments | what fails (none: everything passes) | exit | table rows that must be there, and
# the rows that must not (after !) | stages announced, in order (of six without arguments; a name
# ending in "-" counts but is skipped) | further checks
every="layer-check sanitizers thread-sanitizer fuzz build tests"
cases=(
  "|none|0|layer-check +[0-9:]+ +passed;sanitizers +[0-9:]+ +passed;thread-sanitizer +[0-9:]+ +passed;fuzz +[0-9:]+ +passed;build +[0-9:]+ +passed;tests +[0-9:]+ +passed;all +[0-9:]+ +passed|$every|once"
  "|layers|1|layer-check .*FAILED \(exit 1\);sanitizers .*passed;tests .*passed;all .*FAILED|$every|"
  "|tsan|1|thread-sanitizer .*FAILED: feed_tests$;fuzz .*passed;tests .*passed|$every|"
  "|fuzz|1|fuzz .*FAILED: web_reply_fuzz$;build .*passed|$every|"
  "|asan|1|sanitizers .*FAILED \(exit 1\);thread-sanitizer .*passed;tests .*passed|$every|"
  "|build|1|build .*FAILED \(exit 1\);tests +- +skipped|${every% tests}|"
  "|tests|1|build .*passed;tests .*FAILED: make_test_certs, platform_tests, core_tests and 6 more$|$every|"
  "|script_options|1|sanitizers .*passed;tests .*FAILED: script_options$;!sanitizers .*FAILED|$every|once"
  "|core_tests,check_layers|1|sanitizers .*FAILED: core_tests$;tests .*FAILED: core_tests, check_layers$|$every|"
  "|gui_main_tests,tovan_windows_under_xvfb|1|sanitizers .*FAILED: gui_main_tests$;tests .*FAILED: gui_main_tests, tovan_windows_under_xvfb$|$every|"
  "--stage tests|none|0|build .*passed;tests .*passed;!sanitizers |build tests|builtfirst"
  "--stage tests|script_options|1|build .*passed;tests .*FAILED: script_options$|build tests|builtfirst"
  "--stage=build --stage layer-check,fuzz|none|0|layer-check .*passed;fuzz .*passed;build .*passed;!tests ;!sanitizers |layer-check fuzz build|"
  "--stage tests|build|1|build .*FAILED \(exit 1\);tests +- +skipped|build tests-|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r arguments fail want rows stages extra <<<"$entry"
  rm -f "$work/calls"
  rm -rf "$work/tree"/build*
  mkdir -p "$work/tree/build/Testing/Temporary" "$work/tree/build-asan/Testing/Temporary"
  if [ "$extra" != nobuild ]; then touch "$work/tree/build/CTestTestfile.cmake"; fi
  # Lists left by an earlier run: a passing stage, or one failing elsewhere, must not name them.
  for folder in build build-asan; do
    echo "9:stale_test" >"$work/tree/$folder/Testing/Temporary/LastTestsFailed.log"
  done
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  CALLS=$work/calls FAIL=$fail TOVAN_JOBS=3 PATH="$work/bin:$PATH" timeout "$bound" \
    bash "$work/tree/scripts/test.sh" $arguments >"$work/out" 2>&1 || status=$?
  touch "$work/calls"
  problem=""
  ((status == want)) || problem="ended with $status, not $want;"
  IFS=';' read -ra expected <<<"$rows"
  for row in "${expected[@]}"; do
    if [[ $row == !* ]]; then
      ! grep -qE "^${row#!}" "$work/out" || problem+=" a row \"${row#!}\";"
    else
      grep -qE "^$row" "$work/out" || problem+=" no row \"$row\";"
    fi
  done
  grep -q stale_test "$work/out" && problem+=" an earlier run's failed test named;"
  read -ra announced <<<"$stages"
  total=${#announced[@]}
  [ -n "$arguments" ] || total=6
  want_lines=""
  for i in "${!announced[@]}"; do
    [[ ${announced[$i]} == *- ]] && continue  # counted, but skipped
    want_lines+="=== Stage $((i + 1))/$total: ${announced[$i]}…"$'\n'
  done
  [ "$(grep '^=== Stage' "$work/out")"$'\n' = "$want_lines" ] ||
    problem+=" stages announced: $(grep '^=== Stage' "$work/out" | tr '\n' ' ');"
  grep -q '^stage  *time  *result' "$work/out" || problem+=" no table heading;"
  # The tests stage runs twice as many tests at once as jobs; everything else TOVAN_JOBS.
  if grep -E '^(cmake --build|ctest) ' "$work/calls" | grep -v ' (in build, ' |
    grep -vqE -- '-j3 '; then
    problem+=" a build or test command without TOVAN_JOBS's -j3: $(grep -E '^(cmake --build|ctest) ' "$work/calls" | grep -v ' (in build, ' | grep -vE -- '-j3 ' | head -n1);"
  fi
  if grep -E '^ctest .* \(in build, ' "$work/calls" | grep -vqE -- '-j6 '; then
    problem+=" the tests stage's CTest without twice TOVAN_JOBS (-j6): $(grep -E '^ctest .* \(in build, ' "$work/calls" | grep -vE -- '-j6 ' | head -n1);"
  fi
  grep -E '^(tsan|fuzz)\.sh ' "$work/calls" | grep -vq 'jobs 3)' &&
    problem+=" tsan.sh or fuzz.sh without TOVAN_JOBS;"
  # The sanitizer build runs the unit test programs and nothing else.
  if grep -q ' in build-asan$' "$work/calls"; then
    for name in platform_tests core_tests gui_main_tests; do
      (($(runs "$name" build-asan) == 1)) || problem+=" $name did not run under the sanitizers;"
    done
    grep ' in build-asan$' "$work/calls" | grep -vqE '^ran (platform|core|gui_main)_tests ' &&
      problem+=" ran under the sanitizers: $(grep ' in build-asan$' "$work/calls" | grep -vE '^ran (platform|core|gui_main)_tests ' | tr '\n' ' ');"
  fi
  if [ "$extra" = once ]; then
    for name in script_options check_layers script_cleanup feed_tests; do
      (($(grep -c "^ran $name in" "$work/calls") == 1 && $(runs "$name" build) == 1)) ||
        problem+=" $name did not run once, in the tests stage;"
    done
  fi
  # The tests stage runs the programs of the sources as they are: the build comes first.
  if [ "$extra" = builtfirst ]; then
    [ "$(grep -m1 -E '^(cmake --build|ctest) ' "$work/calls" | cut -d' ' -f1)" = cmake ] ||
      problem+=" the tests ran before a build;"
  fi
  # Below the table, each failed test of a CTest stage: its failure lines, the command for the
  # test and, for a test program, the one for its failed case; nothing of the tests that passed.
  report=$(sed -n '/^What failed:$/,$p' "$work/out")
  for name in $(grep -oE '(sanitizers|tests) .*FAILED: .*' "$work/out" | sed 's/^[a-z]* *[0-9:]* *FAILED: //; s/ and [0-9]* more$//; s/,/ /g'); do
    folder=build
    grep -qE "^sanitizers .*FAILED: .*\b$name\b" "$work/out" && ! grep -qE "^tests .*FAILED: .*\b$name\b" "$work/out" && folder=build-asan
    grep -qF "ctest --test-dir $folder -R '^$name\$' --output-on-failure" <<<"$report" ||
      problem+=" no command for $name in $folder below the table;"
    if [[ $name == *_tests ]]; then
      grep -qF "/src/tests/${name}Test.cpp:42: Failure" <<<"$report" &&
        grep -qF "Expected equality of these values:" <<<"$report" ||
        problem+=" no failure lines of $name below the table;"
      # Its failed case as CTest ran the program: in the test's folder, with the stage's
      # variable and the test's own environment, its arguments, the filter in place of its own.
      case_env=""
      [ "$folder" != build-asan ] || case_env="LSAN_OPTIONS=suppressions=$work/tree/tests/lsan.supp "
      [ "$name" != gui_main_tests ] ||
        case_env+="QT_QPA_PLATFORM='offscreen:configfile=/src/screen 1.json' QT_SCALE_FACTOR=1.50 "
      grep -qxF "  its cases:   cd $work/tree/$folder/tests && $case_env./$name --quiet --gtest_filter=Suite.Case" <<<"$report" ||
        problem+=" no command for the failed case of $name as CTest ran it;"
    elif [[ $name == *_under_xvfb ]]; then
      grep -qF "windows-e2e.sh: the window 系统设置 went as it was found" <<<"$report" ||
        problem+=" no line of its own script for $name below the table;"
      # The picture of the screen it took when it failed, once, beside the commands.
      [ "$(grep -cF "screenshots/windows/failed.png" <<<"$report")" = 1 ] &&
        grep -qxF "  the screen:  $work/tree/$folder/screenshots/windows/failed.png" <<<"$report" ||
        problem+=" no picture of the screen for $name below the table;"
    else
      grep -qF "FAIL $name: the planted form passed" <<<"$report" ||
        problem+=" no FAIL line of $name below the table;"
    fi
  done
  grep -qE 'filler|starting|Suite\.Other' <<<"$report" && problem+=" lines that say nothing below the table;"
  [ -n "$report" ] || ! grep -qE '^(sanitizers|tests) .*FAILED: ' "$work/out" ||
    problem+=" no failure lines below the table;"
  if [ -n "$problem" ]; then
    echo "FAIL test.sh $arguments with $fail failing:$problem"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   test.sh $arguments with $fail failing"
  fi
done

# The report with the real CTest: a unit test program and then a script's check fail, and a ctest
# run beside the test run (as from another terminal) while it runs. Both failures are reported
# with their own lines: the report reads no log that another ctest, or its own "its cases" line,
# rewrites.
real=$work/real
mkdir -p "$real/bin" "$real/tree/build/tests"
cp -r "$work/tree/scripts" "$real/tree/"
cp "$work/bin/cmake" "$real/bin/"
ln -s "$(command -v ctest)" "$real/bin/ctest"
printf '%s\n' '#!/usr/bin/env bash' 'echo "[ RUN      ] Screen.Fits"' \
  'echo "/src/tests/core/ScreenTest.cpp:17: Failure"' 'echo "Expected: the frame inside"' \
  'echo "[  FAILED  ] Screen.Fits (3 ms)"' 'exit 1' >"$real/tree/build/tests/core_tests"
printf '%s\n' 'echo "starting the display"' 'echo "small-screen-e2e.sh: 发布 went off the screen"' \
  'for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "filler $i"; done' 'exit 1' \
  >"$real/tree/build/tests/small-screen-e2e.sh"
chmod +x "$real/tree/build/tests/core_tests"
cat >"$real/tree/build/CTestTestfile.cmake" <<CMAKE
add_test(core_tests "$real/tree/build/tests/core_tests" "--quiet")
set_tests_properties(core_tests PROPERTIES WORKING_DIRECTORY "$real/tree/build/tests")
add_test(beside "$real/bin/ctest" "--test-dir" "$real/tree/build" "-N")
set_tests_properties(beside PROPERTIES DEPENDS core_tests)
add_test(small_screen_under_xvfb "/usr/bin/bash" "$real/tree/build/tests/small-screen-e2e.sh")
set_tests_properties(small_screen_under_xvfb PROPERTIES DEPENDS beside)
CMAKE
status=0
(cd "$real/tree" && CALLS=$work/calls FAIL=none TOVAN_JOBS=3 PATH="$real/bin:$PATH" \
  timeout "$bound" bash scripts/test.sh --stage tests) >"$work/out" 2>&1 || status=$?
report=$(sed -n '/^What failed:$/,$p' "$work/out")
problem=""
((status == 1)) || problem+=" ended with $status, not 1;"
grep -qE '^tests .*FAILED: core_tests, small_screen_under_xvfb$' "$work/out" ||
  problem+=" no row naming both failed tests;"
for line in "core_tests (build):" "/src/tests/core/ScreenTest.cpp:17: Failure" \
  "Expected: the frame inside" \
  "its cases:   cd $real/tree/build/tests && ./core_tests --quiet --gtest_filter=Screen.Fits" \
  "small_screen_under_xvfb (build):" "small-screen-e2e.sh: 发布 went off the screen"; do
  grep -qF -- "$line" <<<"$report" || problem+=" no \"$line\" below the table;"
done
grep -q 'no output in' <<<"$report" && problem+=" a failed test without its output;"
if [ -n "$problem" ]; then
  echo "FAIL the report with the real CTest and a ctest beside:$problem"
  cat "$work/out"
  failures=$((failures + 1))
else
  echo "ok   the report with the real CTest and a ctest beside"
fi

# One case run by hand as CTest runs its test (scripts/test-case.sh, which the report's command
# lines come from): in the test's folder, with its environment and its arguments, the filter in
# place of the one its command carries, further arguments after it.
mkdir -p "$work/tree/build/tests"
touch "$work/tree/build/CTestTestfile.cmake"
printf '#!/usr/bin/env bash
echo "in ${PWD##*/}: QT_QPA_PLATFORM=$QT_QPA_PLATFORM QT_SCALE_FACTOR=$QT_SCALE_FACTOR: $*"
' \
  >"$work/tree/build/tests/gui_main_tests"
chmod +x "$work/tree/build/tests/gui_main_tests"
ran=$(cd "$work/tree" && PATH="$work/bin:$PATH" CALLS=$work/calls \
  bash scripts/test-case.sh gui_main_tests 'Suite.Case' -- --gtest_repeat=2 2>&1)
want="in tests: QT_QPA_PLATFORM=offscreen:configfile=/src/screen 1.json QT_SCALE_FACTOR=1.50: --quiet --gtest_filter=Suite.Case --gtest_repeat=2"
if [ "$ran" != "$want" ]; then
  echo "FAIL test-case.sh ran: $ran"
  failures=$((failures + 1))
else
  echo "ok   test-case.sh runs a case as CTest runs its test"
fi

# The stages' names, and a wrong one refused before anything runs.
listed=$(bash "$work/tree/scripts/test.sh" --list-stages | awk '/^[a-z]/ {print $1}' | tr '\n' ' ')
if [ "$listed" != "$every " ]; then
  echo "FAIL --list-stages named: $listed"
  failures=$((failures + 1))
fi
rm -f "$work/calls"
status=0
CALLS=$work/calls FAIL=none TOVAN_JOBS=3 PATH="$work/bin:$PATH" \
  bash "$work/tree/scripts/test.sh" --stage tests,sanitiser >"$work/out" 2>&1 || status=$?
if ((status != 2)) || ! grep -q 'no stage "sanitiser"' "$work/out" || [ -e "$work/calls" ]; then
  echo "FAIL a wrong stage's name: status $status, $(cat "$work/out"), calls: $(cat "$work/calls" 2>/dev/null)"
  failures=$((failures + 1))
fi
((failures == 0))
