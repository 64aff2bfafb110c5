#!/usr/bin/env bash
# The demo as the README's run command starts it (demo_start_servers), checked from outside with
# two members: the real client under Xvfb (admin, whose log keeps the feed's lines) and a second
# member, carrier, through the service's operations and a chat connection of its own.
#   1. carrier writes to the poster of the newest message on the board and gets that poster's
#      answer, and both are in carrier's chat history with him;
#   2. carrier publishes a message, the client shows it, carrier marks it dealt: the service's
#      push reaches the client and its board row turns dealt without a refresh.
# Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot goes (default: the build folder's screenshots/demo-e2e.png)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_check_options demo-e2e.sh --output screenshots/demo-e2e.png "$@"

demo_programs "$build" demo-e2e.sh || exit 1
peer=$build/tests/xmppserver/tovan-demo-peer
if [ ! -x "$peer" ]; then
  echo "demo-e2e.sh: $peer is not built" >&2
  demo_test_build_hint "$build" demo-e2e.sh
  exit 1
fi
fail() { demo_fail demo-e2e.sh "$@"; }
demo_check_start demo-e2e.sh demo --publish-every 4

read -r _ watcher _ watcher_password < <(grep '^member admin ' "$demo_fake_log")
read -r _ member _ member_password < <(grep '^member carrier ' "$demo_fake_log")
[ -n "${watcher:-}" ] && [ -n "${member:-}" ] || fail "sample members missing"

# The second member's doings at the service, one operation per call.
api() { python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$member" "$member_password" "$@"; }

demo_check_login demo-e2e.sh "$watcher" "$watcher_password"
wait_until 30 log_has 'handleDataResponse end' || fail "no first page"

# 1. A poster the board shows answers a first message.
poster=$(api newest-poster) || fail "no newest message on the board"
[[ $poster == poster* ]] || fail "the newest message is by $poster, not by a board poster"
answer=$("$peer" --user "$member" --password "$member_password" --port "$demo_xmpp_port" \
  --ca "$work/certs/ca.crt" --to "$poster" --text "你好，这条信息还有效吗？") ||
  fail "$poster did not answer $member"
echo "$answer"
[[ $answer == "answer from $poster@localhost"* ]] || fail "unexpected answer: $answer"
# The poster took the contact request: carrier's roster holds him as a contact.
printf '> return require"core.rostermanager".load_roster("%s","localhost")["%s@localhost"].subscription\n' \
  "$member" "$poster" | prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null |
  grep 'Result: to' >/dev/null || fail "$poster did not accept $member as a contact"
# The live exchange is in the service's chat history, as a change of contact reads it.
history=$(api chat-log "$poster") || fail "no chat history with $poster"
echo "$history"
grep -qxF "$member: 你好，这条信息还有效吗？" <<<"$history" || fail "carrier's message is not in the history"
grep -qxF "$poster: ${answer#*: }" <<<"$history" || fail "$poster's answer is not in the history"

# 2. A message dealt by carrier turns dealt on the client's board at once.
mark=$(client_log | wc -c)
since_mark() { client_log | tail -c +"$((mark + 1))"; }
id=$(api publish "成交测试 $(date +%H%M%S) 上海到广州 整车") || fail "publishing failed"
echo "carrier published message $id"
arrived() { since_mark | grep "\"id\":$id," >/dev/null; }
wait_until 20 arrived || fail "message $id never reached the client"
# The list grid takes the answer that carried it.
on_top() { since_mark | sed -n "/\"id\":$id,/,\$p" | grep 'new message(s) on top' >/dev/null; }
wait_until 20 on_top || fail "the list grid did not take message $id"
mark=$(client_log | wc -c)
api deal "$id" || fail "dealing message $id failed"
wait_until 15 grep -q "^update {\"count\":1,\"type\":2,\"ids\":\[$id\]}, announced to [1-9]" "$demo_fake_log" ||
  fail "the service did not announce the deal of message $id"
pushed() { since_mark | grep "type=2,body={\"count\":1,\"type\":2,\"ids\":\[$id\]}" >/dev/null; }
wait_until 15 pushed || fail "the deal push never reached the client"
applied() { since_mark | grep 'isFind=True' >/dev/null; }
wait_until 15 applied || fail "the client's board did not apply the deal of message $id"
echo "message $id shows as dealt on $watcher's board"

demo_screenshot demo-e2e.sh "$output"
demo_end_client demo-e2e.sh
