#!/usr/bin/env bash
# Runs one test of a test build as CTest runs it, or only some cases of a test program: the
# command, the environment (the test's ENVIRONMENT property) and the working folder are taken from
# CTest's own description of the test (ctest --show-only=json-v1), so a case fails or passes here
# as it does in the test run. The program's test certificates are made first when missing.
#   bash scripts/test-case.sh [--build DIR] [--env VAR=VALUE]... [--print] NAME [FILTER] [-- ARG...]
#     NAME             the test's name in CTest (`ctest --test-dir build -N` lists them)
#     FILTER           GoogleTest's filter (Suite.Case, with * and :), in place of the filter the
#                      test's own command may carry (the gui_main_fit_* tests carry one)
#     --build DIR      the test build (default: build)
#     --env VAR=VALUE  a variable set around the test, as a test stage sets one around CTest (the
#                      sanitizer stages' suppressions); the test's own ENVIRONMENT comes after it
#     --print          print the command as one line for the shell instead of running it
#     -- ARG...        further arguments to the program (such as --gtest_repeat=20)
#     -h, --help       this text
# Exit: the test's own status; 2 for a wrong option or a test CTest does not know.
set -euo pipefail
source "$(dirname "$0")/options-lib.sh"

build=build
print=0
extra_env=()
name=""
filter=""
filter_given=0
arguments=()
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value test-case.sh "$@"; build=$2; shift 2 ;;
    --env)
      need_value test-case.sh "$@"
      [[ $2 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] ||
        { echo "test-case.sh: --env takes VAR=VALUE, not \"$2\"" >&2; exit 2; }
      extra_env+=("$2"); shift 2 ;;
    --print) print=1; shift ;;
    --) shift; arguments=("$@"); break ;;
    -*) unknown_option test-case.sh "$1" ;;
    *)
      if [ -z "$name" ]; then
        name=$1
      elif ((!filter_given)); then
        filter=$1; filter_given=1
      else
        echo "test-case.sh: one test and one filter at most; further arguments go after --" >&2
        exit 2
      fi
      shift ;;
  esac
done
[ -n "$name" ] || { echo "test-case.sh: which test? (see --help)" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] ||
  { echo "test-case.sh: $build is no test build (no CTestTestfile.cmake)" >&2; exit 2; }

# The test's working folder, environment and command, as CTest has them; NUL-separated: the
# folder, whether it needs the test certificates, the number of variables, the variables, then
# the command's words.
read -r -d '' describe <<'PY' || true
import json
import sys

name, filter_given, new_filter = sys.argv[1:4]
rest = sys.argv[4:]
split = rest.index("--")
extra_env, extra_args = rest[:split], rest[split + 1:]
tests = [t for t in json.load(sys.stdin)["tests"] if t["name"] == name]
if not tests:
    sys.exit("test-case.sh: CTest knows no test \"%s\"" % name)
test = tests[0]
if "command" not in test:
    sys.exit("test-case.sh: the program of %s is not built" % name)
properties = {p["name"]: p["value"] for p in test.get("properties", [])}
folder = properties.get("WORKING_DIRECTORY", "")
environment = extra_env + list(properties.get("ENVIRONMENT", []))
command = list(test["command"])
if filter_given == "1":
    command = [w for w in command if not w.startswith("--gtest_filter=")]
    command.append("--gtest_filter=" + new_filter)
command += extra_args
fixtures = properties.get("FIXTURES_REQUIRED", [])
words = [folder, "1" if "test_certs" in fixtures else "0", str(len(environment))]
sys.stdout.write("\0".join(words + environment + command) + "\0")
PY
mapfile -d '' -t plan_words < <(ctest --test-dir "$build" --show-only=json-v1 |
  python3 -c "$describe" "$name" "$filter_given" "$filter" "${extra_env[@]}" -- "${arguments[@]}")
((${#plan_words[@]} >= 4)) || exit 2
folder=${plan_words[0]}
certs=${plan_words[1]}
count=${plan_words[2]}
environment=("${plan_words[@]:3:count}")
command=("${plan_words[@]:3+count}")

# A word for the shell: as it is when it holds nothing the shell reads, else in single quotes.
quote() {
  if [[ $1 =~ ^[A-Za-z0-9_./:=@%+,-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
if ((print)); then
  line=""
  [ -z "$folder" ] || line="cd $(quote "$folder") && "
  program=${command[0]}
  # The program from its own folder reads as CTest's log shows it: ./name.
  [ "${program%/*}" != "$folder" ] || program=./${program##*/}
  for word in "${environment[@]}"; do line+="${word%%=*}=$(quote "${word#*=}") "; done
  line+=$(quote "$program")
  for word in "${command[@]:1}"; do line+=" $(quote "$word")"; done
  echo "$line"
  exit 0
fi

if ((certs)) && [ ! -s "$build/test-certs/ca.crt" ]; then
  ctest --test-dir "$build" -R '^make_test_certs$' >/dev/null
fi
[ -z "$folder" ] || cd "$folder"
exec env "${environment[@]}" "${command[@]}"
