#!/usr/bin/env bash
# The real client under Xvfb and openbox, at a 1.5 scale factor on a 1280x800 screen, against the
# demo servers: keys pressed with Alt never type, the chat history opens at its newest line, Tab in
# the chat input moves on, menus asked for from the keyboard open at their control, a contact
# chosen with the arrow keys is the one shown and the one the text goes to, and Enter in the
# contact list sends nothing.
#   1. A sample member writes to the member (admin): the chat window opens with him. In its input
#      "ab" then Alt+S, Alt+U, Alt+F still reads "ab"; Enter sends it, and Alt+U then Enter sends
#      nothing. Sixteen more lines go out ("line01" to "line16").
#   2. "聊天记录" opens the history: the line at its bottom is "line16", the newest; closed and
#      opened again, the same.
#   3. In the input "x", Tab, Shift+Tab, "y", Enter: the peer gets "xy". With the pointer in the
#      screen's corner, Tab, Tab and Space open the send-key menu at ▼; Shift+Tab to the contact
#      list, then the Menu key and Shift+F10 each open the contact menu at the selected row.
#   4. A second sample member writes: he is listed too. Down or Up to his row (the list in name
#      order) makes the window his ("与… 聊天中"); "K1" typed in the input, then a click on his
#      row and Enter there take his row, send nothing and hand the keyboard back to the input,
#      where Enter sends "K1" to him, not to the first peer. A right click on the first peer's row
#      makes the window his again and opens the contact menu beside the pointer, at that row.
#   5. The publish dialog's text: "ab" then Alt+S, Alt+U, Alt+F still reads "ab".
#   6. The service's history holds the member's texts to the first peer as sent: "ab", the
#      sixteen lines, then "xy"; the second peer's holds "K1".
# Screenshots go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/chat-keys)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

for arg in "$@"; do
  case "$arg" in
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  esac
done
source scripts/demo-lib.sh
demo_shots_check chat-keys-e2e.sh chat-keys "$@"

mkdir -p "$shots"
demo_check_start chat-keys-e2e.sh chat-keys
read -r _ member _ password < <(grep '^member admin ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"
read -r _ peer _ peer_password < <(grep '^member ' "$demo_fake_log" | grep -v '^member admin ' | head -n1)
[ -n "${peer:-}" ] || fail "no second sample member"
read -r _ peer2 _ peer2_password < <(grep '^member ' "$demo_fake_log" | grep -v '^member admin ' | sed -n 2p)
[ -n "${peer2:-}" ] || fail "no third sample member"

# A laptop's 1280x800 screen at 150 %: the client's pixels are 1.5 device pixels.
export QT_SCALE_FACTOR=1.5
px() { echo $(($1 * 3 / 2)); }
demo_check_login chat-keys-e2e.sh "$member" "$password"
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""

size_of() { xwininfo -id "$1" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}'; }
click_in() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }
# The text of the box that has the keyboard, taken as a member would: select all, copy, read.
content_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
# A chat message from $1 to the member, through the chat server.
message_from() {
  printf '> local st=require"util.stanza"; prosody.core_post_stanza(prosody.hosts["localhost"], st.message({from="%s@localhost/desk", to="%s@localhost", type="chat"}):tag("body"):text("%s"):up()); return "tovan-sent"\n' \
    "$1" "$member" "$2" |
    prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null | grep 'Result: tovan-sent' >/dev/null
}
# The member's texts to the peer at the service, as the peer's history shows them (the peer logs
# in there, not the member: the client keeps the member's session); to_peer2 for the second peer.
sent_texts() {
  python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$peer" "$peer_password" \
    chat-log "$member" | sed -n "s/^$member: //p"
}
service_has_sent() { sent_texts | grep -qxF "$1"; }
sent_to_peer2() {
  python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$peer2" "$peer2_password" \
    chat-log "$member" | sed -n "s/^$member: //p"
}
peer2_has() { sent_to_peer2 | grep -qxF "$1"; }

case="a message from $peer"
message_from "$peer" "are you there" || fail "$case: the chat server took no message"
chat_window() { demo_client_window 聊天中; }
wait_until 20 chat_window >/dev/null || fail "$case: no chat window"
chat=$(chat_window)
[ "$(xdotool getwindowname "$chat")" = "与$peer 聊天中" ] ||
  fail "$case: the window is \"$(xdotool getwindowname "$chat")\", not the chat with $peer"
xdotool windowactivate --sync "$chat"
read -r width height < <(size_of "$chat")
# The input: the chat column right of the contacts (129), above the bottom strip (41) and 92 high.
click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))

case="Alt with a letter in the chat input"
xdotool type --delay 80 ab
xdotool key --delay 80 alt+s alt+u alt+f
wait_until 10 content_is ab || fail "$case: \"ab\" and Alt+S, Alt+U, Alt+F gave \"$typed_now\""
shot chat-input
xdotool key Return
wait_until 20 service_has_sent ab || fail "$case: \"ab\" did not reach $peer"
xdotool key alt+u Return
for i in $(seq -w 1 16); do
  xdotool type --delay 40 "line$i"
  xdotool key Return
done
wait_until 30 service_has_sent line16 || fail "$case: the sixteen lines did not all reach $peer"
echo "$case: nothing typed by Alt, the lines sent"

# "聊天记录": the right end of the strip above the input (its middle 150 above the bottom), and
# the newest line of the history at the bottom of its panel (above "查看更多", 28 high). A double
# click there chooses its word, Ctrl+C copies it.
logs_button() { click_in "$chat" $((width - $(px 31))) $((height - $(px 150))); }
bottom_word_is() {
  xdotool mousemove --sync --window "$chat" $((width + $(px 25))) $((height - $(px 43))) \
    click --repeat 2 --delay 60 1
  xdotool key --clearmodifiers ctrl+c
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$copied" = "$1" ]
}
for opening in first again; do
  case="the history opened ($opening)"
  logs_button
  grown() { read -r now _ < <(size_of "$chat") && ((now > width)); }
  wait_until 10 grown || fail "$case: the history panel did not open"
  wait_until 20 bottom_word_is line16 ||
    fail "$case: the history's bottom line reads \"$copied\", not the newest \"line16\""
  shot "history-$opening"
  logs_button
  folded() { read -r now _ < <(size_of "$chat") && ((now == width)); }
  wait_until 10 folded || fail "$case: the history panel did not close"
  echo "$case: its bottom line is the newest, line16"
done

case="Tab in the chat input"
click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))
xdotool type --delay 80 x
xdotool key --delay 80 Tab shift+Tab
xdotool type --delay 80 y
xdotool key Return
wait_until 20 service_has_sent xy || fail "$case: \"x\", Tab, Shift+Tab, \"y\" did not reach $peer as \"xy\""
echo "$case: Tab moved on and Shift+Tab came back, \"xy\" sent"

# The geometry of the client's open menu on the screen as "X Y WIDTH HEIGHT": a window of the
# client's that the window manager leaves alone (no frame, no name; a pop-up menu of a control
# carries no menu type either).
menu_geometry() {
  local id info
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    [ "$(property "$id" _NET_WM_PID)" = "$client" ] || continue
    info=$(xwininfo -id "$id")
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} /^ *Width/{w=$2}
      /^ *Height/{h=$2} END{print x+0, y+0, w+0, h+0}' <<<"$info"
    return 0
  done
  return 1
}
menu_open() { menu_geometry >/dev/null; }
no_menu_open() { ! menu_open; }
read -r win_x win_y _ _ < <(xwininfo -id "$chat" | awk -F: '/Absolute upper-left X/{x=$2}
  /Absolute upper-left Y/{y=$2} END{print x+0, y+0}')
# Whether the menu's top or bottom edge lies within 3 pixels of the band from $1 to $2 (screen
# rows), and its left edge between $3 and $4 (screen columns).
menu_at() {
  local x y w h
  read -r x y w h < <(menu_geometry) || return 1
  menu_now="$x,$y ${w}x$h"
  (((y >= $1 - 3 && y <= $2 + 3) || (y + h >= $1 - 3 && y + h <= $2 + 3))) &&
    ((x >= $3 && x <= $4))
}
# The pointer far from every control: the screen's top left corner.
away() { xdotool mousemove --sync 0 0; }

case="the send-key menu from the keyboard"
click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))
away
xdotool key --delay 80 Tab Tab space
# ▼ is 22 wide between 发送 and 关闭 in the bottom strip (41 high, 6 from its edges).
wait_until 10 menu_open || fail "$case: no menu"
wait_until 10 menu_at $((win_y + height - $(px 35))) $((win_y + height - $(px 6))) \
  $((win_x + width - $(px 140))) $((win_x + width)) ||
  fail "$case: the menu is at $menu_now, not at ▼ (window at $win_x,$win_y ${width}x$height)"
shot send-key-menu
xdotool key Escape
wait_until 10 no_menu_open || fail "$case: Escape left the menu open"
echo "$case: at ▼ ($menu_now)"

for keys in Menu shift+F10; do
  case="the contact menu by $keys"
  click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))
  away
  # From the input back over "聊天记录" and the conversation to the list.
  xdotool key --delay 80 shift+Tab shift+Tab shift+Tab "$keys"
  wait_until 10 menu_open || fail "$case: no menu"
  # The selected row: the only one, under "最近联系人" (25 high), 40 high.
  wait_until 10 menu_at $((win_y + $(px 25))) $((win_y + $(px 65))) $win_x $((win_x + $(px 129))) ||
    fail "$case: the menu is at $menu_now, not at the selected row (window at $win_x,$win_y)"
  shot "contact-menu-$keys"
  xdotool key Escape
  wait_until 10 no_menu_open || fail "$case: Escape left the menu open"
  echo "$case: at the selected row ($menu_now)"
done

case="a contact chosen with the arrow keys"
mark=$(client_log | wc -c)
message_from "$peer2" "are you free tomorrow" || fail "$case: the chat server took no message"
listed() { client_log | tail -c +"$((mark + 1))" | grep -F "update chat status = 2" >/dev/null; }
wait_until 20 listed || fail "$case: the message from $peer2 did not reach the chat window"
# The list in name order (the bytes' order): $peer2 below or above $peer.
if [[ $(LC_ALL=C; [[ $peer < $peer2 ]] && echo below) == below ]]; then arrow=Down; else arrow=Up; fi
chat_is_with() { [ "$(xdotool getwindowname "$chat")" = "与$1 聊天中" ]; }
click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))
xdotool key --delay 80 shift+Tab shift+Tab shift+Tab "$arrow"
wait_until 10 chat_is_with "$peer2" ||
  fail "$case: $arrow left the window \"$(xdotool getwindowname "$chat")\", not with $peer2"
click_in "$chat" $((($(px 129) + width) / 2)) $((height - $(px 87)))
xdotool type --delay 80 K1
# A click on his row (40 high, below "最近联系人") and Enter there: the keyboard is back in the input.
click_in "$chat" "$(px 64)" "$(px $((45 + $([ $arrow = Down ] && echo 40 || echo 0))))"
xdotool key Return
wait_until 10 content_is K1 || fail "$case: after Enter in the list the input reads \"$typed_now\""
xdotool key Return
wait_until 20 peer2_has K1 || fail "$case: \"K1\" did not reach $peer2"
shot arrow-keys
! service_has_sent K1 || fail "$case: \"K1\" reached $peer too"
echo "$case: the window is with $peer2, who got \"K1\""

case="the contact menu by a right click on the row not chosen"
row_y=$(px $((45 + $([ $arrow = Down ] && echo 0 || echo 40))))
xdotool mousemove --sync --window "$chat" "$(px 64)" "$row_y" click 3
wait_until 10 menu_open || fail "$case: no menu"
wait_until 10 chat_is_with "$peer" ||
  fail "$case: the window is \"$(xdotool getwindowname "$chat")\", not with $peer"
# Just below and right of the pointer (15 and 14 pixels), inside the screen.
wait_until 10 menu_at $((win_y + row_y)) $((win_y + row_y + $(px 30))) \
  $((win_x + $(px 64))) $((win_x + $(px 100))) ||
  fail "$case: the menu is at $menu_now, not beside the pointer (window at $win_x,$win_y)"
shot contact-menu-right-click
xdotool key Escape
wait_until 10 no_menu_open || fail "$case: Escape left the menu open"
echo "$case: the window is with $peer, the menu at his row ($menu_now)"

case="Alt with a letter in the publish dialog's text"
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers alt+u Return
wait_until 20 window_named 发布信息 >/dev/null || fail "$case: no publish dialog"
publish=$(window_found 发布信息) || fail "the window 发布信息 went as it was found"
xdotool windowactivate --sync "$publish"
xdotool type --delay 80 ab
xdotool key --delay 80 alt+s alt+u alt+f
wait_until 10 content_is ab || fail "$case: \"ab\" and Alt+S, Alt+U, Alt+F gave \"$typed_now\""
shot publish-text
xdotool key Escape
wait_until 10 no_window_named 发布信息 || fail "$case: the dialog did not close"
echo "$case: nothing typed by Alt"

case="what $peer received"
received=$(sent_texts | tail -n 18 | tr '\n' ' ')
expected="ab $(for i in $(seq -w 1 16); do printf 'line%s ' "$i"; done)xy "
[ "$received" = "$expected" ] || fail "$case: \"$received\", not \"$expected\""
echo "$case: $received"
demo_end_client chat-keys-e2e.sh
