#!/usr/bin/env bash
# The real client under Xvfb and openbox against a fake service that takes the logout and never
# answers it (a frozen service). Twice, with SIGTERM and then with SIGHUP: the member searches
# for a new keyword, the signal closes the client as its close button does, and by the time the
# logout reaches the service the settings file already holds the keyword and the saved account.
# As run.sh does, the client is killed if it still runs 15 s after the signal: that fails the
# check, since the logout at exit must give up on its own within a few seconds. The second run
# logs in by itself with the account the first one saved.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --help         this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-release
certs=""
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value exit-save-e2e.sh "$@"; build=$2; shift 2 ;;
    --certs) need_value exit-save-e2e.sh "$@"; certs=$2; shift 2 ;;
    *) unknown_option exit-save-e2e.sh "$1" ;;
  esac
done

source scripts/demo-lib.sh
demo_programs "$build" exit-save-e2e.sh || exit 1
fail() { demo_fail exit-save-e2e.sh "$@"; }
demo_fail_screen=$build/screenshots/exit-save-failed.png

demo_sample_start exit-save-e2e.sh exitsave --no-answer /vd/user/logout
display=$DISPLAY
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"
localdata=$XDG_DATA_HOME/dorimel/LocalData

# What the settings file holds now: its search keywords, one a line, then "user=NAME" and
# "password=protected|none".
saved() {
  python3 - "$localdata" <<'PY'
import json, struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack("<i", data[:4])[0]
root = json.loads(data[4:4 + 2 * count].decode("utf-16-le"))
for key in root["Keys"]:
    print(key)
account = root["User"]
print("user=" + account["username"])
print("password=" + ("protected" if account["password"].startswith("enc1:") else "none"))
PY
}
saved_has() { saved 2>/dev/null | grep -Fx -- "$1" >/dev/null; }
# How many lines of the client's log, or of the fake service's output, hold a text.
log_count() { client_log | grep -c -- "$1" || true; }
holding_count() { grep -c '^holding /vd/user/logout' "$work/fake.log" || true; }
count_above() { (($("$1" "$2") > $3)); }
holding_above() { (($(holding_count) > $1)); }

# One run of the client, ended by signal $1 after a search for $2.
run_and_close() {
  local signal=$1 keyword=$2 shown searched holds sent_ms status=0
  shown=$(log_count 'main window shown')
  searched=$(log_count 'search answered')
  DISPLAY=$display QT_QPA_PLATFORM=xcb setsid "$tovan" >>"$work/tovan.log" 2>&1 &
  client=$!
  wait_until 60 count_above log_count 'main window shown' "$shown" || fail "no main window"
  wait_until 60 saved_has "user=$user" || fail "no saved account"
  wait_until 60 log_has 'list shows its first page' || fail "the list shows no messages"
  main_window=$(window_named Tovan) || fail "no main window captioned \"Tovan\""

  # The keyboard is in the search box; "搜索" is next in the tab order. A busy client may take
  # the keys before its window has the focus: activated again and typed again, a few times.
  local try
  for try in 1 2 3; do
    xdotool windowactivate --sync "$main_window"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 100 "$keyword"
    xdotool key Tab space
    wait_until 20 count_above log_count 'search answered' "$searched" && break
    ((try < 3)) || fail "the search for $keyword was not answered"
  done
  saved_has "$keyword" && fail "$keyword was saved before the client was closed"

  holds=$(holding_count)
  sent_ms=$(date +%s%3N)
  kill "-$signal" "$client"
  wait_until 15 holding_above "$holds" || fail "the logout never reached the service"
  # The client now waits for an answer that never comes: what the file holds is what a kill
  # would leave.
  saved_has "$keyword" || fail "SIG$signal: the settings were not saved before the logout waited"
  saved_has "user=$user" && saved_has "password=protected" ||
    fail "SIG$signal: the saved account was not in the file when the logout waited"
  echo "SIG$signal: $keyword and the account were saved before the logout waited"

  # As run.sh: killed if still running 15 s after the signal.
  local deadline=$((SECONDS + 15))
  while kill -0 "$client" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$client" 2>/dev/null; then
    kill -KILL "$client"
    wait "$client" 2>/dev/null || true
    client=""
    fail "SIG$signal: the client still ran 15 s after the signal and was killed"
  fi
  wait "$client" || status=$?
  client=""
  local closed_ms=$(($(date +%s%3N) - sent_ms))
  echo "SIG$signal: the client ended with status $status ${closed_ms} ms after the signal"
  ((status == 0)) || fail "SIG$signal: the client ended with status $status"
  ((closed_ms < 8000)) || fail "SIG$signal: closing took ${closed_ms} ms on a frozen service"
  saved_has "$keyword" || fail "SIG$signal: $keyword is not in the settings after the end"
}

run_and_close TERM saveterm
# Logged in by itself with the account the first run saved.
run_and_close HUP savehup
saved_has saveterm || fail "the first run's keyword was lost by the second"
echo "both keywords and the account survived both closes"
