#!/usr/bin/env bash
# Runs the real client under Xvfb and openbox against the demo's servers (the fake service with
# its sample data and the chat server; a member logged in by auto-login), saves a screenshot of
# the screen, then opens the settings dialog's font list and an information box as a member does
# (keys only) and saves pictures of both, and ends the client with SIGTERM. The search is started
# with Enter in the search box.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot goes (default: DIR/screenshots/screenshot.png; the
#                  README's picture: --output docs/screenshot.png)
#   --shots DIR    where the pictures of the open list and the box go (default: the build
#                  folder's screenshots/)
#   --search TEXT  typed into the search box and searched before the screenshot (default 上海;
#                  an empty text: no search)
#   --check        also fail unless punctuation typed into the search box stays out of it, the
#                  captions are the windows' own texts, the client ends with status 0, has written
#                  its settings and leaves no process behind (the integration test runs it so)
#   --help         this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-release
certs=""
output=""
shots=""
check=0
search=上海
while (($#)); do
  case "$1" in
    --build) need_value screenshot.sh "$@"; build=$2; shift 2 ;;
    --certs) need_value screenshot.sh "$@"; certs=$2; shift 2 ;;
    --output) need_value screenshot.sh "$@"; output=$2; shift 2 ;;
    --shots) need_value screenshot.sh "$@"; shots=$2; shift 2 ;;
    --search) need_value screenshot.sh "$@"; search=$2; shift 2 ;;
    --check) check=1; shift ;;
    -h | --help) script_usage "$0"; exit 0 ;;
    *) unknown_option screenshot.sh "$1" ;;
  esac
done
output=${output:-$build/screenshots/screenshot.png}
shots=${shots:-$build/screenshots}
# The README's picture changes only when asked for (--check makes sure).
readme_picture=$(stat -c %Y docs/screenshot.png 2>/dev/null || true)

source scripts/demo-lib.sh
demo_programs "$build" screenshot.sh || exit 1
fail() { demo_fail screenshot.sh "$@"; }
demo_fail_screen=$shots/failed.png

# A display of our own with a window manager, and the demo's servers: the fake service with its
# sample board and the chat server, which the client connects to as a member's does.
demo_sample_start screenshot.sh shot chat
display=$DISPLAY
mkdir -p "$shots"

# A profile of its own: settings pointing at the servers, a saved account with auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$demo_xmpp_port" \
  "ContactText=$demo_contact_text"
"$profile" --user "$user" --password "$password"
localdata=$XDG_DATA_HOME/dorimel/LocalData

# In a session of its own: whatever it starts stays in that session, and the end checks only it.
DISPLAY=$display QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"
wait_until 60 log_has 'advert picture shown' || fail "no advert picture"
wait_until 30 log_has 'text adverts shown' || fail "no text advert"
wait_until 30 log_has 'list shows its first page' || fail "the list shows no messages"
wait_until 60 log_has 'xchat connected' || fail "the chat did not connect"
[ "$(ps -o sid= -p "$client" | tr -d ' ')" = "$client" ] ||
  fail "the client does not lead a session of its own"

# The caption of the first visible window whose caption starts with $1.
caption_of() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1)
  [ -n "$id" ] && xdotool getwindowname "$id"
}
main_window=$(window_found Tovan) ||
  fail "no main window captioned \"Tovan\" (found \"$(caption_of Tovan)\")"
xdotool windowactivate --sync "$main_window"

# The search box's text, taken as a member would: select all, copy, read the clipboard.
search_box_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$typed_now" = "$1" ]
}
# Types $1 into the search box (it has the focus) until the box holds $2. xdotool binds a
# character outside the keymap to a spare key for each stroke, and a busy client may read the
# key after the binding changed: a text that came out short or wrong is typed again (three
# tries). Punctuation of $1 showing in the box fails at once.
type_search() {
  local try
  for try in 1 2 3; do
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 150 "$1"
    wait_until 10 search_box_is "$2" && { xdotool key End; return 0; }
    # Punctuation that came through is the box's fault, not the typing's.
    [[ "$2" != *[（!]* && "$typed_now" == *[（!]* ]] && return 1
  done
  return 1
}
# How many visible windows the client has now (an open list is one more).
client_windows() { xdotool search --all --onlyvisible --pid "$client" --name '' 2>/dev/null | wc -l; }
more_windows_than() { (($(client_windows) > $1)); }
at_most_windows() { (($(client_windows) <= $1)); }

# The window opens with the keyboard in its empty search box; "搜索" is next in the tab order.
# An empty search: the box telling so, with its button in Chinese. A busy client may take the
# keys before its window has the focus (they are lost then): the window is activated again and
# the keys sent again, a few times.
empty_search() {
  local try
  for try in 1 2 3; do
    xdotool windowactivate --sync "$main_window"
    xdotool key Tab space
    wait_until 8 window_named 提示 >/dev/null && return 0
  done
  return 1
}
empty_search || fail "no box captioned \"提示\" (found \"$(caption_of 提示)\")"
import -display "$display" -window root "$shots/info-box.png" || fail "no picture of the box"
echo "screenshot: $shots/info-box.png"
demo_activate "$(window_found 提示)" || fail "the box did not get the keyboard"
xdotool key Return
wait_until 10 no_window_named 提示 || fail "the box did not close"
# Back from "搜索" to the search box, once the window has the keyboard again.
wait_until 10 demo_active_is "$main_window" || fail "the main window did not get the keyboard back"
xdotool key shift+Tab

if [ -n "$search" ]; then
  if ((check)); then
    # Punctuation has no place in a search: the box refuses it as it is typed.
    type_search "!（$search" "$search" ||
      fail "typed \"!（$search\", the search box holds \"$typed_now\""
  else
    type_search "$search" "$search" || fail "typed \"$search\", the search box holds \"$typed_now\""
  fi
  # Enter in the box searches as "搜索" does.
  xdotool key Return
  wait_until 30 log_has 'search answered' || fail "Enter in the search box did not search"
fi

mkdir -p "$(dirname "$output")"
import -display "$display" -window root "$output" || fail "no screenshot"
echo "screenshot: $output"

# The settings dialog from the menu "系统(S)" (after "我的资料"), its font list opened from the
# keyboard (after the dialog's seven buttons) and the highlight moved down two rows.
demo_menu_keys "$main_window" alt+s Down Return || fail "the menu 系统(S) did not open"
wait_until 20 window_named 系统设置 >/dev/null ||
  fail "no settings dialog captioned \"系统设置\" (found \"$(caption_of 系统设置)\")"
demo_activate "$(window_found 系统设置)" || fail "the settings dialog did not get the keyboard"
before=$(client_windows)
xdotool key Tab Tab Tab Tab Tab Tab Tab alt+Down
wait_until 10 more_windows_than "$before" || fail "the font list did not open"
xdotool key Down Down
import -display "$display" -window root "$shots/dropdown-list.png" || fail "no picture of the list"
echo "screenshot: $shots/dropdown-list.png"
xdotool key Escape
wait_until 10 at_most_windows "$before" || fail "the font list did not close"
xdotool key Escape
wait_until 10 no_window_named 系统设置 || fail "the settings dialog did not close"

# Read at start; closing must write it again.
rm -f "$localdata"
kill -TERM "$client"
status=0
wait "$client" || status=$?
if ((check)); then
  ((status == 0)) || fail "the client ended with status $status"
  [ -s "$localdata" ] || fail "settings not written"
  ! kill -0 "$client" 2>/dev/null || fail "the client is still running"
  # Only what this client started: its session (other copies on the machine are not ours).
  leftovers=$(pgrep -s "$client" || true)
  [ -z "$leftovers" ] || fail "processes left: $leftovers"
  for picture in "$output" "$shots/info-box.png" "$shots/dropdown-list.png"; do
    [ -s "$picture" ] || fail "$picture was not kept"
  done
  [ "$output" -ef docs/screenshot.png ] ||
    [ "$(stat -c %Y docs/screenshot.png 2>/dev/null || true)" = "$readme_picture" ] ||
    fail "docs/screenshot.png was written without --output"
  echo "client ended with status 0, settings written, nothing left running, pictures kept"
fi
