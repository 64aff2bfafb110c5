#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: chat messages from a poster
# arrive while the member types a search in the main window. The message that opens the chat
# window, one for the chat window minimised and one for it behind the main window each leave the
# keyboard in the search box (what the member types goes on into it) and mark the chat window
# for his attention (_NET_WM_STATE_DEMANDS_ATTENTION); the minimised window comes back from the
# task bar. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot goes (default: the build folder's
#                  screenshots/chat-attention.png)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_check_options chat-attention-e2e.sh --output screenshots/chat-attention.png "$@"

demo_programs "$build" chat-attention-e2e.sh || exit 1
fail() { demo_fail chat-attention-e2e.sh "$@"; }
demo_fail_screen=${output%.png}-failed.png
demo_check_start chat-attention-e2e.sh attention
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"

demo_check_login chat-attention-e2e.sh "$member" "$password"

chat_window() { demo_client_window 聊天; }
main_window=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
wants_attention() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_DEMANDS_ATTENTION; }
shown_normal() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

# The search box's text, taken as a member would: select all, copy, read the clipboard; then
# back to the end of the box.
search_box_is() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
# The main window active, its search box emptied and $1 typed into it (the window keeps the
# keyboard in its search box). A busy client may take keys before its window has the focus: the
# typing is tried again, a few times.
type_search() {
  local try
  for try in 1 2 3; do
    xdotool windowactivate --sync "$main_window"
    wait_until 5 active_is "$main_window" || continue
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 80 "$1"
    wait_until 5 search_box_is "$1" && return 0
  done
  return 1
}
# A chat message from a poster of the board to the member, through the chat server.
message_from() {
  printf '> local st=require"util.stanza"; prosody.core_post_stanza(prosody.hosts["localhost"], st.message({from="%s@localhost/phone", to="%s@localhost", type="chat"}):tag("body"):text("%s"):up()); return "tovan-sent"\n' \
    "$1" "$member" "$2" |
    prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null | grep 'Result: tovan-sent' >/dev/null
}
# After a message: the main window kept the keyboard, the chat window $1 wants attention, and
# what the member types next ($3) joins what he typed before ($2) in the search box.
kept_the_keyboard() {
  wait_until 10 wants_attention "$1" || fail "$case: the chat window asks for no attention"
  active_is "$main_window" ||
    fail "$case: the active window is $(xdotool getactivewindow), not the main window"
  xdotool type --delay 80 "$3"
  wait_until 5 search_box_is "$2$3" || fail "$case: the search box holds \"$typed_now\", not \"$2$3\""
  echo "$case: the chat window asks for attention, the keyboard stayed in the search box"
}

case="a message opens the chat window"
type_search abc || fail "$case: typing into the search box failed (it holds \"$typed_now\")"
message_from poster1 "hello 1" || fail "$case: the chat server took no message"
wait_until 20 chat_window >/dev/null || fail "$case: no chat window"
chat=$(chat_window)
kept_the_keyboard "$chat" abc def

case="a message for the minimised chat window"
xdotool windowactivate --sync "$chat"
xdotool windowminimize --sync "$chat"
wait_until 10 iconic "$chat" || fail "$case: the chat window did not minimise"
type_search ghi || fail "$case: typing into the search box failed (it holds \"$typed_now\")"
message_from poster1 "hello 2" || fail "$case: the chat server took no message"
# Made anew to come back without the keyboard: the window has another id now.
wait_until 20 chat_window >/dev/null || fail "$case: the chat window did not come back"
chat=$(chat_window)
wait_until 10 shown_normal "$chat" || fail "$case: the chat window is not shown normally"
kept_the_keyboard "$chat" ghi jkl

case="a message for the chat window behind the main window"
# The member looks at the chat window (its mark goes), then goes back to the main window.
xdotool windowactivate --sync "$chat"
wait_until 10 bash -c "! xprop -id $chat _NET_WM_STATE | grep -q DEMANDS_ATTENTION" ||
  fail "$case: the chat window's mark stayed while it was active"
type_search mno || fail "$case: typing into the search box failed (it holds \"$typed_now\")"
message_from poster1 "hello 3" || fail "$case: the chat server took no message"
kept_the_keyboard "$chat" mno pqr
shown_normal "$chat" || fail "$case: the chat window is no longer shown"

demo_screenshot chat-attention-e2e.sh "$output"
demo_end_client chat-attention-e2e.sh
