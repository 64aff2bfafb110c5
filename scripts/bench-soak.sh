#!/usr/bin/env bash
# A long run of the logged-in client against the demo service publishing a new message every few
# seconds, under Xvfb with openbox: prints at the start and every few minutes the client's
# resident size (VmRSS), its heap ([heap] in /proc/PID/smaps), its anonymous memory
# (smaps_rollup), its threads and descriptors, the size and files of its log folder and the
# messages published so far, with the machine's load at the start and the end; at the end the
# growth per hour and per message published, and the aim (the resident size grows at most 5 MB
# an hour) with its verdict: exit 1 when missed.
#   --build DIR          the benchmarks' build folder (default: build-bench, configured and built
#                        as needed; TOVAN_JOBS sets the build's parallel jobs)
#   --minutes N          length of the run in minutes (default: 60, at least 60 for a verdict)
#   --every N            minutes between two lines (default: 5)
#   --publish-every N    seconds between two of the service's new messages (default: 4)
#   --settle N           seconds after the login before the first line (default: 20)
#   --heaptrack FILE     runs the client under heaptrack and keeps its recording in FILE (for
#                        heaptrack_print or heaptrack_gui); the client is stopped dead at the
#                        end, so what its heap held then shows as "leaked"; the figures are
#                        the client's own under the profiler
#   -h, --help           this text
# Ends the client and the servers it started on every path, a failure or Ctrl+C included.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

usage() { script_usage "$0"; }
bad() {
  echo "bench-soak.sh: $*" >&2
  echo "bench-soak.sh: see --help" >&2
  exit 2
}
# The value of option $1 ($2), a whole number from $3 up.
number() {
  if ! [[ $2 =~ ^[0-9]+$ ]] || ((10#$2 < $3)); then
    bad "$1 needs a whole number of at least $3, not \"$2\""
  fi
  echo $((10#$2))
}

build=""
heap=""
minutes=60
every=5
publish=4
settle=20
while (($#)); do
  option=$1
  case "$option" in
    -h | --help) usage; exit 0 ;;
    --*=*) option=${1%%=*}; value=${1#*=}; shift ;;
    --build | --minutes | --every | --publish-every | --settle | --heaptrack)
      (($# >= 2)) || bad "$option needs a value"
      value=$2
      shift 2 ;;
    *) bad "unknown option $option" ;;
  esac
  case "$option" in
    --build) [ -n "$value" ] || bad "--build needs a folder"; build=$value ;;
    --heaptrack) [ -n "$value" ] || bad "--heaptrack needs a file"; heap=$value ;;
    --minutes) minutes=$(number "$option" "$value" 1) ;;
    --every) every=$(number "$option" "$value" 1) ;;
    --publish-every) publish=$(number "$option" "$value" 1) ;;
    --settle) settle=$(number "$option" "$value" 0) ;;
    *) bad "unknown option $option" ;;
  esac
done
((every <= minutes)) || bad "--every ($every) is longer than the run (--minutes $minutes)"

jobs=$(tovan_jobs bench-soak.sh)
source scripts/build-lib.sh
release_build --jobs "$jobs" --what "the benchmarks" -DTOVAN_BENCHMARKS=ON "${build:=build-bench}" \
  tovan tovan-fakeservice tovan-demo-profile

source scripts/demo-lib.sh
demo_programs "$build" bench-soak.sh || exit 1
if [ -n "$heap" ]; then
  command -v heaptrack >/dev/null || { echo "bench-soak.sh: heaptrack is not installed" >&2; exit 1; }
  heap=$(realpath -m "$heap")
fi
# shellcheck disable=SC2034 # read by demo_check_start: certificates made afresh
certs=""
# Ctrl+C and SIGTERM end the run through the EXIT trap, which ends what it started.
trap 'exit 130' INT TERM HUP
target=""
demo_check_start bench-soak.sh soak --publish-every "$publish"
# The client first (under heaptrack it is not one of the processes demo_track knows), then what
# demo_check_start started.
demo_client=""
trap 'if [ -n "$heap" ] && [ -n "$demo_client" ]; then target=$(heaptracked) || true; fi
  if [ -n "$target" ]; then kill "$target" 2>/dev/null || true; fi; demo_stop_all; rm -rf "$work"' EXIT
read -r _ member _ member_password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || demo_fail bench-soak.sh "the demo member is missing"
if [ -n "$heap" ]; then
  # The client started through heaptrack, which runs it as its child and writes the recording
  # when it ends.
  real_tovan=$tovan
  tovan=$work/tovan-under-heaptrack
  # Recorded, the client starts several times slower.
  demo_client_wait=600
  printf '#!/bin/sh\nexec heaptrack -o %q %q "$@"\n' "${heap%.zst}" "$real_tovan" >"$tovan"
  chmod +x "$tovan"
fi
# The client heaptrack started (beside its recorder), by its program file.
heaptracked() {
  local pid program
  program=$(realpath "$real_tovan")
  for pid in $(pgrep -P "$demo_client"); do
    [ "$(readlink "/proc/$pid/exe")" != "$program" ] || { echo "$pid"; return 0; }
  done
  return 1
}
demo_check_login bench-soak.sh "$member" "$member_password"
logs=$XDG_DATA_HOME/dorimel/logs
# The process measured: the client itself, under heaptrack its child.
target=$client
if [ -n "$heap" ]; then
  wait_until 20 heaptracked >/dev/null || demo_fail bench-soak.sh "heaptrack started no client"
  target=$(heaptracked)
fi

# The figures of the client now, in kB (the log in bytes): RSS heap anonymous threads fds
# log-bytes log-files published.
figures() {
  local pid=$target rss heap anon threads fds log_bytes log_files published
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
  heap=$(awk '/^[0-9a-f]+-[0-9a-f]+ / {inheap = ($6 == "[heap]")} inheap && /^Rss:/ {kb += $2}
    END {print kb + 0}' "/proc/$pid/smaps")
  anon=$(awk '/^Anonymous:/ {print $2}' "/proc/$pid/smaps_rollup")
  fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  log_bytes=$(find "$logs" -type f -printf '%s\n' 2>/dev/null | awk '{n += $1} END {print n + 0}')
  log_files=$(find "$logs" -type f 2>/dev/null | wc -l)
  published=$(grep -c '^published.*announced to' "$demo_fake_log" || true)
  echo "$rss $heap $anon $threads $fds $log_bytes $log_files $published"
}
alive() { kill -0 "$target" 2>/dev/null; }

# Waits (bounded by the run's length) until the client's board shows its first page.
wait_until "${demo_client_wait:-60}" log_has 'list shows its first page' || demo_fail bench-soak.sh "the board shows no messages"
sleep "$settle"
alive || demo_fail bench-soak.sh "the client ended during the settling time"

echo "bench-soak.sh: client $target, a new message every $publish s, $minutes min, a line every $every min"
load_line start
printf '%6s %9s %9s %9s %7s %5s %11s %5s %9s\n' \
  min 'RSS kB' 'heap kB' 'anon kB' threads fds 'log bytes' files published
start=$SECONDS
read -r rss0 heap0 anon0 _ _ log0 _ pub0 < <(figures)
line() {
  local minute=$1 rss heap anon threads fds log_bytes log_files published
  read -r rss heap anon threads fds log_bytes log_files published < <(figures)
  printf '%6s %9s %9s %9s %7s %5s %11s %5s %9s\n' \
    "$minute" "$rss" "$heap" "$anon" "$threads" "$fds" "$log_bytes" "$log_files" "$published"
  last=("$rss" "$heap" "$anon" "$log_bytes" "$published")
}
line 0
for ((minute = every; minute <= minutes; minute += every)); do
  # The measuring interval itself: the client is watched every second meanwhile.
  while ((SECONDS - start < minute * 60)); do
    alive || demo_fail bench-soak.sh "the client ended after $(((SECONDS - start) / 60)) min"
    sleep 1
  done
  line "$minute"
done

# The growth over the run, per hour and per message published.
elapsed=$((SECONDS - start))
messages=$((last[4] - pub0))
growth=$(awk -v s="$elapsed" -v n="$messages" -v r="$((last[0] - rss0))" -v h="$((last[1] - heap0))" \
  -v a="$((last[2] - anon0))" -v l="$((last[3] - log0))" 'BEGIN {
  printf "growth over %d s and %d messages:\n", s, n
  printf "  RSS  %+d kB (%+.1f MB/h, %+.2f kB/message)\n", r, r * 3600 / s / 1024, (n ? r / n : 0)
  printf "  heap %+d kB (%+.1f MB/h, %+.2f kB/message)\n", h, h * 3600 / s / 1024, (n ? h / n : 0)
  printf "  anon %+d kB (%+.1f MB/h, %+.2f kB/message)\n", a, a * 3600 / s / 1024, (n ? a / n : 0)
  printf "  log  %+d bytes (%+.1f kB/h)\n", l, l * 3600 / s / 1024
}')
echo "$growth"
load_line end
if [ -n "$heap" ]; then
  # Stopped dead where it stands, so that what the heap holds now shows as "leaked"; heaptrack
  # then writes its recording and ends.
  kill -KILL "$target"
  wait "$client" || true
  recording=""
  for file in "${heap%.zst}".zst "${heap%.zst}".gz; do
    [ ! -s "$file" ] || recording=$file
  done
  [ -n "$recording" ] || demo_fail bench-soak.sh "heaptrack wrote no recording"
  echo "heaptrack recording: $recording"
else
  demo_end_client bench-soak.sh
fi
# The aim and its verdict on the growth as printed; exit 1 when missed.
python3 scripts/bench_verdict.py soak <<<"$growth"
