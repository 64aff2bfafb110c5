#!/usr/bin/env bash
# Start-up time: from process start until the program's first top-level window is mapped on the
# X server, for the client and for an empty Qt Widgets program started the same way (same
# display, same kind of profile), as interleaved pairs (client then empty, empty then client, …:
# the order swapped every pair); prints the load average before and after the runs and its median
# over the pairs, each program's median and the median of the per-pair ratios.
#   bash scripts/bench-startup.sh [--build DIR] [PAIRS]   (default 15 pairs, at least 15 for a
#                                                          verdict)
#     --build DIR  the benchmarks' build folder (default: build-bench, configured and built as
#                  needed; TOVAN_JOBS sets the build's parallel jobs)
# Aim: the client's main window mapped at most 3.5 times as late as the empty window's (the
# median ratio). The last lines give the aim and its verdict, judged on the ratio as printed
# (scripts/bench_verdict.py); exit 0 when the aim is met, 1 when it is missed, no ratio came
# out or fewer than 15 pairs ran (their ratio and no verdict), 2 for a wrong option or argument. A loaded machine stretches the ratio (the client has
# several times the empty window's work to do before its window is mapped, so it waits longer for
# the processors): compare ratios taken at about the same load.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-bench
pairs=15
given=
while (($#)); do
  case $1 in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value bench-startup.sh "$@"; build=$2; shift 2 ;;
    -*) unknown_option bench-startup.sh "$1" ;;
    *)
      if [ -n "$given" ]; then
        echo "bench-startup.sh: one number of pairs at most, not \"$given $1\" (see --help)" >&2
        exit 2
      fi
      need_number bench-startup.sh PAIRS "$1" 1
      pairs=$((10#$1)) given=$1
      shift
      ;;
  esac
done
jobs=$(tovan_jobs bench-startup.sh)
source scripts/build-lib.sh
release_build --jobs "$jobs" --what "the benchmarks" -DTOVAN_BENCHMARKS=ON "$build" \
  tovan empty_window_bench tovan-fakeservice tovan-demo-profile
empty=$build/benchmarks/empty_window_bench
[ -x "$empty" ] || { echo "bench-startup: $empty is not built (-DTOVAN_BENCHMARKS=ON)" >&2; exit 1; }

source scripts/demo-lib.sh
demo_programs "$build" bench-startup
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-bench-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

bash tests/certs/make-test-certs.sh "$work/certs" >/dev/null
# No window manager: the program's own top-level window is mapped straight on the root window.
demo_start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
demo_start_fake "$fake" "$work/certs" "$work/fake.log" 0 || { echo "no fake service" >&2; exit 1; }

# One profile for both programs: consent given, settings pointing at the fake service.
demo_make_profile "$work/xdg" "$demo_https_port" "$work/certs/ca.crt"
"$profile" --user nobody --password none

load_line start
out=$(python3 scripts/x-map-time.py --pairs "$pairs" "$tovan" "$empty")
echo "$out"
load_line end
python3 scripts/bench_verdict.py startup <<<"$out"
