#!/usr/bin/env bash
# What a test run left in the temporary folder, looked at when every other test of the run has
# ended (CTest runs this test last: it depends on all the others): the folders and files that
# tests, their scripts and the tools they start make there (tovan-*, xvfb-run.*, a test program's
# own) made since the run started (when the ctest running this test started) must all have gone. Each one left is named, with its contents; they are left where they are.
#   temp-after-run-test.sh BUILD_FOLDER
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
tmp=${TMPDIR:-/tmp}
# The run's start: when the ctest that runs this test started, read from its process, which no
# other command changes (CTest's log of the run is rewritten as a stub of its own by any ctest run
# beside it, `ctest -N` too). Run by hand, outside CTest: the start written at the top of CTest's
# log of the run (LastTest.log.tmp while it runs, LastTest.log after), to the minute.
ctest_started() {
  local pid=$PPID
  while ((pid > 1)); do
    if [ "$(ps -o comm= -p "$pid")" = ctest ]; then
      ps -o lstart= -p "$pid"
      return
    fi
    pid=$(ps -o ppid= -p "$pid" | tr -d ' ')
    [ -n "$pid" ] || return 1
  done
  return 1
}
log=$build/Testing/Temporary/LastTest.log
[ -f "$log.tmp" ] && log=$log.tmp
# (A second before it: the process's start is counted in the kernel's ticks since the boot.)
if started=$(ctest_started) && since=$(date -d "$started 1 second ago" '+%Y-%m-%d %H:%M:%S' 2>/dev/null); then
  :
else
  started=$(sed -n '1s/^Start testing: //p' "$log" 2>/dev/null)
  if [ -z "$started" ] || ! date -d "$started" >/dev/null 2>&1; then
    echo "FAIL no start of the run in $log"
    exit 1
  fi
  # CTest writes the minute: everything made in the minute of the start counts.
  since=$(date -d "$started" '+%Y-%m-%d %H:%M:00')
fi
# (scripts/test.sh's own folder, tovan-test-run-*, lives until the test command ends: not the
# tests'.)
mapfile -t left < <(find "$tmp" -mindepth 1 -maxdepth 1 -newermt "$since" \
  \( -name 'tovan-*' -o -name 'xvfb-run.*' -o -name '*_tests.*' -o -name '*_tests-*' \) \
  ! -name 'tovan-test-run-*' | sort)
if ((${#left[@]})); then
  for entry in "${left[@]}"; do
    echo "FAIL left in $tmp since the run started at $started: ${entry##*/}" \
      "($(find "$entry" | head -n 5 | sed "s|^$tmp/||" | paste -sd' ' -))"
  done
  exit 1
fi
echo "ok   nothing of the run left in $tmp (since $started)"
