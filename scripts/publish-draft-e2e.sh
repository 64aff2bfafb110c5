#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data: a text
# typed into the publish dialog is never thrown away by a key or a close.
#   1. the member opens the publish dialog ("发布(U)"), types a text and opens the history list
#      with ▼ (the profile holds two texts he published before): the dialog grows by the list;
#   2. Down and Enter take the older text into the dialog, as a double click does, and publish
#      nothing; Escape folds the list and nothing more: the dialog stays, as high as before, and
#      one undo brings the typed text back;
#   3. a second Escape closes the dialog; opened again, it holds the text;
#   4. closed by the window manager (Alt+F4) and opened again, it still holds the text;
#   5. closed by the close box of its title bar and opened again, it still holds the text;
#   6. "发布" with a service that never answers the upload, then SIGTERM while the answer is
#      awaited: the client ends, and the drafts file still holds the text for the next run.
# Screenshots of each step go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/publish-draft)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_shots_check publish-draft-e2e.sh publish-draft "$@"

mkdir -p "$shots"
# The service takes uploads and never answers them.
upload=/vd/msg/upload/v2
demo_sample_start publish-draft-e2e.sh publish-draft --no-answer "$upload"

# The account saved with auto-login, and two texts published before (the newer first in the list).
older="NB 3t to SH"
newer="QD 8t to TJ"
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password" --history "$older" --history "$newer"

QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""

# The captions of the client's visible windows (a menu's is empty), for a message.
client_windows() {
  local id names=""
  for id in $(xdotool search --all --onlyvisible --pid "$client" --name '' 2>/dev/null); do
    names+="\"$(xdotool getwindowname "$id" 2>/dev/null)\" "
  done
  echo "${names:-none}"
}
# The publish dialog from the menu "发布(U)"; sets publish, width and height.
open_publish() {
  # A busy client may miss the keys (the menu not yet open): it is asked again, three tries.
  local try
  for try in 1 2 3; do
    demo_menu_keys "$main" alt+u Return || fail "the menu 发布(U) did not open"
    wait_until 20 window_named 发布信息 >/dev/null && break
    echo "publish-draft-e2e.sh: try $try, no publish dialog; the client shows $(client_windows)" >&2
    xdotool key Escape
    ((try < 3)) || fail "no publish dialog"
  done
  publish=$(window_found 发布信息) || fail "the window 发布信息 went as it was found"
  demo_activate "$publish" || fail "the publish dialog did not get the keyboard"
  read -r width height < <(size_of "$publish")
}
size_of() { xwininfo -id "$1" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}'; }
height_is() {
  local now
  now=$(size_of "$publish" 2>/dev/null | cut -d' ' -f2)
  [ -n "$now" ] && [ "$now" "$1" "$2" ]
}
# Whether the dialog has gone or its height compares to $2 as $1 says.
gone_or_height() { no_window_named 发布信息 || height_is "$@"; }
# The text of the box that has the keyboard, taken as a member would: select all, copy, read.
content_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
text="SH 5t to NB"

# 1. The text, then ▼: the button left of "发布", past a gap of 12 pixels ("发布" is the second
# button from the right, its middle 78 pixels from the dialog's right edge).
open_publish
xdotool type --delay 80 "$text"
wait_until 10 content_is "$text" || fail "typed \"$text\", the dialog holds \"$typed_now\""
closed_height=$height
xdotool mousemove --window "$publish" $((width - 78 - 55)) $((height - 24)) click 1
xdotool mousemove 0 0
wait_until 10 height_is -gt "$((closed_height + 80))" ||
  fail "▼ did not open the history list (the dialog stays $(size_of "$publish"))"
shot list-open

# 2. The list has the keyboard at its first entry: Down, Enter take the second into the text.
holding() { grep -q "^holding $upload" "$work/fake.log"; }
xdotool key Down Return
# Escape folds the list only.
xdotool key Escape
wait_until 10 gone_or_height -eq "$closed_height" ||
  fail "Escape did not fold the history list (the dialog is $(size_of "$publish"))"
window_found 发布信息 10 >/dev/null || fail "Escape on the open list closed the dialog"
shot list-folded
demo_activate "$publish" || fail "the publish dialog did not get the keyboard back"
xdotool mousemove --window "$publish" 80 $((height / 2)) click 1
xdotool mousemove 0 0
wait_until 10 content_is "$older" ||
  fail "Down and Enter in the history list: the dialog holds \"$typed_now\", not \"$older\""
! holding || fail "Enter in the history list sent an upload"
xdotool key ctrl+z
wait_until 10 content_is "$text" || fail "one undo after the history entry: the dialog holds \"$typed_now\""

# 3. Escape closes the dialog; the next opening shows the text.
xdotool key Escape
wait_until 10 no_window_named 发布信息 || fail "the second Escape did not close the dialog"
open_publish
wait_until 10 content_is "$text" || fail "opened again after Escape, the dialog holds \"$typed_now\""
shot reopened

# 4. The window manager's close (the title bar's close box does the same).
xdotool key --clearmodifiers alt+F4
wait_until 10 no_window_named 发布信息 || fail "Alt+F4 did not close the dialog"
open_publish
wait_until 10 content_is "$text" ||
  fail "opened again after the window manager closed it, the dialog holds \"$typed_now\""
shot reopened-after-close

# 5. The close box at the right end of the title bar (openbox's default theme: 11 pixels in from
# the frame's right edge, 8 below its top).
read -r _ top right _ < <(frame_of "$publish")
xdotool mousemove --sync $((right - 11)) $((top + 8)) click 1
xdotool mousemove 0 0
wait_until 10 no_window_named 发布信息 || fail "the title bar's close box did not close the dialog"
open_publish
wait_until 10 content_is "$text" ||
  fail "opened again after its close box, the dialog holds \"$typed_now\""

# 6. "发布" (its middle 78 pixels from the dialog's right edge); the service holds the upload.
xdotool mousemove --window "$publish" $((width - 78)) $((height - 24)) click 1
xdotool mousemove 0 0
wait_until 20 holding || fail "\"发布\" sent no upload"
shot publish-in-doubt
demo_stop_sample_client publish-draft-e2e.sh
# The member's publish draft in the drafts file, as the next run reads it.
kept=$(python3 - "$XDG_DATA_HOME/dorimel/Drafts" "$user" <<'PY'
import json, sys
try:
    members = json.load(open(sys.argv[1], encoding="utf-8"))["members"]
except (OSError, ValueError, KeyError):
    members = []
print(next((m.get("publish", "") for m in members if m.get("member") == sys.argv[2]), ""))
PY
)
[ "$kept" = "$text" ] ||
  fail "ended while the upload was unanswered, the drafts file holds \"$kept\" for $user"
echo "the history list's second entry came into the publish dialog by Down and Enter; the text" \
  "typed there survived it (one undo), Escape on the open list, three closes and a SIGTERM while" \
  "its upload was unanswered"
