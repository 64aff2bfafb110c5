#!/usr/bin/env bash
# What a test run left in the temporary folder, looked at when every other test of the run has
# ended (CTest runs this test last: it depends on all the others): the folders and files that
# tests, their scripts and the tools they start make there (tovan-*, xvfb-run.*, a test program's
# own) made since the run started (the start written at the top of CTest's log of the run) must
# all have gone. Each one left is named, with its contents; they are left where they are.
#   temp-after-run-test.sh BUILD_FOLDER
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
tmp=${TMPDIR:-/tmp}
# CTest writes the log of a run in progress as LastTest.log.tmp and renames it when the run ends.
log=$build/Testing/Temporary/LastTest.log
[ -f "$log.tmp" ] && log=$log.tmp
started=$(sed -n '1s/^Start testing: //p' "$log" 2>/dev/null)
if [ -z "$started" ] || ! date -d "$started" >/dev/null 2>&1; then
  echo "FAIL no start of the run in $log"
  exit 1
fi
# CTest writes the minute: everything made in the minute of the start counts.
since=$(date -d "$started" '+%Y-%m-%d %H:%M:00')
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
