#!/usr/bin/env bash
# The benchmarks' aims and verdicts (scripts/bench_verdict.py, fed each benchmark's output as it
# prints it): a figure within its aim is met (exit 0), one beyond it missed (exit 1), a missing
# figure never passes, a run shorter than its benchmark's least (a soak under an hour, a request
# road under 15 rounds, a start-up under 15 pairs, an at-rest measuring under 60 s) gets no
# verdict, only its figure and why (and does not pass), and one aim missed fails the run wherever
# it stands; the verdict quotes the
# figure printed above it (the start-up ratio with the load it was taken at), and the request
# road's ratio agrees with the medians of time beside it (not a median of per-round ratios that
# can sit above 1 while the road's median time is below the floor's). Every benchmark script of
# scripts/ ends with an aim and prints the machine's load when its measuring starts and ends.
#   bench-verdict-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
verdict=$project/scripts/bench_verdict.py

road() {  # road LABEL ROAD-MS FLOOR-MS PER-ROUND-RATIO [ROUNDS]: webapi_bench's lines for one trust list
  printf '%s\n' "$1: road $2 ms, request on the caller 0.500 ms, floor $3 ms per request (medians of ${5:-21} rounds of 10)" \
    "$1: processor time (all threads) road 0.300 ms, caller 0.200 ms, floor 0.250 ms per request (medians)" \
    "$1: caller / floor 0.52 (median of per-round ratios)" \
    "$1: road / floor $4 (median of per-round ratios; min 0.80, max 1.40)"
}
startup() {  # startup RATIO [PAIRS]
  printf '%s\n' "load average (1 minute) over the pairs: median 6.4 (min 5.1, max 9.8) on 8 processors" \
    "tovan: to window mapped median 190.0 ms (min 170.0, max 260.0); CPU time by then median 120 ms" \
    "empty_window_bench: to window mapped median 62.0 ms (min 50.0, max 90.0); CPU time by then median 40 ms" \
    "ratio tovan / empty_window_bench: median of ${2:-15} interleaved pairs $1" "CPU-time ratio tovan / empty_window_bench: median 3.00"
}
memory() {
  printf '%s\n' "tovan: VmRSS $1 MiB, 9 threads" "  part   resident KiB" "  fonts  20480"
}
rest() {  # rest WAKE-UPS CPU-PERCENT [SECONDS]: bench-at-rest.sh's figures
  printf '%s\n' "tovan: $1 wake-ups/s (0.40 of them non-voluntary; median of 15 windows 8.10), $2 % of a core over ${3:-60} s" \
    "  busiest threads (tid name: voluntary + non-voluntary wake-ups per s, % of a core): 7 tovan: 1.50 + 0.10, 0.100 %" \
    "empty Qt Widgets window: 0.00 wake-ups/s (0.00 of them non-voluntary; median of 15 windows 0.00), 0.000 % of a core over ${3:-60} s"
}
soak() {  # soak MB/H KB [SECONDS]
  printf '%s\n' "growth over ${3:-3600} s and 820 messages:" "  RSS  +$2 kB ($1 MB/h, +4.00 kB/message)" \
    "  heap +1000 kB (+1.0 MB/h, +1.22 kB/message)" "  anon +3000 kB (+2.9 MB/h, +3.66 kB/message)" \
    "  log  +2000 bytes (+2.0 kB/h)"
}

# benchmark | the commands above that print its output | exit | lines that must be there
# (;-separated, extended expressions)
cases=(
  "startup|startup 2.85|0|^start-up: tovan / empty_window_bench 2\.85 at load 6\.4 on 8 processors over 15 pairs$;^aim: .*3\.5.* \(2\.85\): met$"
  "startup|startup 4.20|1|^aim: .*\(4\.20\): missed$"
  "startup|startup 3.50|0|\(3\.50\): met$"
  # Fewer pairs than a verdict needs: the ratio, and why it is not judged.
  "startup|startup 2.10 14|1|^start-up: tovan / empty_window_bench 2\.10 .* over 14 pairs$;: not judged, the run is too short \(14 pairs of the 15 pairs"
  "memory|memory 83.4|0|^memory: tovan 83\.4 MiB;^aim: .*90 MiB.*\(83\.4 MiB\): met$"
  "memory|memory 95.0|1|\(95\.0 MiB\): missed$"
  "soak|soak +3.2 3300|0|^aim: .*5 MB.*\(\+3\.2 MB/h\): met$"
  "soak|soak +10.1 10342|1|\(\+10\.1 MB/h\): missed$"
  # A run too short for a slope: its figure, and no verdict either way (exit 1: nothing judged).
  "soak|soak +8.2 280 120|1|^soak: resident size \+8\.2 MB/h over 120 s$;^aim: .*5 MB.*: not judged, the run is too short \(120 s of the 3600 s"
  "soak|soak +1.0 30 3540|1|: not judged, the run is too short \(3540 s"
  "road|road 'full trust list' 1.100 1.000 1.10; road 'one CA file' 0.950 1.000 1.09|0|^ratio full trust list: road / floor 1\.10 ;^ratio one CA file: road / floor 0\.95 ;one CA file: .*\(0\.95\): met$"
  "road|road 'one CA file' 1.400 1.000 1.10|1|^ratio one CA file: road / floor 1\.40 ;\(1\.40\): missed$"
  "road|road 'one CA file' 1.100 1.000 1.10 15|0|\(1\.10\): met$"
  # `bench-road.sh --pairs 1`: the ratios, and no verdict on either trust list.
  "road|road 'full trust list' 1.100 1.000 1.10 1; road 'one CA file' 0.950 1.000 1.09 1|1|^ratio full trust list: road / floor 1\.10 .*of 1 rounds\);full trust list: .*: not judged, the run is too short \(1 rounds of the 15 rounds a verdict needs: --pairs 15\)$;one CA file: .*: not judged"
  "road|road 'one CA file' 1.100 1.000 1.10 14|1|: not judged, the run is too short \(14 rounds"
  "rest|rest 8.42 0.681|0|^at rest: tovan 8\.42 wake-ups/s, 0\.681 % of a core over 60 s$;^aim: .*10 wake-ups.*\(8\.42 wake-ups/s, 0\.681 %\): met$"
  "rest|rest 10.01 0.300|1|\(10\.01 wake-ups/s, 0\.300 %\): missed$"
  # Judged on the figures as printed: 1.000 % is not under 1 %.
  "rest|rest 8.00 1.000|1|\(8\.00 wake-ups/s, 1\.000 %\): missed$"
  "rest|rest 8.00 0.500 59|1|^at rest: tovan 8\.00 .* over 59 s$;: not judged, the run is too short \(59 s of the 60 s a verdict needs: --seconds 60\)$"
  # One aim missed fails the run wherever it stands among the met ones.
  "road|road 'full trust list' 1.400 1.000 1.10; road 'one CA file' 0.950 1.000 1.09|1|full trust list: .*\(1\.40\): missed$;one CA file: .*\(0\.95\): met$"
  "road|road 'full trust list' 1.100 1.000 1.10; road 'one CA file' 1.300 1.000 1.09|1|full trust list: .*\(1\.10\): met$;one CA file: .*\(1\.30\): missed$"
)
for benchmark in startup memory soak road rest; do
  cases+=("$benchmark|echo the benchmark ended early|1|: missed$")
done

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r benchmark commands want lines <<<"$entry"
  out=$(eval "$commands" | python3 "$verdict" "$benchmark" 2>&1)
  status=$?
  problem=""
  ((status == want)) || problem+=" ended with $status, not $want;"
  IFS=';' read -ra expected <<<"$lines"
  for line in "${expected[@]}"; do
    grep -qE -- "$line" <<<"$out" || problem+=" no line \"$line\";"
  done
  # A run too short to judge has no verdict at all.
  ! grep -q 'too short' <<<"$out" || ! grep -qE ': (met|missed)$' <<<"$out" ||
    problem+=" a verdict on a run too short to judge;"
  # The road's ratio is never the median of per-round ratios when the medians say otherwise.
  [ "$benchmark" != road ] || ! grep -qE '1\.09' <<<"$out" || problem+=" the per-round 1.09 quoted;"
  if [ -n "$problem" ]; then
    echo "FAIL $benchmark ($commands):$problem"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $benchmark: $(grep '^aim' <<<"$out" | tail -n1)"
  fi
done

# The load average and the processors in one count, under an affinity of one processor: the
# machine's processors the load is spread over, with those the run may use beside them (the
# shell's line of the benchmarks and x-map-time.py's agree).
every=$(getconf _NPROCESSORS_ONLN)
if ((every > 1)); then
  shell_line=$(cd "$project" && taskset -c 0 bash -c 'source scripts/build-lib.sh; load_line')
  python_line=$(cd "$project/scripts" && taskset -c 0 python3 -c '
import importlib.util
spec = importlib.util.spec_from_file_location("x", "x-map-time.py")
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
print(module.processors_line())')
  want="on $every processors (this run may use 1)"
  if [[ $shell_line != *"$want" || "on $python_line" != "$want" ]]; then
    echo "FAIL the processors under taskset: \"$shell_line\" and \"$python_line\", not \"… $want\""
    failures=$((failures + 1))
  else
    echo "ok   the processors under taskset: $want"
  fi
fi

# Every benchmark script prints an aim and its verdict, and the load when it starts and ends.
for script in "$project"/scripts/bench-*.sh; do
  if ! grep -qE 'bench_verdict\.py|^print\(f?"aim: ' "$script"; then
    echo "FAIL ${script##*/} prints no aim"
    failures=$((failures + 1))
  fi
  for when in start end; do
    if ! grep -qE "^ *load_line $when\$" "$script"; then
      echo "FAIL ${script##*/} prints no load at the $when"
      failures=$((failures + 1))
    fi
  done
done
((failures == 0))
