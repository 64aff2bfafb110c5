#!/usr/bin/env bash
# The real client under Xvfb and openbox on a laptop's screen at its scale factor (1280x800 at 1.5
# unless --screen and --scale say otherwise), against the demo servers, on a member's first start:
#   1. the main window opens maximized with its frame on the screen, and no two controls of its
#      toolbar overlap or run past it (as the client logs their places);
#   2. a double click on the chat icon of the board's newest message opens the chat window, its
#      frame, title bar included, inside the screen;
#   3. a double click on that message's text opens its detail ("查看信息"), its frame inside the
#      screen as well.
# The figures of each frame are printed; screenshots of each step go to the --shots folder: look
# at them. Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/screens)
#   --screen WxH    the screen's size in pixels (default: 1280x800)
#   --scale F       the client's scale factor, QT_SCALE_FACTOR (default: 1.5)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_screen_options screens-e2e.sh 1280x800 1.5 "$@"
demo_shots_check screens-e2e.sh screens "${demo_args[@]}"

mkdir -p "$shots"
demo_sample_start screens-e2e.sh screens chat

# A first start (no window geometry saved) with the account saved and auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$demo_xmpp_port"
"$profile" --user "$user" --password "$password"

# Logical pixels of the client to the screen's.
px() { python3 -c "import sys; print(round(float(sys.argv[1]) * $scale))" "$1"; }
frame_on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}
# "LEFT TOP WIDTH HEIGHT" of window $1's frame, for the figures.
frame_figures() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  echo "frame at $l,$t size $((r - l + 1))x$((b - t + 1)) on a ${demo_screen} screen"
}
# The client's window captioned $1 (exactly), or one whose caption ends with $1.
client_window() {
  local id name
  for id in $(xdotool search --onlyvisible --pid "$client" --name "$1" 2>/dev/null); do
    name=$(xdotool getwindowname "$id")
    [[ $name == "$1" || $name == *"$1" ]] && { echo "$id"; return 0; }
  done
  return 1
}
no_client_window() { ! client_window "$1" >/dev/null; }
# The last line the client logged about its toolbar's controls has none that overlap another or
# runs past the toolbar.
toolbar_whole() {
  client_log | grep 'toolbar arranged for' | tail -n 1 | python3 -c '
import re, sys
line = sys.stdin.read()
m = re.search(r"toolbar arranged for (\d+) pixels:(.*)", line)
if not m:
    sys.exit("no line about the toolbar")
width = int(m.group(1))
spans = sorted((int(a), int(b), n) for n, a, b in re.findall(r"(\S+) (-?\d+)-(-?\d+)", m.group(2)))
print("toolbar %d pixels wide: %s" % (width, ", ".join("%s %d-%d" % (n, a, b) for a, b, n in spans)))
faults = ["%s runs past the toolbar" % n for a, b, n in spans if a < 0 or b >= width]
faults += ["%s overlaps %s" % (p[2], q[2]) for p, q in zip(spans, spans[1:]) if q[0] <= p[1]]
if faults:
    sys.exit("; ".join(faults))
'
}

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"
wait_until 30 log_has 'list shows its first page' || fail "the list shows no messages"

# 1. Maximized, the frame on the screen, the toolbar whole.
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
wait_until 10 maximized "$main" || fail "the main window did not open maximized"
wait_until 5 frame_on_screen "$main" ||
  fail "the maximized window's frame is off the $demo_screen screen: $(frame_of "$main")"
echo "main window: $(frame_figures "$main")"
wait_until 10 log_has 'toolbar arranged for' || fail "the client logged no places of its toolbar"
toolbar_whole || fail "the toolbar's controls overlap at scale $scale on the $demo_screen screen"
xdotool mousemove 0 "$((screen_height - 1))"
shot main

# The board's newest message: its row's middle from the window's top-left corner (the caption
# line, banner, toolbar and the list's header above it), its chat icon left of the scroll bar.
read -r x y w _ < <(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$NF}
  /Absolute upper-left Y/{y=$NF} /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}')
row_y=$((y + $(px 209)))

# 2. The chat window.
xdotool windowactivate --sync "$main"
xdotool mousemove --sync $((x + w - $(px 56))) "$row_y" click --repeat 2 --delay 80 1
wait_until 20 client_window 聊天中 >/dev/null || fail "no chat window from the board's newest message"
chat=$(client_window 聊天中)
wait_until 10 frame_on_screen "$chat" ||
  fail "the chat window's frame is off the $demo_screen screen: $(frame_of "$chat")"
echo "chat window: $(frame_figures "$chat")"
xdotool mousemove 0 "$((screen_height - 1))"
shot chat
xdotool windowactivate --sync "$chat" key alt+F4
wait_until 10 no_client_window 聊天中 || fail "the chat window did not close"

# 3. The message's detail.
xdotool windowactivate --sync "$main"
xdotool mousemove --sync $((x + w / 2)) "$row_y" click --repeat 2 --delay 80 1
wait_until 20 client_window 查看信息 >/dev/null || fail "no detail from the board's newest message"
detail=$(client_window 查看信息)
wait_until 10 frame_on_screen "$detail" ||
  fail "the detail's frame is off the $demo_screen screen: $(frame_of "$detail")"
echo "detail: $(frame_figures "$detail")"
xdotool mousemove 0 "$((screen_height - 1))"
shot detail
xdotool windowactivate --sync "$detail" key alt+F4
wait_until 10 no_client_window 查看信息 || fail "the detail did not close"

demo_stop_sample_client screens-e2e.sh
echo "at scale $scale on the $demo_screen screen every window opened inside it"
