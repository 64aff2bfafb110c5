#!/usr/bin/env bash
# The soak benchmark's options: --help and -h print the usage (exit 0); an unknown option, a
# missing or malformed value and a line interval longer than the run are refused with a message
# and exit 2. None of them builds or starts anything: each answers at once, and no build folder
# appears. $1: the script.
#   bash tests/scripts/bench-soak-options-test.sh scripts/bench-soak.sh
set -uo pipefail
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ] || [ -z "${1:-}" ]; then
  sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 0
fi
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
soak_build=$(dirname "$script")/../build-bench
had_build=0
[ ! -e "$soak_build" ] || had_build=1

# status|what the output holds|arguments
cases=(
  "0|--minutes N|--help"
  "0|--publish-every N|-h"
  "2|unknown option --frobnicate|--frobnicate"
  "2|unknown option stray|stray"
  "2|--minutes needs a value|--minutes"
  "2|--minutes needs a whole number of at least 1, not \"ten\"|--minutes ten"
  "2|--minutes needs a whole number of at least 1, not \"0\"|--minutes 0"
  "2|--every needs a whole number of at least 1, not \"-5\"|--every=-5"
  "2|--publish-every needs a whole number of at least 1, not \"1.5\"|--publish-every 1.5"
  "2|--settle needs a whole number of at least 0, not \"\"|--settle="
  "2|--build needs a folder|--build="
  "2|--heaptrack needs a file|--heaptrack="
  "2|--every (10) is longer than the run (--minutes 5)|--minutes 5 --every 10"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r status text arguments <<<"$entry"
  # shellcheck disable=SC2086 # the arguments split as a shell would
  (cd "$work" && timeout 10 bash "$script" $arguments) >"$work/out" 2>&1
  got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" "$work/out"; then
    echo "FAIL: bench-soak.sh $arguments: status $got (wanted $status), output:"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  fi
done
# Nothing was built: the default build folder (beside the script's checkout) did not appear.
((had_build)) || [ ! -e "$soak_build" ] || {
  echo "FAIL: a build folder build-bench appeared"
  failures=$((failures + 1))
}
((failures == 0)) && echo "bench-soak.sh options: all ${#cases[@]} cases pass"
exit $((failures > 0))
