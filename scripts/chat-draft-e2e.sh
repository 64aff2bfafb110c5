#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: what the member typed into the
# chat input and did not send outlives the chat window and the program.
#   1. a poster's message opens the chat window; the member types a text into its input and does
#      not send it; it reaches the drafts file ("Drafts") while the client runs;
#   2. the window manager closes the chat window (Alt+F4); the poster's next message opens it
#      again, its input holding the text;
#   3. SIGKILL, then a restart: the poster's next message opens the chat window, its input holding
#      the text.
# Screenshots go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/chat-draft)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_shots_check chat-draft-e2e.sh chat-draft "$@"

mkdir -p "$shots"
demo_check_start chat-draft-e2e.sh chat-draft
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"
demo_check_login chat-draft-e2e.sh "$member" "$password"
drafts=$XDG_DATA_HOME/dorimel/Drafts

chat_window() { demo_client_window 聊天; }
no_chat_window() { ! chat_window >/dev/null; }
# The chat window active and a click into its input (right of the contact list, above the
# buttons of its bottom row).
click_input() {
  local w h
  chat=$(chat_window) || return 1
  xdotool windowactivate --sync "$chat"
  read -r _ _ w h < <(geometry "$chat")
  xdotool mousemove --sync --window "$chat" $((129 + (w - 129) / 2)) $((h - 41 - 46)) click 1
}
# The input's text, taken as a member would: select all, copy, read the clipboard.
input_is() {
  click_input || return 1
  # A copy of nothing leaves the clipboard as it was: it holds a mark first (xclip serves it
  # once, or until the copy takes the clipboard over, then ends).
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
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
# Whether the drafts file holds the chat text $1 for the member.
draft_saved() {
  python3 - "$drafts" "$member" "$1" <<'PY' 2>/dev/null
import json, sys
for entry in json.load(open(sys.argv[1], encoding="utf-8"))["members"]:
    if entry["member"] == sys.argv[2] and any(c["text"] == sys.argv[3] for c in entry["chats"]):
        sys.exit(0)
sys.exit(1)
PY
}
# A message from poster1 opens the chat window; sets chat.
opened_by_message() {
  message_from poster1 "$1" || fail "the chat server took no message"
  wait_until 20 chat_window >/dev/null || fail "no chat window after \"$1\""
  chat=$(chat_window)
}

text="draft for poster1"
# 1. Typed, not sent.
opened_by_message "hello 1"
for try in 1 2 3; do
  click_input
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 80 "$text"
  wait_until 5 input_is "$text" && break
  ((try < 3)) || fail "typing into the chat input failed (it holds \"$typed_now\")"
done
start_ms=$(date +%s%3N)
wait_until 30 draft_saved "$text" || fail "the chat text was not in the drafts file 30 s later"
echo "the chat draft reached the drafts file $(($(date +%s%3N) - start_ms)) ms after the typing"

# 2. Alt+F4, then the next message.
xdotool windowactivate --sync "$chat"
xdotool key --clearmodifiers alt+F4
wait_until 10 no_chat_window || fail "Alt+F4 did not close the chat window"
opened_by_message "hello 2"
wait_until 10 input_is "$text" ||
  fail "reopened by a message after Alt+F4, the chat input holds \"$typed_now\", not \"$text\""
shot reopened-after-close
echo "after Alt+F4 the reopened chat window holds the draft"

# 3. SIGKILL and a restart with the same profile.
connected=$(log_count 'xchat connected')
kill -KILL "$client"
wait "$client" 2>/dev/null || true
# The chat server keeps the killed client's session for a resumption (stream management), so it
# may still count as online; the restarted client's own login, counted in the log, takes its place.
QT_QPA_PLATFORM=xcb "$tovan" >"$work/tovan2.log" 2>&1 &
client=$!
demo_track "$client"
wait_until 60 count_above 'xchat connected' "$connected" || fail "the restarted client's chat did not connect"
wait_until 30 demo_xmpp_available "$demo_xmpp_config" "$member@localhost/VD" ||
  fail "the restarted client is not online at the chat server"
opened_by_message "hello 3"
wait_until 10 input_is "$text" ||
  fail "after SIGKILL and a restart the chat input holds \"$typed_now\", not \"$text\""
shot reopened-after-kill
echo "after SIGKILL and a restart the chat window holds the draft"
demo_end_client chat-draft-e2e.sh
