#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data: the member
# unticks "滚动" (the board then asks the service for nothing), the service stops answering (SIGSTOP)
# until the status bar says "服务器无响应（自 HH:MM 起）", and goes on again (SIGCONT). The details
# the member opens next are answered, and with them the note goes; a second time the member's next
# search is answered and the note goes with it, "滚动" unticked all along. The client's
# log says when the note came and went; screenshots of each step go to the --shots folder (the
# note stands at the status bar's right end). Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/service-note)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_shots_check service-note-e2e.sh service-note "$@"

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

QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'list shows its first page' || fail "the list shows no messages"
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
xdotool windowactivate --sync "$main"

# The toolbar's row: the search box is the first white field from the top, 60 pixels right of the
# window's left edge (the label "关键字" is narrower), 12 to 40 pixels tall and white for 60 pixels
# to its right (the banner's letters above it are narrower).
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root "$work/screen.png" && convert "$work/screen.png" "$work/screen.ppm" ||
  fail "no picture of the screen"
row=$(python3 - "$work/screen.ppm" $((X + 60)) <<'PY'
import sys

data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
w, h, rgb, x = int(fields[1]), int(fields[2]), data[at + 1:], int(sys.argv[2])

def white(px, py):
    i = 3 * (py * w + px)
    return min(rgb[i:i + 3]) >= 250

run = 0
for y in range(h):
    if white(x, y):
        run += 1
        continue
    middle = y - run // 2 - 1
    if 12 <= run <= 40 and all(white(px, middle) for px in range(x, min(w, x + 60))):
        print(middle)
        sys.exit(0)
    run = 0
sys.exit("no search box in column %d" % x)
PY
) || fail "no search box found on the screen"
# A click into the search box puts the keyboard there, as a member does before typing.
click_search_box() {
  xdotool windowactivate --sync "$main"
  xdotool mousemove --sync $((X + 60)) "$row" click 1 mousemove 0 0
}

# 1. "滚动" unticked with a click: the first control of the toolbar's right part (167 pixels wide,
# at the window's right edge), on the search box's row.
xdotool mousemove --sync $((X + WIDTH - 167 + 8)) "$row" click 1 mousemove 0 0
wait_until 5 log_has 'live scrolling off' || fail "the click at y=$row did not untick 滚动"
shot unticked

# The service stops answering until the status bar says so, then goes on again: a search asked
# meanwhile (for $1) waits for the service; the note comes with the unanswered requests. $2 names
# the screenshot.
silence() {
  local silent
  silent=$(log_count 'the service does not answer')
  kill -STOP "$fake_pid"
  local stopped_at=$SECONDS
  click_search_box
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 80 "$1"
  xdotool key Return
  wait_until 90 count_above 'the service does not answer' "$silent" ||
    fail "the client never said that the service does not answer"
  echo "the note came $((SECONDS - stopped_at)) s after the service stopped"
  shot "$2"
  resume_service
}

# 2. The service answers again; "滚动" is still unticked, so the board asks nothing by itself. The
# member opens a message's details (a click on the list's first row, Enter): their contact data
# is answered, and the note goes with it.
silence 20GP silent-1
answers=$(log_count 'the service answers again')
xdotool mousemove --sync $((X + 200)) $((row + 63)) click 1 mousemove 0 0
xdotool key Return
wait_until 20 window_named 查看信息 >/dev/null || fail "Enter on the row opened no details"
wait_until 20 count_above 'the service answers again' "$answers" ||
  fail "the note stayed although the details were answered"
client_log | grep 'the service answers again' | tail -n1
shot details-answered
xdotool key Escape
wait_until 10 no_window_named 查看信息 || fail "Escape did not close the details"

# 3. Again silent; now the member's next search is answered, and the note goes with it.
silence Tel silent-2
answers=$(log_count 'the service answers again')
searched=$(log_count 'search answered')
click_search_box
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 80 "GP"
xdotool key Return
wait_until 60 count_above 'search answered' "$searched" || fail "the search after the stop was not answered"
wait_until 10 count_above 'the service answers again' "$answers" ||
  fail "the note stayed although the search was answered"
log_has 'live scrolling on' && fail "滚动 was ticked again"
shot search-answered

demo_stop_sample_client service-note-e2e.sh
echo "the note came while the service was stopped, and went with the details' answer and with a search's"
