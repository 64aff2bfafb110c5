#!/usr/bin/env bash
# The real client's windows under Xvfb and openbox, on a member's first start (no saved window
# geometry), against the fake service with its sample data:
#   1. the login dialog asks the window manager for a close button only (as the other fixed
#      dialogs met below do), opens in the middle of the screen, and the member logs in with the
#      account it holds;
#   2. the main window opens maximized;
#   3. the publish dialog opens with the keyboard in its text, Tab moves on from there; a publish
#      brings the information box "提示" with the short published text, wide enough for
#      its caption, the dialog out of sight while it shows, and then the notice "信息发布提交成功", which stands above the main window
#      with its frame on the screen; the dialog stays where it was when its history list opens;
#      the box takes the keyboard as it shows, and the dialog once the box has gone, both by
#      themselves (the check activates neither);
#   4. the frame's restore button gives a window whose frame, caption line included, lies on the
#      screen;
#   5. the about box opens over the restored main window; the settings dialog asks for a close
#      button only as well, and opens in the middle of the main window.
# Every frame, title bar included, lies on the screen, at any scale factor.
# Screenshots of each step go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/windows)
#   --screen WxH   the screen's size in pixels (default: 1280x800)
#   --scale F      the client's scale factor, QT_SCALE_FACTOR (default: 1)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_screen_options windows-e2e.sh 1280x800 1 "$@"
demo_shots_check windows-e2e.sh windows "${demo_args[@]}"

mkdir -p "$shots"
demo_sample_start windows-e2e.sh windows

# A first start: a profile of its own holding the account, without auto-login, and no window
# geometry saved.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password" --manual

# In a session of its own: whatever it starts stays in that session.
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 log_has 'main window shown' || fail "no main window"

# A fixed dialog or box (window $1, named $2) asks the window manager for its close button only:
# the functions of its Motif hints hold close (32) but neither all (1), minimise (8) nor
# maximise (16). openbox 3.6 takes no hint against minimise and draws minimise and maximise
# buttons on every dialog all the same; other window managers follow the hints.
asks_close_only() {
  local hints flags functions
  hints=$(property "$1" _MOTIF_WM_HINTS)
  IFS=', ' read -r flags functions _ <<<"$hints"
  ((flags & 1)) || fail "$2 leaves its functions to the window manager ($hints)"
  ((!(functions & 1) && !(functions & 8) && !(functions & 16))) ||
    fail "$2 asks for minimise or maximise ($hints)"
  ((functions & 32)) || fail "$2 offers no close ($hints)"
}

# Logical pixels of the client to the screen's.
px() { python3 -c "import sys; print(round(float(sys.argv[1]) * $scale))" "$1"; }
# Whether window $1's frame, title bar included, lies on the screen.
frame_on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$1")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}
# Whether window $1's frame stands over the middle of the frame "LEFT TOP RIGHT BOTTOM" $2: its
# centre within a tenth of that frame's width and height of that frame's centre (Qt centres a
# dialog by its own guess of the frame), not in a corner of the screen.
centred_over() {
  local l t r b ol ot or ob
  read -r l t r b < <(frame_of "$1")
  read -r ol ot or ob <<<"$2"
  local dx=$(((l + r) - (ol + or))) dy=$(((t + b) - (ot + ob)))
  ((dx < 0)) && dx=$((-dx))
  ((dy < 0)) && dy=$((-dy))
  ((dx * 10 <= 2 * (or - ol) && dy * 10 <= 2 * (ob - ot)))
}
# Waits until window $1 (named $2) has settled with its frame on the screen, centred over the
# frame $3 ("LEFT TOP RIGHT BOTTOM"; the whole screen when empty).
opens_centred() {
  local over=${3:-"0 0 $((screen_width - 1)) $((screen_height - 1))"}
  wait_until 10 frame_on_screen "$1" || fail "$2's frame is off the $demo_screen screen: $(frame_of "$1")"
  wait_until 10 centred_over "$1" "$over" ||
    fail "$2 at $(frame_of "$1") is not in the middle of $over (scale $scale)"
  echo "$2: frame $(frame_of "$1") over $over"
}

# 1. The login dialog, filled in with the saved account.
wait_until 60 window_named 登录 >/dev/null || fail "no login dialog"
login=$(window_found 登录) || fail "the window 登录 went as it was found"
asks_close_only "$login" "the login dialog"
opens_centred "$login" "the login dialog"
shot login
demo_activate "$login" || fail "the login dialog did not get the keyboard"
xdotool key Return
wait_until 60 log_has 'account login success' || fail "no login"
wait_until 30 log_has 'list shows its first page' || fail "the list shows no messages"

# 2. Maximized, as a first start opens.
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
wait_until 10 maximized "$main" || fail "the main window did not open maximized"

# 3. A publish from the menu "发布(U)". The dialog opens with the keyboard in its content box:
# the text is typed without a click; Tab leaves the box (no tab character goes into the text)
# and Shift+Tab comes back. "发布" is the second button from the right at the bottom.
demo_menu_keys "$main" alt+u Return || fail "the menu 发布(U) did not open"
wait_until 20 window_named 发布信息 >/dev/null || fail "no publish dialog"
publish=$(window_found 发布信息) || fail "the window 发布信息 went as it was found"
asks_close_only "$publish" "the publish dialog"
read -r width height < <(xwininfo -id "$publish" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}')
# The text of the box that has the keyboard, taken as a member would: select all, copy, read.
content_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$typed_now" = "$1" ]
}
demo_activate "$publish" || fail "the publish dialog did not get the keyboard"
xdotool type --delay 80 "SH 5t"
xdotool key Tab shift+Tab
wait_until 10 content_is "SH 5t" ||
  fail "typed into the new publish dialog, then Tab and Shift+Tab: its text holds \"$typed_now\""
shot publish-typed
# ▼ opens the history list below the text (the button left of "发布", past a gap of 12 pixels):
# the dialog grows downwards and stays where it was; Escape folds the list.
height_of() { xwininfo -id "$publish" | awk '/^  Height/ {print $NF}'; }
taller() { (($(height_of) > height + $(px 80))); }
as_high() { (($(height_of) == height)); }
read -r closed_left closed_top _ _ < <(frame_of "$publish")
xdotool mousemove --window "$publish" $((width - $(px 133))) $((height - $(px 24))) click 1
xdotool mousemove 0 0
wait_until 10 taller || fail "▼ did not open the publish dialog's history list"
# It moves only where the screen has no room below it for the list, and then no further than
# it must: its title bar stays in reach.
stays_or_rises() {
  local l t b
  read -r l t _ b < <(frame_of "$publish")
  ((l == closed_left && t == closed_top)) && return 0
  ((t >= 0 && closed_top + b - t >= screen_height - 1 && (b >= screen_height - 5 || t <= 4)))
}
wait_until 10 stays_or_rises ||
  fail "the publish dialog moved from $closed_left,$closed_top to $(frame_of "$publish") as its list opened"
echo "the publish dialog with its history list: frame $(frame_of "$publish"), before $closed_left,$closed_top"
shot publish-history
xdotool key Escape
wait_until 10 as_high || fail "Escape did not fold the publish dialog's history list"
xdotool mousemove --window "$publish" $((width - $(px 78))) $((height - $(px 24))) click 1
wait_until 20 window_named 提示 >/dev/null || fail "no box after the publish"
box=$(window_found 提示) || fail "the window 提示 went as it was found"
asks_close_only "$box" "the box"
# While the box answers the publish, the dialog steps aside; it comes back when the box goes.
wait_until 10 no_window_named 发布信息 || fail "the publish dialog stays in view under the box of its publish"
shot publish-box
# The caption's room: the frame less its icon and buttons is the label openbox elides into; a
# box at least 130 pixels wide shows "提示" whole with openbox's default theme.
read -r left _ right _ < <(frame_of "$box")
((right - left + 1 >= $(px 132))) || fail "the box is $((right - left + 1)) pixels wide: its caption is cut"
# The box takes the keyboard as it shows, from the window manager: the check activates nothing.
wait_until 20 demo_active_is "$box" || fail "the box did not get the keyboard"
# The box comes when the service answers, not when asked: it takes a key only after the member
# has paused (a second) since his last one, the Escape above.
sleep 1.2
xdotool key Return
wait_until 10 window_named 信息发布提交成功 >/dev/null || fail "no publish notice"
notice=$(window_found 信息发布提交成功) || fail "the window 信息发布提交成功 went as it was found"
above() { (($(stacking_place "$notice") > $(stacking_place "$main"))); }
wait_until 5 above || fail "the publish notice is under the main window"
wait_until 10 frame_on_screen "$notice" ||
  fail "the publish notice's frame is off the $demo_screen screen: $(frame_of "$notice")"
shot publish-notice
# The dialog comes back with the keyboard by itself: the check activates nothing.
publish=$(window_found 发布信息 20) || fail "the publish dialog did not come back after its box"
wait_until 20 demo_active_is "$publish" || fail "the publish dialog did not get the keyboard back"
xdotool key Escape
wait_until 10 no_window_named 发布信息 || fail "the publish dialog did not close"

# 4. The frame's restore button (a double click on the caption does the same).
read -r left top right _ < <(frame_of "$main")
xdotool mousemove --sync $(((left + right) / 2)) $((top + 6)) click --repeat 2 --delay 120 1
wait_until 10 not_maximized "$main" || fail "the main window was not restored"
on_screen() {
  local l t r b
  read -r l t r b < <(frame_of "$main")
  ((l >= 0 && t >= 0 && r < screen_width && b < screen_height))
}
wait_until 5 on_screen || fail "the restored window's frame is off the screen: $(frame_of "$main")"
shot restored

# 5. "关于程序(A)" from the menu "帮助(H)": the box opens over the main window.
demo_menu_keys "$main" alt+h a || fail "the menu 帮助(H) did not open"
wait_until 10 window_named 关于 >/dev/null || fail "no about box"
about=$(window_found 关于) || fail "the window 关于 went as it was found"
asks_close_only "$about" "the about box"
read -r ml mt mr mb < <(frame_of "$main")
read -r al at _ _ < <(frame_of "$about")
((al >= ml && al <= mr && at >= mt && at <= mb)) ||
  fail "the about box at $al,$at is outside the main window ($ml,$mt to $mr,$mb)"
shot about
demo_activate "$about" || fail "the about box did not get the keyboard"
xdotool key Escape
wait_until 10 no_window_named 关于 || fail "the about box did not close"

# The settings dialog from the menu "系统(S)" (after "我的资料") is a fixed dialog too.
demo_menu_keys "$main" alt+s Down Return || fail "the menu 系统(S) did not open"
wait_until 20 window_named 系统设置 >/dev/null || fail "no settings dialog"
settings=$(window_found 系统设置) || fail "the window 系统设置 went as it was found"
asks_close_only "$settings" "the settings dialog"
opens_centred "$settings" "the settings dialog" "$(frame_of "$main")"
shot settings
demo_activate "$settings" || fail "the settings dialog did not get the keyboard"
xdotool key Escape
wait_until 10 no_window_named 系统设置 || fail "the settings dialog did not close"

demo_stop_sample_client windows-e2e.sh
echo "login dialog, box, publish notice, restored window and about box as a member needs them"
