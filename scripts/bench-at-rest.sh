#!/usr/bin/env bash
# The client at rest: logged in, connected to the chat server, the board idle (the demo service
# publishes nothing, the banner advert a still picture). Measures, over the same 60 s and side by
# side with an empty Qt Widgets window on the same display, how often each process wakes
# (voluntary and non-voluntary context switches of all its threads, /proc/PID/task/*/status) and
# how much CPU it uses (utime + stime, /proc/PID/stat). Prints the machine's load when the
# measuring starts and ends, both programs' figures, the client's busiest threads, and checks the
# aim (scripts/bench_verdict.py rest): at most 10 wake-ups a second (the floor its own timers set,
# about 8 on idle cores, and a margin for a loaded machine) and under 1 % of a core, judged on at
# least 60 s of measuring (a shorter run prints its figures and no verdict). Exit 0 when the aim
# is met.
#   --build DIR     the benchmarks' build folder (default: build-bench, configured and built as
#                   needed; TOVAN_JOBS sets the build's parallel jobs)
#   --seconds N     length of the measurement (default: 60, at least 60 for a verdict)
#   --settle N      seconds to wait after the login before measuring (default: 10)
#   --tovan FILE    the client program to measure (default: the build folder's app/tovan), e.g.
#                   a copy of an earlier build for a before/after comparison
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-bench
seconds=60
settle=10
program=""
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value bench-at-rest.sh "$@"; build=$2; shift 2 ;;
    --seconds)
      need_value bench-at-rest.sh "$@"
      need_number bench-at-rest.sh --seconds "$2" 1
      seconds=$((10#$2)); shift 2 ;;
    --settle)
      need_value bench-at-rest.sh "$@"
      need_number bench-at-rest.sh --settle "$2"
      settle=$((10#$2)); shift 2 ;;
    --tovan) need_value bench-at-rest.sh "$@"; program=$2; shift 2 ;;
    *) unknown_option bench-at-rest.sh "$1" ;;
  esac
done
[ -z "$program" ] || [ -x "$program" ] ||
  { echo "bench-at-rest.sh: --tovan $program is no program" >&2; exit 2; }
jobs=$(tovan_jobs bench-at-rest.sh)

source scripts/build-lib.sh
release_build --jobs "$jobs" --what "the benchmarks" -DTOVAN_BENCHMARKS=ON "$build" \
  tovan empty_window_bench tovan-fakeservice tovan-demo-profile

source scripts/demo-lib.sh
demo_programs "$build" bench-at-rest.sh || exit 1
[ -z "$program" ] || tovan=$program
empty=$build/benchmarks/empty_window_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-rest-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

fail() { demo_fail bench-at-rest.sh "$@"; }

demo_start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb
# The demo banner is animated and would wake the client for every frame: offer its first frame
# alone, as a service with a still banner does.
convert 'tests/fakeservice/demo-advert.gif[0]' "$work/still-advert.gif" ||
  fail "no still advert (ImageMagick's convert)"
demo_start_servers "$work" "$fake" --advert "$work/still-advert.gif" ||
  fail "the demo servers did not start"
read -r _ member _ member_password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "the demo member is missing"

demo_check_login bench-at-rest.sh "$member" "$member_password"

"$empty" >"$work/empty.log" 2>&1 &
yardstick=$!
demo_track "$yardstick"
wait_until 30 grep -q 'main window shown' "$work/empty.log" || fail "no empty window"

sleep "$settle"  # let the first pages and the login's requests finish
echo "measuring for ${seconds} s (the machine may be shared: CPU figures are load-sensitive," \
  "wake-up counts much less)"
load_line start

figures=$(python3 - "$seconds" "$client" "$yardstick" <<'PY'
import os, statistics, sys, time

seconds = int(sys.argv[1])
pids = {"tovan": int(sys.argv[2]), "empty Qt Widgets window": int(sys.argv[3])}
hz = os.sysconf("SC_CLK_TCK")

names = {}
runtime = {}

def switches(pid):
    """(voluntary, non-voluntary) context switches per thread id (threads that end lose at most
    one sample's worth)."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            counts[int(tid)] = (int(fields["voluntary_ctxt_switches"]),
                                int(fields["nonvoluntary_ctxt_switches"]))
            names.setdefault(int(tid), fields["Name"].strip())
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                runtime[int(tid)] = int(f.read().split()[0])  # ns on a CPU, this thread
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return counts

def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, all threads

state = {}
for name, pid in pids.items():
    state[name] = {"last": switches(pid), "per_tid": {}, "per_second": [],
                   "ticks0": ticks(pid)}
runtime0 = dict(runtime)
start = time.monotonic()
for second in range(1, seconds + 1):
    time.sleep(max(0.0, start + second - time.monotonic()))
    for name, pid in pids.items():
        s = state[name]
        now = switches(pid)
        step = 0
        for tid, (voluntary, forced) in now.items():
            was = s["last"].get(tid, (0, 0))
            delta = (voluntary - was[0], forced - was[1])
            total = s["per_tid"].get(tid, (0, 0))
            s["per_tid"][tid] = (total[0] + delta[0], total[1] + delta[1])
            step += delta[0] + delta[1]
        s["last"] = now
        s["per_second"].append(step)
elapsed = time.monotonic() - start

for name, pid in pids.items():
    s = state[name]
    wakes = sum(s["per_second"]) / elapsed
    cpu = (ticks(pid) - s["ticks0"]) / hz / elapsed * 100
    # 15 windows of equal length: the spread of the rate within the run.
    window = max(1, len(s["per_second"]) // 15)
    windows = [sum(s["per_second"][i:i + window]) / window
               for i in range(0, window * 15, window)][:15]
    forced = sum(count[1] for count in s["per_tid"].values()) / elapsed
    # The aim is judged on the figures as printed: 0.9996 % prints as 1.000 and misses.
    wakes_text, cpu_text = f"{wakes:.2f}", f"{cpu:.3f}"
    print(f"{name}: {wakes_text} wake-ups/s ({forced:.2f} of them non-voluntary; median of 15"
          f" windows {statistics.median(windows):.2f}), {cpu_text} % of a core over {elapsed:.0f} s")
    if name == "tovan":
        busiest = sorted(s["per_tid"].items(), key=lambda item: -sum(item[1]))[:6]
        print("  busiest threads (tid name: voluntary + non-voluntary wake-ups per s,"
              " % of a core): " + ", ".join(f"{tid} {names.get(tid, '?')}: {count[0] / elapsed:.2f} +"
                          f" {count[1] / elapsed:.2f},"
                          f" {(runtime.get(tid, 0) - runtime0.get(tid, 0)) / 1e7 / elapsed:.3f} %"
                          for tid, count in busiest))
PY
)
echo "$figures"
load_line end
# The aim and its verdict on the client's figures as printed; exit 1 when missed.
python3 scripts/bench_verdict.py rest <<<"$figures"
