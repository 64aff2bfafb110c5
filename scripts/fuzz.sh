#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UBSan) in build-fuzz and
# runs each for a given time, at most TOVAN_FUZZ_RUNS (default 2) at once, each from a working copy of
# its committed seed corpus (fuzz/corpus/<target>). Prints executions and coverage per target; a
# finding (crash, sanitizer report, broken promise) fails the run and leaves its input in
# build-fuzz.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 5 seconds, every target)
# SECONDS is a whole number from 1; the targets: local_data_fuzz web_reply_fuzz feed_reply_fuzz
# log_mask_fuzz update_signature_fuzz code_page_fuzz. TOVAN_JOBS (default 2) sets the build's
# parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

every_target=(local_data_fuzz web_reply_fuzz feed_reply_fuzz log_mask_fuzz update_signature_fuzz
  code_page_fuzz)
seconds=5
targets=()
for argument in "$@"; do
  case "$argument" in
    -h | --help) script_usage "$0"; exit 0 ;;
    -*) unknown_option fuzz.sh "$argument" ;;
  esac
done
if (($#)); then
  need_number fuzz.sh SECONDS "$1" 1
  seconds=$((10#$1))
  shift
fi
for target in "$@"; do
  [[ " ${every_target[*]} " == *" $target "* ]] ||
    { echo "fuzz.sh: no fuzz target $target (see --help)" >&2; exit 2; }
  targets+=("$target")
done
((${#targets[@]})) || targets=("${every_target[@]}")
jobs=$(TOVAN_JOBS=${TOVAN_JOBS:-2} tovan_jobs fuzz.sh)  # build jobs
runs=${TOVAN_FUZZ_RUNS:-2}  # targets running at once
need_number fuzz.sh TOVAN_FUZZ_RUNS "$runs" 1

export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}  # for a new build folder
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAN_FUZZ=ON \
  -DTOVAN_TESTS=OFF -DTOVAN_BENCHMARKS=OFF -DTOVAN_LINE_TABLES=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

out=build-fuzz/runs
mkdir -p "$out"
run_one() {
  local target=$1
  local corpus=$out/$target.corpus
  mkdir -p "$corpus" "$out/$target.findings"
  # Only the seeds: a working corpus grows here, the committed one stays small.
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  nice build-fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/$target.findings/" -timeout=10 -rss_limit_mb=2048 \
    >"$out/$target.log" 2>&1
}

pids=()
names=()
status=0
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= runs)); do wait -n || true; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "FINDING in ${names[$i]}: see $out/${names[$i]}.log and $out/${names[$i]}.findings/"
    tail -n 30 "$out/${names[$i]}.log"
    status=1
  fi
done

printf '%-24s %14s %10s %10s\n' target executions exec/s coverage
for target in "${targets[@]}"; do
  log=$out/$target.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
  printf '%-24s %14s %10s %10s\n' "$target" "$execs" "$rate" "$cov"
done
exit $status
