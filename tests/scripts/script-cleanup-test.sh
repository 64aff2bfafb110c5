#!/usr/bin/env bash
# The checks of the real client clean up after a failure too: each of the scripts below is made to
# fail on purpose after it has started its display, window manager or servers (the build folder
# holds stand-ins: a fake service that ends at once, a client that never starts). Each must end
# with a non-zero status and the message of that failure, leave no process of its own running
# (it runs in a session of its own, which must be empty afterwards), remove its work folder (it
# runs with a temporary folder of its own, which must be empty afterwards) and leave its home
# folder as it found it (a home of its own with a few files: openbox, the X tools and the client
# write nothing there).
# With a build folder, the test programs of a test run too: each GoogleTest program of the build
# runs its death tests (GoogleTest starts the program again for each, and that child ends without
# cleaning up: the second-copy box's font test among them), with a temporary folder and a home of
# its own, which it must leave as it found them.
#   script-cleanup-test.sh PROJECT_FOLDER [BUILD_FOLDER]
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
test_build=${2:+$(cd "$2" && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-cleanup-XXXXXX")
session=""
# Ends whatever a case left running (its session), then the work folder.
cleanup() {
  if [ -n "$session" ]; then pkill -KILL -s "$session" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$project/scripts/demo-lib.sh"

# The stand-in build folder.
build=$work/build
mkdir -p "$build/app" "$build/tests/fakeservice" "$build/tests/gui" "$build/tests/xmppserver"
stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$build/$1"; chmod +x "$build/$1"; }
stand_in app/tovan 'echo "no client here" >&2; exit 1'
stand_in tests/fakeservice/tovan-fakeservice 'echo "cannot listen" >&2; exit 1'
stand_in tests/gui/tovan-demo-profile 'exit 0'
stand_in tests/xmppserver/tovan-demo-peer 'exit 1'
stand_in tests/gui/gui_x_display_tests 'echo "a test on display ${DISPLAY:-none} failed" >&2; exit 1'
touch "$build/CMakeCache.txt"

# A picture of the folder $1: every entry's path, kind and rights; a file's size and time too.
snapshot() {
  find "$1" -mindepth 1 \( -type d -printf '%P %y %m\n' \) -o -printf '%P %y %m %s %T@\n' | sort
}
# A fresh home folder for a case, as a member's looks: a few settings files and folders; its
# picture in home_before.
home=$work/home
make_home() {
  rm -rf "$home"
  mkdir -p "$home/.config/some-program" "$home/.cache" "$home/.local/share"
  echo "export EDITOR=vi" >"$home/.profile"
  echo "setting=1" >"$home/.config/some-program/settings"
  home_before=$(snapshot "$home")
}
# What changed in the home folder since make_home: the lines of the difference.
home_changes() { diff <(echo "$home_before") <(snapshot "$home") | grep '^[<>]' | head -n 5; }

failures=0
# script | what its output must say | environment and arguments (@BUILD: the stand-in folder)
cases=(
  "tests/scripts/run-script-test.sh|run.sh did not look at the packages|TOVAN_JOBS=none @BUILD"
  "scripts/screenshot.sh|the fake service did not start|--build @BUILD"
  "scripts/windows-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/push-e2e.sh|the demo servers did not start|--build @BUILD"
  "scripts/demo-e2e.sh|the demo servers did not start|--build @BUILD"
  "scripts/chat-attention-e2e.sh|the demo servers did not start|--build @BUILD"
  "scripts/chat-relogin-e2e.sh|the demo servers did not start|--build @BUILD"
  "scripts/restart-bounce-e2e.sh|the demo servers did not start|--build @BUILD"
  "scripts/screens-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/publish-draft-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/service-note-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/tls-refusal-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/display-loss-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/login-stall-e2e.sh|the fake service did not start|--build @BUILD"
  "scripts/x-display-run.sh|a test on display :|@BUILD/tests/gui/gui_x_display_tests"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r script says words <<<"$entry"
  environment=()
  arguments=()
  for word in $words; do
    word=${word//@BUILD/$build}
    if [[ $word == [A-Z]*=* ]]; then environment+=("$word"); else arguments+=("$word"); fi
  done
  tmp=$work/tmp
  rm -rf "$tmp"
  mkdir -p "$tmp"
  make_home
  # A session of its own: its leader writes its process id (the session's) before it becomes the
  # script.
  rm -f "$work/session"
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME "${environment[@]}" TMPDIR="$tmp" \
    HOME="$home" setsid bash -c 'echo $$ >"$1"; shift; exec bash "$@"' \
    _ "$work/session" "$project/$script" "${arguments[@]}" >"$work/out" 2>&1 </dev/null &
  runner=$!
  status=0
  wait "$runner" || status=$?
  session=$(cat "$work/session" 2>/dev/null || true)
  problem=""
  if ((status == 0)); then
    problem="ended with status 0"
  elif ! grep -qF -- "$says" "$work/out"; then
    problem="did not fail where intended (no \"$says\")"
  elif [ -z "$session" ]; then
    problem="did not start"
  fi
  nothing_left() { ! pgrep -s "$session" >/dev/null; }
  if [ -z "$problem" ] && ! wait_until 10 nothing_left; then
    problem="left running: $(ps -o pid=,args= -s "$session" | head -n 5)"
    pkill -KILL -s "$session" 2>/dev/null
  fi
  if [ -z "$problem" ] && [ -n "$(ls -A "$tmp")" ]; then
    problem="left in its temporary folder: $(ls -A "$tmp")"
  fi
  if [ -z "$problem" ] && [ -n "$(home_changes)" ]; then
    problem="changed the home folder: $(home_changes)"
  fi
  session=""
  if [ -n "$problem" ]; then
    echo "FAIL $script: $problem"
    echo "--- its output"
    tail -n 20 "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $script: failed on purpose (status $status), nothing left running or behind," \
      "home as it was"
  fi
done

# --- the test programs of the build folder ------------------------------------------------------
if [ -n "$test_build" ]; then
  mapfile -t programs < <(find "$test_build/tests" -maxdepth 2 -type f -perm -u+x -name '*_tests' |
    sort)
  ((${#programs[@]} >= 10)) || {
    echo "FAIL only ${#programs[@]} test programs found in $test_build/tests"
    failures=$((failures + 1))
  }
  for program in "${programs[@]}"; do
    tmp=$work/tmp
    rm -rf "$tmp"
    mkdir -p "$tmp"
    make_home
    status=0
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR -u TOVAN_TEST_ROOT \
      TMPDIR="$tmp" HOME="$home" timeout 120 "$program" \
      --gtest_filter='*DeathTest*:SecondCopyBoxTest.*' >"$work/out" 2>&1 </dev/null || status=$?
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$work/out")
    problem=""
    if ((status != 0)); then
      problem="ended with status $status"
    elif [ -n "$(ls -A "$tmp")" ]; then
      problem="left in its temporary folder: $(ls -A "$tmp")"
    elif [ -n "$(home_changes)" ]; then
      problem="changed the home folder: $(home_changes)"
    fi
    if [ -n "$problem" ]; then
      echo "FAIL ${program##*/} (death tests run: ${ran:-0}): $problem"
      tail -n 20 "$work/out"
      failures=$((failures + 1))
    else
      echo "ok   ${program##*/} (death tests run: ${ran:-0}): nothing left behind, home as it was"
    fi
  done
fi
((failures == 0))
