#!/usr/bin/env bash
# The real client under Xvfb and openbox, at a 1.5 scale factor on a 1280x800 screen, against the
# demo servers: keys pressed with Alt never type, and the chat history opens at its newest line.
#   1. A sample member writes to the member (admin): the chat window opens with him. In its input
#      "ab" then Alt+S, Alt+U, Alt+F still reads "ab"; Enter sends it, and Alt+U then Enter sends
#      nothing. Sixteen more lines go out ("line01" to "line16").
#   2. "聊天记录" opens the history: the line at its bottom is "line16", the newest; closed and
#      opened again, the same.
#   3. The publish dialog's text: "ab" then Alt+S, Alt+U, Alt+F still reads "ab".
#   4. The service's history holds the member's texts as sent: "ab", then the sixteen lines.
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
# in there, not the member: the client keeps the member's session).
sent_texts() {
  python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$peer" "$peer_password" \
    chat-log "$member" | sed -n "s/^$member: //p"
}
service_has_sent() { sent_texts | grep -qxF "$1"; }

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
received=$(sent_texts | tail -n 17 | tr '\n' ' ')
expected="ab $(for i in $(seq -w 1 16); do printf 'line%s ' "$i"; done)"
[ "$received" = "$expected" ] || fail "$case: \"$received\", not \"$expected\""
echo "$case: $received"
demo_end_client chat-keys-e2e.sh
