#!/usr/bin/env bash
# The demo run (scripts/run.sh) with the programs of a build folder, under Xvfb:
#   - a second run.sh while the first runs is refused at once, with a message, and leaves the
#     first demo as it was: its client still online at the chat server, both servers answering,
#     their logs and folders untouched;
#   - SIGTERM to run.sh closes the client (as its close button does) and ends both servers
#     within a few seconds.
# Only the processes this test started (Xvfb, run.sh and run.sh's children) are checked and ended.
#   run-script-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cd "$(dirname "$0")/../.."
source scripts/demo-lib.sh
demo_programs "$build" run-script-test.sh || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-runtest-XXXXXX")
run_pid=""
children=()
cleanup() {
  [ -n "$run_pid" ] && kill -TERM "$run_pid" 2>/dev/null
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  [ -n "$run_pid" ] && wait "$run_pid" 2>/dev/null
  demo_stop_all
  rm -rf "$work"
}
trap cleanup EXIT

demo=$build/demo
client_log() { cat "$demo"/profile/data/dorimel/logs/log_* 2>/dev/null || true; }
fail() {
  echo "run-script-test: $*" >&2
  for f in "$work"/*.out "$demo/fakeservice.log"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  echo "--- client log" >&2
  client_log | tail -n 40 >&2
  exit 1
}

demo_start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb

# The demo profile with the sample member "demo" saved for auto-login (run.sh keeps the
# profile's data between runs and only rewrites its settings file).
(
  export XDG_CONFIG_HOME=$demo/profile/config XDG_DATA_HOME=$demo/profile/data
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  "$profile" --user demo --password demo123
) || fail "the demo profile could not be prepared"
rm -f "$demo"/profile/data/dorimel/logs/log_*

bash scripts/run.sh --build "$build" >"$work/first.out" 2>&1 &
run_pid=$!
log_has() { client_log | grep -q -- "$1"; }
wait_until 90 log_has 'account login success' || fail "the first run's client did not log in"
wait_until 30 log_has 'xchat connected' || fail "the first run's client has no chat connection"
wait_until 10 grep -q '^Demo service on' "$work/first.out" || fail "run.sh printed no addresses"
https_port=$(sed -n 's|^Demo service on https://localhost:\([0-9]*\),.*|\1|p' "$work/first.out")
xmpp_port=$(sed -n 's|.*XMPP on 127.0.0.1:\([0-9]*\)$|\1|p' "$work/first.out")
xmpp_config=$demo/prosody/prosody.cfg.lua
online() { demo_xmpp_available "$xmpp_config" "demo@localhost/VD"; }
wait_until 30 online || fail "the client is not online at the chat server"

# run.sh's own processes: the client and the two servers.
mapfile -t children < <(pgrep -P "$run_pid")
client=$(pgrep -P "$run_pid" -x tovan) || fail "no client under run.sh"
pgrep -P "$run_pid" -f tovan-fakeservice >/dev/null || fail "no fake service under run.sh"
pgrep -P "$run_pid" -f prosody >/dev/null || fail "no prosody under run.sh"

# --- a second run while the first one runs ----------------------------------------------------
fake_size=$(stat -c %s "$demo/fakeservice.log")
prosody_folder=$(stat -c %i "$demo/prosody")
settings=$(cat "$demo/profile/config/Kelvaro/client.ini")
started=$SECONDS
second=0
timeout 30 bash scripts/run.sh --build "$build" >"$work/second.out" 2>&1 </dev/null || second=$?
((second != 0 && second != 124)) || fail "the second run.sh ended with status $second"
((SECONDS - started <= 5)) || fail "the second run.sh took $((SECONDS - started)) s to refuse"
grep -q 'already running' "$work/second.out" || fail "the second run.sh did not say why it stopped"

kill -0 "$client" 2>/dev/null || fail "the first client ended"
kill -0 "$run_pid" 2>/dev/null || fail "the first run.sh ended"
port_open "$https_port" || fail "the first demo's service no longer answers"
port_open "$xmpp_port" || fail "the first demo's chat server no longer answers"
online || fail "the first client is no longer online at the chat server"
(($(stat -c %s "$demo/fakeservice.log") >= fake_size)) || fail "the fake service's log was truncated"
[ "$(stat -c %i "$demo/prosody")" = "$prosody_folder" ] || fail "the prosody folder was replaced"
[ "$(cat "$demo/profile/config/Kelvaro/client.ini")" = "$settings" ] ||
  fail "the demo profile's settings were rewritten"

# --- SIGTERM to run.sh --------------------------------------------------------------------------
all_gone() {
  local pid
  kill -0 "$run_pid" 2>/dev/null && return 1
  for pid in "${children[@]}"; do kill -0 "$pid" 2>/dev/null && return 1; done
  return 0
}
kill -TERM "$run_pid"
wait_until 15 all_gone || fail "run.sh, the client or a server still runs 15 s after SIGTERM"
status=0
wait "$run_pid" || status=$?
run_pid=""
((status == 130)) || fail "run.sh ended with status $status after SIGTERM"
log_has 'stop signal 15, closing' || fail "the client was not closed by its stop signal"
echo "second run refused, first demo untouched; SIGTERM ended the client and both servers"
