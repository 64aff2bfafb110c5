#!/usr/bin/env bash
# The request road: one ordinary request through the dispatcher, the request pool and back to the
# window, against a bare libcurl POST on the same loopback service with the same trust list
# parsed once and a fresh TLS connection per request. Runs both in interleaved rounds (the order
# swapped every round) for the full trust list (system bundle + test CA) and for the test CA
# alone; prints the machine's load when the rounds start and end, the medians of each and, for
# each trust list, road / floor as the ratio of the two medians printed beside it, then the aim
# (road at most 1.25 times the floor) and its verdict: exit 1 when missed. Fewer than 15 rounds
# are not judged (their figure, why, and exit 1).
#
#   bash scripts/bench-road.sh [--build DIR] [--pairs N] [--batch K]
#     --build DIR  the benchmarks' build folder (default: build-bench, configured and built as
#                  needed; TOVAN_JOBS sets the build's parallel jobs)
#     --pairs N    rounds per trust list (default 21, at least 15 for a verdict)
#     --batch K    requests per case and round (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-bench
pairs=21
batch=10
while (($#)); do
  case $1 in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value bench-road.sh "$@"; build=$2; shift 2 ;;
    --pairs)
      need_value bench-road.sh "$@"
      need_number bench-road.sh --pairs "$2" 1
      pairs=$((10#$2)); shift 2 ;;
    --batch)
      need_value bench-road.sh "$@"
      need_number bench-road.sh --batch "$2" 1
      batch=$((10#$2)); shift 2 ;;
    *) unknown_option bench-road.sh "$1" ;;
  esac
done
jobs=$(tovan_jobs bench-road.sh)

source scripts/build-lib.sh
release_build --jobs "$jobs" --what "the benchmarks" -DTOVAN_BENCHMARKS=ON "$build" webapi_bench
bench="$build/benchmarks/webapi_bench"

load_line start
out=$("$bench" --road-ratio --pairs="$pairs" --batch="$batch")
echo "$out"
load_line end
echo
python3 scripts/bench_verdict.py road <<<"$out"
