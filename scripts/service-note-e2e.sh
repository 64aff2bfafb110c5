#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data: the member
# unticks "滚动" (the board then asks the service for nothing), the service stops answering (SIGSTOP)
# until the status bar says "服务器无响应（自 HH:MM 起）", and goes on again (SIGCONT). The member's
# next search is answered, and with it the note goes, although "滚动" stays unticked. The client's
# log says when the note came and went; screenshots of each step go to the --shots folder (look
# at the status bar's left end in them). Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/service-note)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_check_options service-note-e2e.sh --shots screenshots/service-note "$@"

demo_programs "$build" service-note-e2e.sh || exit 1
fail() { demo_fail service-note-e2e.sh "$@"; }
demo_fail_screen=$shots/failed.png
shot() { demo_screenshot service-note-e2e.sh "$shots/$1.png"; }

mkdir -p "$shots"
demo_sample_start service-note-e2e.sh servicenote
# The fake service is the one process of the check whose command is the fake program.
fake_pid=""
for pid in "${demo_pids[@]}"; do
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$fake")" ]; then fake_pid=$pid; fi
done
[ -n "$fake_pid" ] || fail "the fake service's process was not found"
# A stopped service is always let go on again, on every path (before the EXIT trap ends it).
resume_service() { kill -CONT "$fake_pid" 2>/dev/null || true; }
trap 'resume_service; if [ -n "$client" ]; then kill -TERM -- "-$client" 2>/dev/null || true; fi; demo_stop_all; rm -rf "$work"' EXIT

demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"
log_count() { client_log | grep -c -- "$1" || true; }
count_above() { (($(log_count "$1") > $2)); }

QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'list shows its first page' || fail "the list shows no messages"
main=$(window_named Tovan) || fail "no main window captioned \"Tovan\""
xdotool windowactivate --sync "$main"

# 1. "滚动" unticked with a click: it is the first control of the toolbar's right part (167 pixels
# wide, at the window's right edge), on the row of the search box, which has the keyboard.
read -r left top right _ < <(frame_of "$main")
eval "$(xdotool getwindowgeometry --shell "$main")"
# The toolbar's row: where a click at the search box's left end puts the keyboard into it, found
# from the top of the window down; "滚动" is on that row.
scroll_off() { log_has 'live scrolling off'; }
for y in $(seq $((Y + 20)) 4 $((Y + 160))); do
  xdotool mousemove --sync $((X + WIDTH - 167 + 8)) "$y" click 1
  wait_until 1 scroll_off && break
  # A click that ticked it again (a second row hit) is taken back at once.
  log_has 'live scrolling on' && fail "a click ticked 滚动 on again"
done
scroll_off || fail "no click unticked 滚动"
scroll_y=$y
xdotool mousemove 0 0
shot unticked

# 2. The service stops answering until the status bar says so.
silent=$(log_count 'the service does not answer')
answers=$(log_count 'the service answers again')
kill -STOP "$fake_pid"
stopped_at=$SECONDS
# A search asked now waits for the service too; the note comes with the unanswered requests.
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 80 "上海"
xdotool key Return
wait_until 90 count_above 'the service does not answer' "$silent" ||
  fail "the client never said that the service does not answer"
echo "the note came $((SECONDS - stopped_at)) s after the service stopped"
shot silent
resume_service
resumed_at=$SECONDS

# 3. The service answers again; "滚动" is still unticked, so the board asks nothing by itself. The
# member's next search is answered, and the note goes with it.
searched=$(log_count 'search answered')
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 80 "钢材"
xdotool key Return
wait_until 60 count_above 'search answered' "$searched" || fail "the search after the stop was not answered"
wait_until 10 count_above 'the service answers again' "$answers" ||
  fail "the note stayed although the search was answered"
echo "the note went $((SECONDS - resumed_at)) s after the service went on"
log_has 'live scrolling on' && fail "滚动 was ticked again"
sleep 1 # the status bar's repaint after the log line, for the picture only
shot answered

kill -TERM "$client"
status=0
wait "$client" || status=$?
client=""
((status == 0)) || fail "the client ended with status $status"
echo "the note came while the service was stopped and went with the next answered search (滚动 at y=$scroll_y)"
