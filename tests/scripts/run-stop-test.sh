#!/usr/bin/env bash
# Every way of stopping the demo of the run command (scripts/run.sh) ends everything the run
# started, and the terminal says so. Each way starts the demo afresh (a member saved for automatic
# login) in a session of its own, waits until the client is logged in and online, stops it, and
# then finds nothing of that session left within a bound and the line that the demo stopped:
#   - xvfb-run killed (SIGTERM) while it runs run.sh: run.sh, the client, both servers and the X
#     server xvfb-run started end;
#   - run.sh killed outright (SIGKILL): the client and both servers end;
#   - Ctrl+C (SIGINT to the run's process group, as a terminal sends it);
#   - Ctrl+C typed in the terminal of `xvfb-run -a bash scripts/run.sh` (a pseudo-terminal whose
#     foreground group gets the SIGINT, as a member's does);
#   - SIGTERM to run.sh.
# Each way closes the client as its close button does while its display and the freight service
# are still there: the client logs out at exit, its close ends, and the X connection never breaks;
# xvfb-run's folder (its Xauthority file) is gone afterwards, killed or not.
# Only the processes of the sessions this test started (and its own Xvfb) are checked and ended.
#   run-stop-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cd "$(dirname "$0")/../.."
source scripts/demo-lib.sh
demo_programs "$build" run-stop-test.sh || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-runstop-XXXXXX")
session=""
# On every path, a failure included: whatever is left of the run's session, then this test's Xvfb.
cleanup() {
  set +e
  if [ -n "$session" ]; then
    for pid in $(pgrep -s "$session"); do kill -KILL "$pid" 2>/dev/null; done
  fi
  demo_stop_all
  rm -rf "$work"
}
trap cleanup EXIT

demo=$work/demo
client_log() { cat "$demo"/profile/data/dorimel/logs/log_* 2>/dev/null || true; }
log_has() { client_log | grep -q -- "$1"; }
fail() {
  echo "run-stop-test: $*" >&2
  for f in "$work"/run.out "$demo/fakeservice.log" "$work"/demo/profile/data/dorimel/logs/log_*; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  if [ -n "$session" ]; then
    echo "--- left running" >&2
    ps -o pid,ppid,stat,args -s "$session" >&2 || true
  fi
  echo "--- client log" >&2
  client_log | tail -n 40 >&2
  exit 1
}

# This test's own display for the runs without xvfb-run.
demo_start_xvfb "$work" || fail "Xvfb did not start"
display=$DISPLAY
export QT_QPA_PLATFORM=xcb

# The demo profile with the sample member "demo" saved for automatic login (run.sh keeps the
# profile's data between runs and only rewrites its settings file).
(
  export XDG_CONFIG_HOME=$demo/profile/config XDG_DATA_HOME=$demo/profile/data
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  "$profile" --user demo --password demo123
) || fail "the demo profile could not be prepared"

# Whether process $1 runs (one that has ended but is not yet waited for does not).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
# Whether any process of the run's session is left.
session_left() { pgrep -s "$session" >/dev/null; }
session_gone() { ! session_left; }
stopped_line="The demo has stopped: the client, the freight service and the chat server (prosody) have ended."

# way | how it is started | how it is stopped
ways=(
  "xvfb-run killed|xvfb-run|kill -TERM xvfb-run"
  "run.sh killed outright|run.sh|kill -KILL run.sh"
  "Ctrl+C|run.sh|kill -INT group"
  "Ctrl+C in xvfb-run's terminal|xvfb-run in a terminal|Ctrl+C typed"
  "SIGTERM to run.sh|run.sh|kill -TERM run.sh"
)
for entry in "${ways[@]}"; do
  IFS='|' read -r way start stop <<<"$entry"
  rm -f "$demo"/profile/data/dorimel/logs/log_*
  command=(bash scripts/run.sh --build "$build" --demo "$demo")
  # A session of its own: its process group is what a terminal's Ctrl+C reaches, and what is left
  # of it afterwards is found by its number.
  if [ "$start" = xvfb-run ]; then
    env -u DISPLAY setsid xvfb-run -a "${command[@]}" >"$work/run.out" 2>&1 </dev/null &
  elif [ "$start" = "xvfb-run in a terminal" ]; then
    # The terminal: a pseudo-terminal whose output goes to run.out; SIGUSR1 to its keeper types
    # Ctrl+C. The run's session is the one of the terminal's first process.
    rm -f "$work/terminal.session"
    env -u DISPLAY python3 - "$work/run.out" "$work/terminal.session" xvfb-run -a "${command[@]}" \
      </dev/null <<'PY' &
import os, pty, select, signal, sys

output, session_file, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
typed = []
signal.signal(signal.SIGUSR1, lambda *_: typed.append(b"\x03"))
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(argv[0], argv)
with open(session_file + ".new", "w") as out:
    out.write("%d\n" % pid)
os.rename(session_file + ".new", session_file)
with open(output, "wb", buffering=0) as log:
    while True:
        while typed:
            os.write(terminal, typed.pop())
        try:
            ready, _, _ = select.select([terminal], [], [], 0.2)
        except InterruptedError:
            continue
        if ready:
            try:
                data = os.read(terminal, 4096)
            except OSError:  # the terminal's last process has gone
                break
            if not data:
                break
            log.write(data.replace(b"\r\n", b"\n"))
os.waitpid(pid, 0)
PY
    keeper=$!
    disown "$keeper"
    wait_until 20 test -s "$work/terminal.session" || fail "$way: the terminal did not start"
    session=$(cat "$work/terminal.session")
  else
    DISPLAY=$display setsid "${command[@]}" >"$work/run.out" 2>&1 </dev/null &
  fi
  if [ "$start" != "xvfb-run in a terminal" ]; then
    session=$!
    # Out of the shell's job table: a run killed outright is no news on this test's output.
    disown "$session"
  fi
  wait_until 120 log_has 'account login success' || fail "$way: the client did not log in"
  wait_until 30 log_has 'xchat connected' || fail "$way: the client has no chat connection"
  wait_until 30 demo_xmpp_available "$demo/prosody/prosody.cfg.lua" "demo@localhost/VD" ||
    fail "$way: the client is not online at the chat server"
  run=$(pgrep -s "$session" -f 'scripts/run.sh' | head -n1)
  [ -n "$run" ] || fail "$way: no run.sh in the session"
  pgrep -s "$session" -x tovan >/dev/null || fail "$way: no client in the session"
  if [[ $start == xvfb-run* ]]; then
    pgrep -s "$session" -x Xvfb >/dev/null || fail "$way: no Xvfb of xvfb-run's"
  fi
  # What must outlive the client's close: both servers and its display.
  names=("the freight service" "the chat server" "the display")
  client_pid=$(pgrep -s "$session" -x tovan | head -n1)
  others=("$(pgrep -s "$session" -f tovan-fakeservice | head -n1)" \
    "$(pgrep -s "$session" -f 'prosody --config' | head -n1)")
  if [[ $start == xvfb-run* ]]; then
    others+=("$(pgrep -s "$session" -x Xvfb | head -n1)")
  else
    others+=("${demo_pids[0]}")
  fi
  for pid in "${others[@]}"; do [ -n "$pid" ] || fail "$way: no server or display found"; done
  case "$stop" in
    "kill -TERM xvfb-run") kill -TERM "$session" ;;
    "kill -KILL run.sh") kill -KILL "$run" ;;
    "kill -INT group") kill -INT -- "-$session" ;;
    "kill -TERM run.sh") kill -TERM "$run" ;;
    "Ctrl+C typed") kill -USR1 "$keeper" ;;
  esac
  # While the client closes, its display and both servers are there (looked at until it has
  # gone, at most 40 s).
  deadline=$((SECONDS + 40))
  while alive "$client_pid" && ((SECONDS < deadline)); do
    for i in "${!others[@]}"; do
      # (Ended once the client had gone, after the look at the client above, is in order.)
      alive "${others[i]}" || ! alive "$client_pid" ||
        fail "$way: ${names[i]} ended before the client had closed"
    done
    sleep 0.01
  done
  # The client is closed as its close button does (at most 15 s), then the servers (10 s).
  wait_until 40 session_gone || fail "$way: processes of the run still run 40 s later"
  session=""
  # xvfb-run's folder (its Xauthority file) goes with it, killed or not.
  left=$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'xvfb-run.*' -newer "$work/display" | head -n 3)
  [ -z "$left" ] || fail "$way: left in the temporary folder: $left"
  # (A terminal shows the Ctrl+C typed as "^C" before it.)
  sed 's/^^C//' "$work/run.out" | grep -qxF "$stopped_line" ||
    fail "$way: the terminal did not say that the demo stopped: $(tail -n 3 "$work/run.out")"
  # A server ends when the run ends it, after the client: a Ctrl+C never reaches it.
  ! grep -q 'Received SIGINT' "$demo/prosody/prosody.log" 2>/dev/null ||
    fail "$way: the chat server got the Ctrl+C itself"
  # The client closed as by its close button, with its display and the service still there.
  ! grep -q 'X11 connection broke' "$work/run.out" || fail "$way: the client lost its display"
  log_has 'closing: the logout at exit ended' || fail "$way: the client did not log out at exit"
  ! log_has 'logout failed' || fail "$way: the logout at exit failed: $(client_log | grep 'logout failed')"
  log_has 'closing: chat and feed stopped' || fail "$way: the client's close did not end"
  echo "$way: everything ended, and the terminal says so"
done
