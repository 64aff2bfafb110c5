#!/usr/bin/env bash
# The request road: one ordinary request through the dispatcher, the request pool and back to the
# window, against a bare libcurl POST on the same loopback service with the same trust list
# parsed once and a fresh TLS connection per request. Runs both in interleaved rounds (the order
# swapped every round) for the full trust list (system bundle + test CA) and for the test CA
# alone, and prints the median per-round ratio road / floor of each.
#
#   bash scripts/bench-road.sh [--build DIR] [--pairs N] [--batch K]
#     --build DIR  use the release build in DIR (configured with -DTOVAN_BENCHMARKS=ON) instead of
#                  building build-bench
#     --pairs N    rounds per trust list (default 21, at least 15 for a figure to quote)
#     --batch K    requests per case and round (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

build=
pairs=21
batch=10
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--pairs N] [--batch K]" >&2; exit 2 ;;
  esac
done

if [ -z "$build" ]; then
  build=build-bench
  source scripts/build-lib.sh
  release_build --quiet --jobs 3 --ccache -DTOVAN_BENCHMARKS=ON "$build" webapi_bench
fi
bench="$build/benchmarks/webapi_bench"
[ -x "$bench" ] || { echo "no $bench (configure with -DTOVAN_BENCHMARKS=ON)" >&2; exit 1; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
out=$("$bench" --road-ratio --pairs="$pairs" --batch="$batch")
echo "$out"
echo
echo "$out" | sed -n 's/^\(.*\): road \/ floor \([0-9.]*\) .*/ratio \1: \2/p'
