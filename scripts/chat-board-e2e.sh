#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: the member (admin, whose log
# keeps the chat window's lines) asks for a chat from the board's third message, then from its
# newest: the window is then with the newest message's poster, and the other poster is a contact.
#   1. The other poster writes to him before his first text: the freight message is still quoted
#      to the newest message's poster before that first text.
#   2. A text typed for that poster stays with him while the member answers the other poster, who
#      gets only what was typed for him; the first poster gets his own text once the member is
#      back with him. The service's chat history shows what each received, in order.
#   3. The member moves the chat window and makes it larger, closes it and asks for a chat from
#      the board again: the new window opens where he put it, with his size; put partly off the
#      screen, it opens inside the screen.
# Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/chat-board)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

for arg in "$@"; do
  case "$arg" in
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  esac
done
source scripts/demo-lib.sh
demo_shots_check chat-board-e2e.sh chat-board "$@"

mkdir -p "$shots"
demo_check_start chat-board-e2e.sh chat-board
read -r _ member _ password < <(grep '^member admin ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"
# A member's doings at the service (logging in there as the client's member ends the client's
# session: only once the client has ended).
api_as() { python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$@"; }

demo_check_login chat-board-e2e.sh "$member" "$password"
wait_until 30 log_has 'list shows its first page' || fail "no first page on the board"
main_window=$(window_found Tovan) || fail "no main window captioned \"Tovan\""

chat_window() { demo_client_window 聊天中; }
# Gone when two looks a moment apart both miss it (one look can miss a window that stands).
no_chat_window() { ! chat_window >/dev/null && sleep 0.2 && ! chat_window >/dev/null; }
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }
# A double click on the chat icon of the board's row $1 (0 the newest; rows of one line, 36
# pixels; the icon is the second after the text, left of the list's scroll bar), then the chat
# window with the row's poster (the variable peer).
chat_from_board() {
  local x y w h
  read -r x y w h < <(geometry "$main_window")
  xdotool windowactivate --sync "$main_window"
  xdotool mousemove --sync $((x + w - 56)) $((y + 209 + 36 * $1)) click --repeat 2 --delay 80 1
  chat=$(demo_look 20 chat_window) || fail "$case: no chat window from the board"
  peer=$(xdotool getwindowname "$chat")
  peer=${peer#与}
  peer=${peer% 聊天中}
  [[ $peer == poster* ]] || fail "$case: the chat is with \"$peer\", not with a board poster"
}
# Whether the chat window is with $1.
chat_is_with() { xdotool getwindowname "$chat" | grep -qxF "与$1 聊天中"; }
# A click at ($2, $3) inside window $1.
click_in() { xdotool mousemove --sync --window "$1" "$2" "$3" click 1; }
# The chat window's parts, from its top-left corner: the contact rows (40 pixels each, under the
# "最近联系人" button) and the input.
click_contact_row() { click_in "$chat" 60 $((25 + 40 * $1 + 20)); }
click_input() {
  local w h
  read -r _ _ w h < <(geometry "$chat")
  click_in "$chat" $((129 + (w - 129) / 2)) $((h - 41 - 46))
}
# The chat window's "关闭" button, at its bottom right corner. The window is looked up afresh: Qt
# may have given it a new X window since it was found.
close_chat() {
  local w h
  chat=$(chat_window) || return 1
  read -r _ _ w h < <(geometry "$chat")
  [ -n "$h" ] || return 1
  xdotool windowactivate --sync "$chat"
  click_in "$chat" $((w - 24)) $((h - 22))
}
# Closed by its button; a click that came before the window had laid itself out anew (after a
# move or a resize) is made again.
closed_by_click() {
  no_chat_window && return 0
  close_chat 2>/dev/null || true
  wait_until 3 no_chat_window
}
# A chat message from $1 to the member, through the chat server.
message_from() {
  printf '> local st=require"util.stanza"; prosody.core_post_stanza(prosody.hosts["localhost"], st.message({from="%s@localhost/desk", to="%s@localhost", type="chat"}):tag("body"):text("%s"):up()); return "tovan-sent"\n' \
    "$1" "$member" "$2" |
    prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null | grep 'Result: tovan-sent' >/dev/null
}
# The member's chat history with $1 at the service, "SENDER: TEXT" per line (only once the client
# has ended: the service takes one login of a member at a time).
history_with() { api_as "$member" "$password" chat-log "$1"; }

case="chats asked for from the board"
chat_from_board 2
other=$peer
chat_from_board 0
poster=$peer
[ "$poster" != "$other" ] || fail "$case: the two rows are both by $poster"
echo "$case: the chat window is with $poster; $other is a contact"
# The contact list in name order (the bytes' order).
if [[ $(LC_ALL=C; [[ $poster < $other ]] && echo first) == first ]]; then
  poster_row=0 other_row=1
else
  poster_row=1 other_row=0
fi

case="a message from $other before the first text"
mark=$(client_log | wc -c)
message_from "$other" "are you free tomorrow" || fail "$case: the chat server took no message"
arrived() { client_log | tail -c +"$((mark + 1))" | grep 'update chat status = 2' >/dev/null; }
wait_until 20 arrived || fail "$case: the message did not reach the chat window"

case="a draft for $poster, an answer to $other"
xdotool windowactivate --sync "$chat"
click_input
demo_type_checked "draft for $poster" ||
  fail "$case: typed \"draft for $poster\", the input holds \"$typed_now\""
click_contact_row "$other_row"
wait_until 10 chat_is_with "$other" || fail "$case: the click did not change the contact to $other"
click_input
demo_type_checked "hello $other" ||
  fail "$case: typed \"hello $other\", the input holds \"$typed_now\""
xdotool key Return
import -window root "$shots/answer.png" 2>/dev/null || true
click_contact_row "$poster_row"
wait_until 10 chat_is_with "$poster" || fail "$case: the click did not change the contact back"
click_input
wait_until 10 demo_box_holds "draft for $poster" ||
  fail "$case: back with $poster, the input holds \"$typed_now\", not his draft"
xdotool key Return
echo "$case: sent"

case="the window where the member put it"
xdotool windowmove --sync "$chat" 40 60
xdotool windowsize --sync "$chat" 760 640
# Once the window manager has done both and the window stands still (its frame is put around it
# after the move: the same place and size twice, a moment apart).
put_done() {
  put=$(geometry "$chat")
  read -r _ _ put_w put_h <<<"$put"
  ((put_w >= 760 && put_h >= 640)) && sleep 0.3 && [ "$(geometry "$chat")" = "$put" ]
}
wait_until 10 put_done || fail "$case: the window could not be moved and made larger ($put)"
import -window root "$shots/moved.png" 2>/dev/null || true
wait_until 20 closed_by_click || fail "$case: the chat window did not close"
chat_from_board 0
wait_until 10 geometry_is "$chat" "$put" ||
  fail "$case: the new window is at $(geometry "$chat"), not at $put"
echo "$case: the new window opened at $put"

case="a window put partly off the screen (its left part)"
xdotool windowmove "$chat" -500 100
wait_until 10 bash -c "xwininfo -id $chat | grep -q \"Absolute upper-left X: *-\"" || fail "$case: the window did not move"
wait_until 20 closed_by_click || fail "$case: the chat window did not close"
chat_from_board 0
inside() {
  local x y w h
  read -r x y w h < <(geometry "$chat")
  ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 800))
}
wait_until 10 inside || fail "$case: the new window at $(geometry "$chat") is not inside the screen"
echo "$case: the new window opened at $(geometry "$chat"), inside the screen"
demo_screenshot chat-board-e2e.sh "$shots/chat-board.png"
demo_end_client chat-board-e2e.sh

case="what $poster received"
history=$(history_with "$poster") || fail "$case: no chat history with $poster"
echo "$history"
mine=$(grep "^$member: " <<<"$history" | tail -n 2)
[[ $(head -n1 <<<"$mine") == "$member: 【 "*" 】"* ]] ||
  fail "$case: no quote of the freight message before the first text: $mine"
[ "$(tail -n1 <<<"$mine")" = "$member: draft for $poster" ] ||
  fail "$case: the first text to $poster is not the draft typed for him: $mine"
echo "$case: the quote, then the draft typed for him"

case="what $other received"
history=$(history_with "$other") || fail "$case: no chat history with $other"
echo "$history"
[ "$(grep "^$member: " <<<"$history" | tail -n 1)" = "$member: hello $other" ] ||
  fail "$case: the text to $other is not the one typed for him"
echo "$case: only the text typed for him"
