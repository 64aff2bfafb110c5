#!/usr/bin/env bash
# Start-up time: process start until the main window is shown, for the client and for an empty
# Qt Widgets program started the same way (same display, same kind of profile), as medians of
# RUNS runs each and their ratio.
#   bash scripts/bench-startup.sh [RUNS]        (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVAN_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j3 --target tovan empty_window_bench tovan-fakeservice tovan-demo-profile

source scripts/demo-lib.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-bench-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

bash tests/certs/make-test-certs.sh "$work/certs" >/dev/null
demo_start_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
demo_start_fake "$build/tests/fakeservice/tovan-fakeservice" "$work/certs" "$work/fake.log" 0 ||
  { echo "no fake service" >&2; exit 1; }

# One profile for both programs: consent given, settings pointing at the fake service.
demo_make_profile "$work/xdg" "$demo_https_port" "$work/certs/ca.crt"
"$build/tests/gui/tovan-demo-profile" --user nobody --password none

# The client says "main window shown" in its log file, the empty program on stderr; the log is
# polled every millisecond.
python3 - "$runs" "$build/app/tovan" "$build/benchmarks/empty_window_bench" \
  "$XDG_DATA_HOME/dorimel/logs" <<'PY'
import glob, os, signal, statistics, subprocess, sys, time

runs = int(sys.argv[1])
programs = {"tovan": sys.argv[2], "empty Qt Widgets program": sys.argv[3]}
log_dir = sys.argv[4]

def shown_in_log():
    count = 0
    for path in glob.glob(os.path.join(log_dir, "log_*")):
        with open(path, "rb") as f:
            count += f.read().count(b"main window shown")
    return count

def once(program):
    from_log = program == programs["tovan"]
    before = shown_in_log() if from_log else 0
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL if from_log else subprocess.PIPE)
    shown = None
    deadline = start + 30
    if from_log:
        while time.perf_counter() < deadline and proc.poll() is None:
            if shown_in_log() > before:
                shown = time.perf_counter() - start
                break
            time.sleep(0.001)
    else:
        for line in proc.stderr:
            if b"main window shown" in line:
                shown = time.perf_counter() - start
                break
            if time.perf_counter() > deadline:
                break
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if shown is None:
        sys.exit(f"{program}: no main window")
    return shown

medians = {}
for name, program in programs.items():
    once(program)  # warm the file cache
    times = [once(program) for _ in range(runs)]
    medians[name] = statistics.median(times)
    print(f"{name}: median {medians[name] * 1000:.1f} ms over {runs} runs "
          f"(min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f})")
ratio = medians["tovan"] / medians["empty Qt Widgets program"]
print(f"ratio tovan / empty: {ratio:.2f} (aim: at most 2)")
PY
