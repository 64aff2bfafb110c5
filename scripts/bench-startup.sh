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

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

bash tests/certs/make-test-certs.sh "$work/certs" >/dev/null
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_until 20 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb

"$build/tests/fakeservice/tovan-fakeservice" --port 0 --cert "$work/certs/server.crt" \
  --key "$work/certs/server.key" >"$work/fake.log" 2>&1 &
pids+=($!)
wait_until 30 grep -q '^https://' "$work/fake.log" || { echo "no fake service" >&2; exit 1; }
port=$(sed -n 's|^https://localhost:\([0-9]*\)$|\1|p' "$work/fake.log" | head -n1)

# One profile for both programs: consent given, settings pointing at the fake service.
export XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data
export XDG_CACHE_HOME=$work/xdg/cache XDG_RUNTIME_DIR=$work/xdg/runtime
mkdir -p "$XDG_CONFIG_HOME/Kelvaro" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Service]\nHost=localhost\nHttpsPort=%s\nCaFile=%s\n' "$port" "$work/certs/ca.crt" \
  >"$XDG_CONFIG_HOME/Kelvaro/client.ini"
"$build/tests/gui/tovan-demo-profile" --user nobody --password none

python3 - "$runs" "$build/app/tovan" "$build/benchmarks/empty_window_bench" <<'PY'
import os, signal, statistics, subprocess, sys, time

runs = int(sys.argv[1])
programs = {"tovan": sys.argv[2], "empty Qt Widgets program": sys.argv[3]}

def once(program):
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    shown = None
    deadline = start + 30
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
