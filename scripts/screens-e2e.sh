#!/usr/bin/env bash
# The real client under Xvfb and openbox on a laptop's screen at its scale factor (1280x800 at 1.5
# unless --screen and --scale say otherwise), against the demo servers, on a member's first start:
#   1. the main window opens maximized with its frame on the screen, and no two controls of its
#      toolbar overlap or run past it (as the client logs their places);
#   2. a double click on the chat icon of the board's newest message opens the chat window, its
#      frame, title bar included, inside the screen; "聊天记录" opens the history beside the
#      conversation, and the widened window stays inside the screen, close box included;
#      The member drags it by its title bar partly off the screen's bottom right and closes it
#      with Alt+F4, and the double click brings it back: inside the screen, title bar included,
#      each of three times;
#   3. a double click on that message's text opens its detail ("查看信息"), its frame inside the
#      screen as well;
#   4. "发布(U)" opens the publish dialog; its history list (▼) opened, the dialog stays inside
#      the screen; folded again (Escape), it stands where it stood before.
# The figures of each frame are printed; screenshots of each step go to the --shots folder: look
# at them. Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/screens)
#   --screen WxH    the screen's size in pixels (default: 1280x800)
#   --scale F       the client's scale factor, QT_SCALE_FACTOR (default: 1.5)
#   --member NAME   the demo's member who logs in (default: its first, demo)
#   --font-dpi N    the client's letters set for N dots per inch, QT_FONT_DPI (default: unset;
#                   under X, Qt scales the whole client by N / 96 then)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
member=""
font_dpi=""
rest=()
while (($#)); do
  case "$1" in
    --member)
      need_value screens-e2e.sh "$@"
      [[ $2 =~ ^[a-z][a-z0-9_]*$ ]] ||
        { echo "screens-e2e.sh: --member takes a demo member's name, not \"$2\"" >&2; exit 2; }
      member=$2; shift 2 ;;
    --font-dpi)
      need_value screens-e2e.sh "$@"
      need_number screens-e2e.sh --font-dpi "$2" 48
      font_dpi=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
demo_screen_options screens-e2e.sh 1280x800 1.5 "${rest[@]}"
demo_shots_check screens-e2e.sh screens "${demo_args[@]}"

mkdir -p "$shots"
demo_sample_start screens-e2e.sh screens chat
if [ -n "$member" ]; then
  read -r _ user _ password < <(grep "^member $member " "$demo_fake_log") ||
    fail "the demo has no member $member"
fi

# A first start (no window geometry saved) with the account saved and auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$demo_xmpp_port"
"$profile" --user "$user" --password "$password"

# Logical pixels of the client to the screen's (a font DPI scales the client as well).
factor=$(python3 -c "print($scale * ${font_dpi:-96} / 96)")
px() { python3 -c "import sys; print(round(float(sys.argv[1]) * $factor))" "$1"; }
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
# Whether the window (its id) is off the screen. A chat window that opens for a message after the
# member closed the last one (the poster's answer, late on a busy machine) is another window.
closed() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
size_of() { xwininfo -id "$1" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}'; }
taller_than() { (($(size_of "$1" | cut -d' ' -f2) > $2)); }
wider_than() { (($(size_of "$1" | cut -d' ' -f1) > $2)); }
height_is() { (($(size_of "$1" | cut -d' ' -f2) == $2)); }
# Whether window $1's frame stands within 3 pixels of $2,$3 (the roundings of a scale factor).
stands_at() {
  local l t
  read -r l t _ _ < <(frame_of "$1")
  (((l - $2) * (l - $2) + (t - $3) * (t - $3) <= 9))
}
# Whether window $1's frame stands within 6 pixels of $2,$3 (the roundings, and the few pixels a
# fractional scale factor keeps free along the screen's edges).
stands_near() {
  local l t
  read -r l t _ _ < <(frame_of "$1")
  (((l - $2) * (l - $2) + (t - $3) * (t - $3) <= 36))
}
# Whether window $1's frame reaches past the screen's right or bottom edge.
partly_off() {
  local r b
  read -r _ _ r b < <(frame_of "$1")
  ((r >= screen_width || b >= screen_height))
}
# Drags window $1 by its title bar towards $2,$3 for its frame's corner, until part of it is off
# the screen's bottom right.
drag_to() {
  local l t
  read -r l t _ _ < <(frame_of "$1")
  xdotool mousemove --sync $((l + $(px 80))) $((t + 6)) mousedown 1
  xdotool mousemove --sync $((l + $(px 80) + ($2 - l) / 2)) $((t + 6 + ($3 - t) / 2))
  xdotool mousemove --sync $(($2 + $(px 80))) $(($3 + 6)) mouseup 1
  wait_until 10 partly_off "$1"
}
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

[ -z "$font_dpi" ] || export QT_FONT_DPI=$font_dpi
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
# Closed with Alt+F4 and opened again by a double click on the message's chat icon.
# It comes back where the last one stood (its frame's corner there, not its inside's).
reopen_chat() {
  local was_x was_y
  read -r was_x was_y _ _ < <(frame_of "$chat")
  xdotool windowactivate --sync "$chat" key alt+F4
  wait_until 10 closed "$chat" || fail "the chat window did not close"
  xdotool windowactivate --sync "$main"
  xdotool mousemove --sync $((x + w - $(px 56))) "$row_y" click --repeat 2 --delay 80 1
  wait_until 20 client_window 聊天中 >/dev/null || fail "no chat window brought back ($1)"
  chat=$(client_window 聊天中)
  wait_until 10 frame_on_screen "$chat" ||
    fail "brought back ($1), the chat window's frame is off the $demo_screen screen:" \
      "$(frame_of "$chat")"
  wait_until 10 stands_near "$chat" "$was_x" "$was_y" ||
    fail "brought back ($1), the chat window's frame stands at $(frame_of "$chat")," \
      "not at $was_x $was_y where the last one stood"
}
# A first message to the poster, which he answers: from then on their conversation has a history,
# and a chat window opened after that has "聊天记录" at the right end of the strip above the input
# (its 41 pixels of buttons and 92 of text). The window widens at once when it opens the history.
xdotool windowactivate --sync "$chat"
xdotool type --delay 80 hello
xdotool key Return
for try in 1 2 3 4; do
  reopen_chat "for its history, $try"
  read -r width height < <(size_of "$chat")
  xdotool mousemove --sync --window "$chat" $((width - $(px 30))) $((height - $(px 151))) click 1
  if wait_until 10 wider_than "$chat" $((width + $(px 100))); then break; fi
done
wider_than "$chat" $((width + $(px 100))) ||
  fail "聊天记录 did not open the history (the chat window stays $(size_of "$chat"))"
xdotool mousemove 0 "$((screen_height - 1))"
wait_until 10 frame_on_screen "$chat" ||
  fail "with its history the chat window's frame is off the $demo_screen screen: $(frame_of "$chat")"
echo "chat window with its history: $(frame_figures "$chat")"
shot chat-history
reopen_chat "after its history"
# Dragged partly off the bottom right, closed, brought back: inside the screen each time.
for round in 1 2 3; do
  read -r l t r b < <(frame_of "$chat")
  to_x=$((screen_width - (r - l + 1) * 3 / 5))
  to_y=$((screen_height - (b - t + 1) * 3 / 5))
  drag_to "$chat" "$to_x" "$to_y" ||
    fail "the chat window was not dragged to $to_x,$to_y: it stands at $(frame_of "$chat")"
  echo "chat window dragged: $(frame_figures "$chat")"
  # Brought back, it stands where this one was dragged to, moved just inside the screen (its
  # frame's corner there, not its inside's).
  read -r l t r b < <(frame_of "$chat")
  back_x=$((l < screen_width - (r - l + 1) ? l : screen_width - (r - l + 1)))
  back_y=$((t < screen_height - (b - t + 1) ? t : screen_height - (b - t + 1)))
  xdotool windowactivate --sync "$chat" key alt+F4
  wait_until 10 closed "$chat" || fail "the chat window did not close"
  xdotool windowactivate --sync "$main"
  xdotool mousemove --sync $((x + w - $(px 56))) "$row_y" click --repeat 2 --delay 80 1
  wait_until 20 client_window 聊天中 >/dev/null || fail "no chat window brought back ($round)"
  chat=$(client_window 聊天中)
  wait_until 15 frame_on_screen "$chat" ||
    fail "brought back ($round), the chat window's frame is off the $demo_screen screen:" \
      "$(frame_of "$chat")"
  wait_until 10 stands_near "$chat" "$back_x" "$back_y" ||
    fail "brought back ($round), the chat window's frame stands at $(frame_of "$chat")," \
      "not at $back_x $back_y, just inside the screen from where the last one was dragged"
  echo "chat window brought back ($round): $(frame_figures "$chat")"
done
xdotool mousemove 0 "$((screen_height - 1))"
shot chat-back
xdotool windowactivate --sync "$chat" key alt+F4
wait_until 10 closed "$chat" || fail "the chat window did not close"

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

# 4. The publish dialog, its history list opened by ▼ (left of "发布", the second button from the
# right on its last row) and folded by Escape.
xdotool windowactivate --sync "$main"
demo_menu_keys "$main" alt+u Return || fail "the menu 发布(U) did not open"
wait_until 20 client_window 发布信息 >/dev/null || fail "no publish dialog"
publish=$(client_window 发布信息)
demo_activate "$publish" || fail "the publish dialog did not get the keyboard"
wait_until 10 frame_on_screen "$publish" ||
  fail "the publish dialog's frame is off the $demo_screen screen: $(frame_of "$publish")"
echo "publish dialog: $(frame_figures "$publish")"
read -r stood_x stood_y _ _ < <(frame_of "$publish")
read -r width height < <(size_of "$publish")
xdotool mousemove --sync --window "$publish" $((width - $(px 133))) $((height - $(px 24))) click 1
xdotool mousemove 0 "$((screen_height - 1))"
wait_until 10 taller_than "$publish" $((height + $(px 60))) ||
  fail "▼ did not open the history list (the dialog stays $(size_of "$publish"))"
wait_until 10 frame_on_screen "$publish" ||
  fail "with its history list the publish dialog's frame is off the $demo_screen screen:" \
    "$(frame_of "$publish")"
echo "publish dialog with its history list: $(frame_figures "$publish")"
shot publish-history
xdotool key Escape
wait_until 10 height_is "$publish" "$height" ||
  fail "Escape did not fold the history list (the dialog is $(size_of "$publish"))"
wait_until 10 stands_at "$publish" "$stood_x" "$stood_y" ||
  fail "folded, the publish dialog stands at $(frame_of "$publish"), not at $stood_x,$stood_y"
echo "publish dialog folded: $(frame_figures "$publish")"
shot publish-folded
xdotool key Escape
wait_until 10 no_client_window 发布信息 || fail "the publish dialog did not close"

demo_stop_sample_client screens-e2e.sh
echo "at scale $scale on the $demo_screen screen every window opened inside it"
