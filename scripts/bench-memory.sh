#!/usr/bin/env bash
# Resident memory of the client logged in with its board shown, against an empty Qt Widgets
# window on the same display, each split by part from /proc/PID/smaps: font files, Qt's and the
# other libraries' mapped code and data, the program itself, the heap and anonymous memory, the
# threads' stacks, the window's shared-memory image and the rest, with the machine's load when the
# measuring starts and ends; then the aim (the client at most 90 MiB resident) and its verdict:
# exit 1 when missed.
#   --build DIR     the benchmarks' build folder (default: build-bench, configured and built as
#                   needed; TOVAN_JOBS sets the build's parallel jobs)
#   --heaptrack     also run the client once under heaptrack, stop it dead with the board shown
#                   and print the call sites of the heap it held then (heaptrack_print's leaks)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-bench
heap=0
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value bench-memory.sh "$@"; build=$2; shift 2 ;;
    --heaptrack) heap=1; shift ;;
    *) unknown_option bench-memory.sh "$1" ;;
  esac
done
jobs=$(tovan_jobs bench-memory.sh)
source scripts/build-lib.sh
release_build --jobs "$jobs" --what "the benchmarks" -DTOVAN_BENCHMARKS=ON "$build" \
  tovan empty_window_bench tovan-fakeservice tovan-demo-profile

source scripts/demo-lib.sh
demo_programs "$build" bench-memory.sh || exit 1
empty=$build/benchmarks/empty_window_bench
[ -x "$empty" ] || { echo "bench-memory.sh: $empty is not built" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-memory-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

fail() { demo_fail bench-memory.sh "$@"; }

bash tests/certs/make-test-certs.sh "$work/certs" >/dev/null || fail "no test certificates"
demo_start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb
demo_start_sample_fake bench-memory.sh "$work/certs"
read -r _ user _ password < <(grep '^member demo ' "$work/fake.log")
demo_make_profile "$work/xdg" "$demo_https_port" "$work/certs/ca.crt"
"$profile" --user "$user" --password "$password"

rss_of() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
# The resident size no longer grows between two looks a second apart (bounded by the caller).
settled() {
  local before after
  before=$(rss_of "$1")
  sleep 1
  after=$(rss_of "$1")
  ((after <= before))
}

# Runs program $1 (log $2) until its window is shown and, for the client, its board filled with
# the first page and the adverts; then prints its smaps breakdown and ends it.
measure() {
  local name=$1 program=$2 log=$work/$3.log
  shift 3
  # The client's log file holds the earlier run's lines: each run starts with none.
  rm -f "$XDG_DATA_HOME"/dorimel/logs/log_*
  "$@" "$program" >"$log" 2>&1 &
  local pid=$!
  demo_track "$pid"
  if [ "$name" != "empty Qt Widgets window" ]; then
    # The client writes it to its log file, the empty window to stderr.
    wait_until 60 log_has 'main window shown' || fail "$name: no main window"
    wait_until 60 log_has 'account login success' || fail "no login"
    wait_until 60 log_has 'list shows its first page' || fail "the board shows no messages"
    wait_until 60 log_has 'advert picture shown' || fail "no advert picture"
    wait_until 30 log_has 'text adverts shown' || fail "no text advert"
  else
    wait_until 60 grep -q 'main window shown' "$log" || fail "$name: no main window"
  fi
  # heaptrack starts the program as its child: measure that one.
  local target=$pid
  if [ "$name" = "tovan (heaptrack)" ]; then
    wait_until 10 pgrep -P "$pid" >/dev/null || fail "heaptrack started nothing"
    target=$(pgrep -P "$pid" | head -n1)
  fi
  wait_until 20 settled "$target" || true
  if [ "$name" = "tovan (heaptrack)" ]; then
    # Killed where it stands, the heap still held shows as "leaked": what the board holds.
    kill -KILL "$target"
    wait "$pid" || true
    return
  fi
  python3 scripts/smaps-breakdown.py "$name" "$target" "${FILES:-0}"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  # The empty window has no SIGTERM handler: 143 is its plain end.
  ((status == 0 || status == 143)) || fail "$name ended with status $status"
}

load_line start
measure "empty Qt Widgets window" "$empty" empty
measure tovan "$tovan" tovan >"$work/tovan.txt"
cat "$work/tovan.txt"
rm -f "$XDG_DATA_HOME"/dorimel/logs/log_*

if ((heap)); then
  measure "tovan (heaptrack)" "$tovan" heaptrack heaptrack -o "$work/heap"
  heaptrack_print --print-peaks 0 --print-allocators 0 --print-temporary 0 --print-leaks 0 \
    --flamegraph-cost-type leaked -F "$work/heap.stacks" "$(ls "$work"/heap.*z*)" >"$work/heap.txt" ||
    fail "heaptrack_print failed"
  grep -E '^(peak heap memory|total memory leaked)' "$work/heap.txt" |
    sed 's/total memory leaked/heap held with the board shown/'
  python3 scripts/heap-breakdown.py "$work/heap.stacks"
  # KEEP_HEAP=FILE keeps heaptrack's recording for heaptrack_print or heaptrack_gui.
  [ -z "${KEEP_HEAP:-}" ] || cp "$(ls "$work"/heap.*z*)" "$KEEP_HEAP"
fi
load_line end
# The aim and its verdict on the client's resident size as printed; exit 1 when missed.
python3 scripts/bench_verdict.py memory <"$work/tovan.txt"
