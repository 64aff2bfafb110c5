#!/usr/bin/env bash
# The test command's stages (scripts/test.sh) with stand-ins for what each stage runs (the layer
# check, CMake and CTest, tsan.sh, fuzz.sh): each stage is announced in a line as it starts, the
# run ends with a table of every stage, its result and its time, a failed stage fails the run
# (exit 1) and shows as FAILED in the table while the later stages still run (the tests stage
# only after a good build), and TOVAN_JOBS reaches every build and test command.
#   test-stages-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-stages-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$project/scripts/test.sh" "$project/scripts/options-lib.sh" "$work/tree/scripts/"
# A stand-in records its call and fails when $FAIL names its stage.
stand_in() {  # stand_in FILE STAGE-EXPRESSION
  printf '#!/usr/bin/env bash\necho "%s $* (in ${PWD##*/}, jobs $TOVAN_JOBS)" >>"$CALLS"\nstage=%s\n[ "$stage" != "$FAIL" ]\n' \
    "${1##*/}" "$2" >"$1"
  chmod +x "$1"
}
stand_in "$work/tree/scripts/install-deps.sh" install
stand_in "$work/tree/scripts/check-layers.sh" layers
stand_in "$work/tree/scripts/tsan.sh" tsan
stand_in "$work/tree/scripts/fuzz.sh" fuzz
# CMake's stage by the folder it configures or builds; CTest's by the folder it runs in.
stand_in "$work/bin/cmake" '$([[ " $* " == *" build-asan "* ]] && echo asan || echo build)'
stand_in "$work/bin/ctest" '$([ "${PWD##*/}" = build-asan ] && echo asan || echo tests)'

failures=0
# failing stage (none: every stage passes) | exit | table rows that must be there
cases=(
  "none|0|layer check +passed;sanitizers +passed;thread sanitizer +passed;fuzz +passed;build +passed;tests +passed;all +passed"
  "layers|1|layer check +FAILED;sanitizers +passed;tests +passed;all +FAILED"
  "tsan|1|thread sanitizer +FAILED;fuzz +passed;tests +passed"
  "asan|1|sanitizers +FAILED;thread sanitizer +passed"
  "build|1|build +FAILED;tests +skipped"
  "tests|1|build +passed;tests +FAILED"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r fail want rows <<<"$entry"
  rm -f "$work/calls"
  mkdir -p "$work/tree/build" "$work/tree/build-asan"
  status=0
  CALLS=$work/calls FAIL=$fail TOVAN_JOBS=3 PATH="$work/bin:$PATH" timeout 60 \
    bash "$work/tree/scripts/test.sh" >"$work/out" 2>&1 || status=$?
  problem=""
  ((status == want)) || problem="ended with $status, not $want"
  IFS=';' read -ra expected <<<"$rows"
  for row in "${expected[@]}"; do
    grep -qE "^$row" "$work/out" || problem+=" no row \"$row\";"
  done
  for name in "layer check" sanitizers "thread sanitizer" fuzz build; do
    grep -q "^=== Stage [1-6]/6: $name…" "$work/out" || problem+=" stage $name not announced;"
  done
  grep -q '^stage  *result  *time' "$work/out" || problem+=" no table heading;"
  if grep -E '^(cmake --build|ctest) ' "$work/calls" | grep -vqE -- '-j3 '; then
    problem+=" a build or test command without TOVAN_JOBS's -j3: $(grep -vE -- '-j3 ' "$work/calls" | grep -E '^(cmake --build|ctest)' | head -n1);"
  fi
  grep -E '^(tsan|fuzz)\.sh ' "$work/calls" | grep -vq 'jobs 3)' &&
    problem+=" tsan.sh or fuzz.sh without TOVAN_JOBS;"
  if [ -n "$problem" ]; then
    echo "FAIL with the $fail stage failing:$problem"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   with the $fail stage failing"
  fi
done
((failures == 0))
