#!/usr/bin/env bash
# Runs the real client under Xvfb against the fake service (sample data, a member logged in by
# auto-login), saves a screenshot of the screen, and ends the client with SIGTERM.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot goes (default: docs/screenshot.png)
#   --search TEXT  typed into the search box and searched before the screenshot (default 上海;
#                  an empty text: no search)
#   --check        also fail unless the client ends with status 0, has written its settings and
#                  leaves no process behind (the integration test runs it so)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-release
certs=""
output=docs/screenshot.png
check=0
search=上海
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --certs) certs=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --search) search=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

source scripts/demo-lib.sh
demo_programs "$build" screenshot.sh || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-shot-XXXXXX")
trap 'demo_stop_all; rm -rf "$work"' EXIT

fail() {
  echo "screenshot.sh: $*" >&2
  for f in "$work"/*.log "$work"/xdg/data/dorimel/logs/*; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

certs=$(demo_certs "$certs" "$work") || fail "no test certificates"

# A display of our own.
demo_start_xvfb "$work" || fail "Xvfb did not start"
display=$DISPLAY

# The fake service with its sample board; its first line is its address, then the members.
demo_start_fake "$fake" "$certs" "$work/fake.log" 0 --sample-data ||
  fail "the fake service did not start"
wait_until 30 grep -q '^member ' "$work/fake.log" || fail "the fake service has no members"
read -r _ user _ password < <(grep '^member ' "$work/fake.log" | head -n1)

# A profile of its own: settings pointing at the fake, a saved account with auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"
localdata=$XDG_DATA_HOME/dorimel/LocalData

DISPLAY=$display QT_QPA_PLATFORM=xcb "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
log_has() { cat "$XDG_DATA_HOME"/dorimel/logs/log_* 2>/dev/null | grep -q "$1"; }
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"
wait_until 60 log_has 'advert picture shown' || fail "no advert picture"
wait_until 30 log_has 'text adverts shown' || fail "no text advert"
wait_until 30 log_has 'list shows its first page' || fail "the list shows no messages"
if [ -n "$search" ]; then
  # With the window focused its search box has the keyboard focus: type, then "搜索" (next in
  # the tab order).
  window=$(xdotool search --onlyvisible --name '^Tovan' | head -n1)
  [ -n "$window" ] || fail "no window to type into"
  xdotool windowfocus --sync "$window"
  xdotool type --delay 60 "$search"
  xdotool key Tab space
  wait_until 30 log_has 'search answered' || fail "the search was not answered"
fi
# Read at start; closing must write it again.
rm -f "$localdata"

mkdir -p "$(dirname "$output")"
import -display "$display" -window root "$output" || fail "no screenshot"
echo "screenshot: $output"

kill -TERM "$client"
status=0
wait "$client" || status=$?
if ((check)); then
  ((status == 0)) || fail "the client ended with status $status"
  [ -s "$localdata" ] || fail "settings not written"
  ! kill -0 "$client" 2>/dev/null || fail "the client is still running"
  # Only clients of this run's profile: other runs of the same program may be going on.
  leftovers=""
  for pid in $(pgrep -f -- "$tovan" || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_DATA_HOME=$XDG_DATA_HOME"; then
      leftovers+=" $pid"
    fi
  done
  [ -z "$leftovers" ] || fail "processes left: $leftovers"
  echo "client ended with status 0, settings written, nothing left running"
fi
