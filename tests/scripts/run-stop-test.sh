#!/usr/bin/env bash
# Every way of stopping the demo of the run command (scripts/run.sh) ends everything the run
# started, and the terminal says so. Each way starts the demo afresh (a member saved for automatic
# login) in a session of its own, waits until the client is logged in and online, stops it, and
# then finds nothing of that session left within a bound and the line that the demo stopped:
#   - xvfb-run killed (SIGTERM) while it runs run.sh: run.sh, the client, both servers and the X
#     server xvfb-run started end;
#   - run.sh killed outright (SIGKILL): the client and both servers end;
#   - Ctrl+C (SIGINT to the run's process group, as a terminal sends it);
#   - SIGTERM to run.sh.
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
  for f in "$work"/run.out "$demo/fakeservice.log"; do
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

# Whether any process of the run's session is left.
session_left() { pgrep -s "$session" >/dev/null; }
session_gone() { ! session_left; }
stopped_line="The demo has stopped: the client, the freight service and the chat server (prosody) have ended."

# way | how it is started | how it is stopped
ways=(
  "xvfb-run killed|xvfb-run|kill -TERM xvfb-run"
  "run.sh killed outright|run.sh|kill -KILL run.sh"
  "Ctrl+C|run.sh|kill -INT group"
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
  else
    DISPLAY=$display setsid "${command[@]}" >"$work/run.out" 2>&1 </dev/null &
  fi
  session=$!
  # Out of the shell's job table: a run killed outright is no news on this test's output.
  disown "$session"
  wait_until 120 log_has 'account login success' || fail "$way: the client did not log in"
  wait_until 30 log_has 'xchat connected' || fail "$way: the client has no chat connection"
  wait_until 30 demo_xmpp_available "$demo/prosody/prosody.cfg.lua" "demo@localhost/VD" ||
    fail "$way: the client is not online at the chat server"
  run=$(pgrep -s "$session" -f 'scripts/run.sh' | head -n1)
  [ -n "$run" ] || fail "$way: no run.sh in the session"
  pgrep -s "$session" -x tovan >/dev/null || fail "$way: no client in the session"
  if [ "$start" = xvfb-run ]; then
    pgrep -s "$session" -x Xvfb >/dev/null || fail "$way: no Xvfb of xvfb-run's"
  fi
  case "$stop" in
    "kill -TERM xvfb-run") kill -TERM "$session" ;;
    "kill -KILL run.sh") kill -KILL "$run" ;;
    "kill -INT group") kill -INT -- "-$session" ;;
    "kill -TERM run.sh") kill -TERM "$run" ;;
  esac
  # The client is closed as its close button does (at most 15 s), then the servers (10 s).
  wait_until 40 session_gone || fail "$way: processes of the run still run 40 s later"
  session=""
  grep -qxF "$stopped_line" "$work/run.out" ||
    fail "$way: the terminal did not say that the demo stopped: $(tail -n 3 "$work/run.out")"
  echo "$way: everything ended, and the terminal says so"
done
