#!/usr/bin/env bash
# Every script of scripts/ (found by listing the folder, so a new one is covered at once), run from
# a copy of the folder: --help and -h print its usage and end with 0; an unknown option, and each
# malformed value of the table below, is refused on stderr with exit 2. No run builds or starts
# anything (stand-ins for the build tools, servers and X programs record any call) and none writes
# a file (the copy, the home folder and the temporary folder are compared before and after), and
# each ends within 20 s. An unknown option is named in the refusal (a Python helper's too, before
# argparse would ask for its missing arguments). Every runnable script (a file starting with "#!":
# every one of scripts/ but the sourced *-lib.sh libraries, and those elsewhere in the project)
# has the execute bit, so ./scripts/NAME runs as bash scripts/NAME does.
#   script-options-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-options-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The interpreter itself, not a launcher in front of it (a version manager's shim starts slowly).
python=$(python3 -c 'import sys; print(sys.executable)')

mkdir -p "$work/tree" "$work/bin" "$work/home" "$work/tmp"
cp -r "$project/scripts" "$work/tree/scripts"
for program in cmake ninja make ctest cc c++ gcc g++ clang clang++ apt-get sudo dpkg-query \
  systemctl Xvfb openbox prosody prosodyctl openssl convert import xdotool xprop xwininfo heaptrack \
  heaptrack_print nice python3 tovan; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$program" "$work" >"$work/bin/$program"
done
chmod +x "$work/bin"/*

failures=0
checks=0
failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
files() { find "$work/tree" "$work/home" "$work/tmp" -printf '%p %s %T@\n' | sort; }

# run_case WANT TEXT SCRIPT [ARGUMENT...]: runs the script with the stand-ins first in PATH (VAR=VALUE
# words before the script go into its environment) and checks its status against WANT: 0 with the
# usage on stdout and nothing on stderr, 2 with nothing on stdout and TEXT on stderr.
run_case() {
  local want=$1 text=$2 environment=() status=0
  shift 2
  while [[ $1 == *=* ]]; do environment+=("$1"); shift; done
  local script=$1
  shift
  local interpreter=(bash)
  [[ $script == *.py ]] && interpreter=("$python")
  checks=$((checks + 1))
  rm -f "$work/calls"
  local before
  before=$(files)
  env -u TOVAN_JOBS HOME="$work/home" TMPDIR="$work/tmp" XDG_CACHE_HOME="$work/home/.cache" \
    PATH="$work/bin:$PATH" "${environment[@]}" timeout 20 "${interpreter[@]}" \
    "$work/tree/scripts/$script" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  local what="${environment[*]} $script $*"
  if ((status == 124)); then
    failed "$what did not end within 20 s"
  elif ((status != want)); then
    failed "$what ended with $status, not $want: $(head -c 600 "$work/err")"
  elif ((want == 0)) && { [ ! -s "$work/out" ] || [ -s "$work/err" ]; }; then
    failed "$what printed no usage on stdout, or wrote to stderr: $(head -c 300 "$work/err")"
  elif ((want != 0)) && [ -s "$work/out" ]; then
    failed "$what wrote to stdout: $(head -c 300 "$work/out")"
  elif ((want != 0)) && ! grep -qF -- "$text" "$work/err"; then
    failed "$what did not say \"$text\": $(head -c 300 "$work/err")"
  fi
  [ ! -s "$work/calls" ] || failed "$what built or started something: $(head -n 3 "$work/calls")"
  [ "$(files)" = "$before" ] ||
    failed "$what wrote files: $(diff <(echo "$before") <(files) | grep '^[<>]' | head -n 3)"
}

scripts=()
for file in "$project"/scripts/*; do
  [ -f "$file" ] || continue
  case $file in
    *.sh | *.py) scripts+=("${file##*/}") ;;
    *) failed "scripts/${file##*/}: neither a bash (.sh) nor a Python (.py) script" ;;
  esac
done
((${#scripts[@]} >= 10)) || failed "only ${#scripts[@]} scripts found in $project/scripts"

# The execute bit: the scripts of scripts/ (the sourced libraries aside) and any other file of the
# project that starts with "#!" (the files git tracks, or without git every file outside the build
# folders).
hashbang() { local first=""; IFS= read -r -N 2 first <"$project/$1" 2>/dev/null; [ "$first" = '#!' ]; }
runnable=()
for script in "${scripts[@]}"; do
  [[ $script == *-lib.sh ]] || runnable+=("scripts/$script")
done
if git -C "$project" rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t tracked < <(git -C "$project" ls-files)
else
  mapfile -t tracked < <(cd "$project" && find . -path './build*' -prune -o -path ./.git -prune -o \
    -type f -print | sed 's|^\./||')
fi
for file in "${tracked[@]}"; do
  [[ $file == scripts/* ]] && continue
  [ -f "$project/$file" ] && hashbang "$file" && runnable+=("$file")
done
for file in "${runnable[@]}"; do
  checks=$((checks + 1))
  hashbang "$file" || failed "$file: no #! line, so it cannot be run as ./$file"
  [ -x "$project/$file" ] || failed "$file: no execute bit (git update-index --chmod=+x $file)"
done

for script in "${scripts[@]}"; do
  run_case 0 "" "$script" --help
  run_case 0 "" "$script" -h
  run_case 2 "unknown option --no-such-option" "$script" --no-such-option
done

# A value of the wrong kind: expected text | environment and script | arguments
malformed=(
  '"abc"|fuzz.sh|abc'
  'no_such_fuzz|fuzz.sh|3 no_such_fuzz'
  'TOVAN_JOBS|TOVAN_JOBS=many test.sh|'
  'TOVAN_JOBS|TOVAN_JOBS=0 tsan.sh|'
  'TOVAN_JOBS|TOVAN_JOBS=two fuzz.sh|3'
  'TOVAN_JOBS|TOVAN_JOBS=x run.sh|'
  '"1m"|bench-at-rest.sh|--seconds 1m'
  '--settle needs a value|bench-at-rest.sh|--settle'
  '"x"|bench-road.sh|--pairs x'
  '"ten"|bench-startup.sh|ten'
  'one number of pairs|bench-startup.sh|3 4'
  'TOVAN_JOBS|TOVAN_JOBS=-1 bench-memory.sh|'
  '--build needs a value|run.sh|--build'
  '--output needs a value|screenshot.sh|--output'
  '--certs needs a value|demo-e2e.sh|--certs'
  '--shots needs a value|windows-e2e.sh|--shots'
  'no folder|check-layers.sh|/no/such/folder'
  'everything|install-deps.sh|everything'
  '.gif|make-demo-advert.sh|picture.png'
  'invalid int|x-map-time.py|--pairs x a b'
  'invalid int|smaps-breakdown.py|client not-a-pid'
  'invalid int|demo-api.py|not-a-port ca.crt user password deal 1'
)
for entry in "${malformed[@]}"; do
  IFS='|' read -r text command arguments <<<"$entry"
  read -ra words <<<"$command"
  read -ra argv <<<"$arguments"
  run_case 2 "$text" "${words[@]}" "${argv[@]}"
done

echo "$checks runs of ${#scripts[@]} scripts, $failures faults found"
((failures == 0))
