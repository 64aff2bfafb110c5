#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: chat messages that waited
# through a restart of the client and were then sent back by the server are told and marked as in
# one run. The contact is another XMPP program, not Tovan (scripts/xmpp-contact.py, a raw XMPP
# client), which counts what it receives. Two rounds, the client ended by SIGTERM in the first and
# by SIGKILL in the second:
#   1. the contact writes to the member: his message stands in the chat window;
#   2. the chat server stops (the member's link is dead and the contact is offline); the member
#      types two messages into the chat window and sends them: both lines carry the waiting mark
#      " （未送达，连接恢复后自动重发）" and the waiting messages are on disk ("ChatOutbox");
#   3. the client ends (SIGTERM, then SIGKILL); the chat server starts again with the contact
#      still offline; the client starts again on the same profile: both messages go out after its
#      login and the server sends them back (service-unavailable);
#   4. the main window's status bar says "发给 CONTACT 的 2 条消息未发送" (its log line records
#      what the bar says); the contact comes online and writes: the chat window opens with both
#      lines standing once, marked " （未送达：对方不在线）" (the conversation copied as a member
#      would: a click into it, Ctrl+A, Ctrl+C), and the status bar's note goes; in the second
#      round, after one more restart, the lines sent back in the first stay marked too;
#   5. the member sends one more message: the contact receives it once, and neither sent-back
#      message at all (it comes after them, so anything sent again would have come first).
# Screenshots go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/restart-bounce)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_shots_check restart-bounce-e2e.sh restart-bounce "$@"

mkdir -p "$shots"
demo_check_start restart-bounce-e2e.sh restart-bounce
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
# Not a sample poster: the demo's chat server answers for a poster who is offline, and sends
# nothing back.
read -r _ contact _ contact_password < <(grep '^member carrier ' "$demo_fake_log")
if [ -z "${member:-}" ] || [ -z "${contact:-}" ]; then fail "sample members missing"; fi
demo_check_login restart-bounce-e2e.sh "$member" "$password"
outbox=$XDG_DATA_HOME/dorimel/ChatOutbox

waiting_mark=" （未送达，连接恢复后自动重发）"
away_mark=" （未送达：对方不在线）"
note="发给 $contact 的 2 条消息未发送"

# A process of this script's that has ended and been waited for leaves the list of those ended at
# the close: its number may be another process's by then.
untrack() {
  local kept=() pid
  for pid in "${demo_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  demo_pids=("${kept[@]}")
}
chat_window() { demo_client_window 聊天; }
# A click into the chat window right of its contact list (129 wide): at height $1 counted from
# its bottom (the input's middle is 87 above it), or, with "conversation", a third of the way
# down (the conversation). Sets chat.
click_chat() {
  local w h y
  chat=$(chat_window) || return 1
  demo_activate "$chat" || return 1
  read -r _ _ w h < <(geometry "$chat")
  if [ "$1" = conversation ]; then y=$((h / 3)); else y=$((h - $1)); fi
  # No --sync: a pointer already there never moves, and xdotool would wait for it in vain.
  xdotool mousemove --window "$chat" $((129 + (w - 129) / 2)) "$y" click 1
}
# The conversation's text as the member can copy it (into shown).
copy_conversation() {
  shown=""
  click_chat conversation || return 1
  # A copy of nothing leaves the clipboard as it was: it holds a mark first (xclip serves it
  # once, or until the copy takes the clipboard over, then ends).
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
  xdotool key --clearmodifiers ctrl+a ctrl+c
  shown=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
}
# Whether the conversation holds each text after $1 on a line of its own, once, under a header
# line of the member's that ends in the mark $1 (an empty mark: the text alone, from anyone).
conversation_marks() {
  copy_conversation || return 1
  python3 - "$shown" "$member" "$@" <<'PY'
import sys
shown, member, mark, texts = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
lines = shown.splitlines()
for text in texts:
    at = [i for i, line in enumerate(lines) if line.strip() == text]
    if len(at) != 1:
        sys.exit(1)
    if not mark:
        continue
    header = next((lines[j] for j in range(at[0] - 1, -1, -1) if lines[j].startswith("(")), "")
    if not header.endswith(") " + member + ":" + mark):
        sys.exit(1)
PY
}
# The lines of the conversation that hold one of the texts, with the header above each.
lines_of() {
  python3 - "$shown" "$@" <<'PY'
import sys
lines = sys.argv[1].splitlines()
for i, line in enumerate(lines):
    if line.strip() in sys.argv[2:]:
        print("   " + (lines[i - 1] if i else "") + " / " + line.strip())
PY
}
# Whether the chat input is empty (a message just sent left it): a copy of all it holds copies
# nothing.
input_empty() {
  click_chat 87 || return 1
  demo_box_holds "(nothing copied)"
}
# The member types $1 into the chat input and sends it with Enter.
send_typed() {
  click_chat 87 || fail "no chat window to type in"
  demo_type_checked "$1" || fail "typing \"$1\" into the chat input gave \"$typed_now\""
  xdotool key Return
  wait_until 10 input_empty || fail "Enter left \"$typed_now\" in the chat input, \"$1\" not sent"
}
# Whether the waiting messages on disk hold each text for the contact.
on_disk() {
  python3 - "$outbox" "$member" "$contact" "$@" <<'PY' 2>/dev/null
import json, sys
path, member, to, texts = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
kept = [m["text"] for entry in json.load(open(path, encoding="utf-8"))["members"]
        if entry["member"] == member for m in entry["messages"] if m["to"] == to]
sys.exit(0 if all(kept.count(text) == 1 for text in texts) else 1)
PY
}

# The contact: another XMPP program, online as $contact, that writes $2 to the member; what it
# receives goes to $work/contact-$1.log. Sets contact_pid once the server took the message.
contact_writes() {
  python3 scripts/xmpp-contact.py --port "$demo_xmpp_port" --ca "$work/certs/ca.crt" \
    --user "$contact" --password "$contact_password" --to "$member" --text "$2" \
    --log "$work/contact-$1.log" 2>>"$work/contact-errors.log" &
  contact_pid=$!
  demo_track "$contact_pid"
  wait_until 30 grep -qxsF "sent $2" "$work/contact-$1.log" ||
    fail "the contact ($1) did not get \"$2\" to the chat server"
}
# The contact goes offline as a client does (SIGTERM closes its stream).
contact_leaves() {
  kill -TERM "$contact_pid"
  wait "$contact_pid" || fail "the contact ended with status $?"
  untrack "$contact_pid"
  grep -qx closed "$work/contact-$1.log" || fail "the contact ($1) did not close its stream"
}
# How many times the contact received $1 from the member, in all its sessions.
received() {
  cat "$work"/contact-*.log | grep -c -- "^from $member@localhost/[^:]*: $1\$" || true
}

# Starts the client again on the same profile and waits until its chat has logged in again
# ($1: its logins so far); sets client.
start_again() {
  QT_QPA_PLATFORM=xcb "$tovan" >>"$work/tovan-again.log" 2>&1 &
  client=$!
  demo_track "$client"
  wait_until 60 count_above 'xchat connected' "$1" || fail "the restarted client's chat did not connect"
}

# The texts sent back in the round before.
earlier=()
for ending in TERM KILL; do
  round=${ending,,}
  hello="hello before the $round"
  first="first waiting $round"
  second="second waiting $round"
  after="after the $round"

  # 1. The contact writes; his message stands in the chat window.
  contact_writes "$round-before" "$hello"
  wait_until 20 chat_window >/dev/null || fail "$round: no chat window after the contact's message"
  wait_until 20 conversation_marks "" "$hello" ||
    fail "$round: the contact's \"$hello\" is not in the chat window; it reads: $shown"

  # 2. The chat server stops: the member's link is dead, the contact offline (his link ends too).
  mark=$(client_log | wc -c)
  since_mark_has() { client_log | tail -c +"$((mark + 1))" | grep -- "$1" >/dev/null; }
  stopped=$demo_prosody_pid
  demo_stop_prosody || fail "$round: the chat server did not stop"
  untrack "$stopped"
  wait "$contact_pid" 2>/dev/null || true
  untrack "$contact_pid"
  grep -qx 'link lost' "$work/contact-$round-before.log" ||
    fail "$round: the contact's link did not end with the chat server"
  wait_until 15 since_mark_has 'xchat disconnected' ||
    fail "$round: the client did not notice the chat server going"
  send_typed "$first"
  send_typed "$second"
  wait_until 20 conversation_marks "$waiting_mark" "$first" "$second" ||
    fail "$round: the two messages sent without a link are not marked waiting; the conversation reads: $shown"
  lines_of "$first" "$second"
  shot "$round-waiting"
  wait_until 20 on_disk "$first" "$second" || fail "$round: the waiting messages are not on disk"
  echo "$round: two messages wait, marked, and are on disk"

  # 3. The client ends; the chat server comes back with the contact offline; the client again.
  logins=$(log_count 'xchat connected')
  bounced=$(log_count 'sent back by the server')
  kill "-$ending" "$client"
  status=0
  wait "$client" 2>/dev/null || status=$?
  untrack "$client"
  if [ "$ending" = TERM ]; then
    ((status == 0)) || fail "$round: the client ended with status $status"
  fi
  on_disk "$first" "$second" || fail "$round: the waiting messages are not on disk after SIG$ending"
  demo_run_prosody || fail "$round: the chat server did not start again"
  start_again "$logins"
  wait_until 60 count_above 'sent back by the server' $((bounced + 1)) ||
    fail "$round: the server did not send both messages back after the restart"
  echo "$round: after SIG$ending and a restart both went out and the server sent them back"

  # 4. The status bar says so; the contact's next message opens the chat window, the two lines
  # marked there.
  told() { client_log | tail -c +"$((mark + 1))" | grep -F "status bar: $note" >/dev/null; }
  wait_until 20 told || fail "$round: the status bar did not say \"$note\""
  main=$(window_found Tovan) || fail "$round: no main window"
  demo_activate "$main" || true
  shot "$round-status-bar"
  echo "$round: the status bar said \"$note\""
  contact_writes "$round-after" "hello again $round"
  wait_until 20 chat_window >/dev/null || fail "$round: no chat window after the contact wrote again"
  wait_until 20 conversation_marks "" "hello again $round" ||
    fail "$round: the contact's message is not in the chat window; it reads: $shown"
  conversation_marks "$away_mark" "$first" "$second" ||
    fail "$round: the lines sent back are not marked \"$away_mark\"; the conversation reads: $shown"
  lines_of "$first" "$second"
  # The lines sent back in the round before, in the run before this one, keep their marks: the
  # service's record shows them as any other line of the member's.
  if ((${#earlier[@]})); then
    conversation_marks "$away_mark" "${earlier[@]}" ||
      fail "$round: the lines sent back in the round before stand unmarked after one more restart; the conversation reads: $shown"
    lines_of "${earlier[@]}"
    echo "$round: the lines sent back in the round before are still marked"
  fi
  shot "$round-marked"
  echo "$round: both lines stand once, marked as not delivered"
  earlier=("$first" "$second")
  # The member has seen the conversation: the status bar's note has said its word.
  note_gone() {
    client_log | tail -c +"$((mark + 1))" | grep -F "status bar: the unsent note goes" >/dev/null
  }
  wait_until 10 note_gone || fail "$round: the status bar's note stayed with the conversation shown"

  # 5. One more message, received once; neither sent-back message at all.
  send_typed "$after"
  arrived() { (($(received "$after") >= 1)); }
  wait_until 20 arrived || fail "$round: the contact did not receive \"$after\""
  counts="\"$first\" $(received "$first"), \"$second\" $(received "$second"), \"$after\" $(received "$after")"
  echo "$round: the contact received $counts"
  (($(received "$first") == 0 && $(received "$second") == 0 && $(received "$after") == 1)) ||
    fail "$round: the contact received $counts, not 0, 0 and 1"
  contact_leaves "$round-after"
done
demo_end_client restart-bounce-e2e.sh
