#!/usr/bin/env bash
# The real client under Xvfb against the demo service with a throwaway prosody: a member logs in,
# another member publishes through the service, the service's push reaches the client through
# prosody, and the client fetches the new message at once instead of at its next poll (every 5 s
# with the demo service).
# Then the chat server is stopped and started again while the client runs: the main window says
# the chat is down; meanwhile the poster deals the first message, whose push is lost; the client
# connects again by itself (online at prosody again; its resumption of the stream before fails and
# the login on a fresh stream follows without a pause), its board read again shows the deal, and a
# push after the restart arrives as the first one did, without restarting the client.
# Proven by the client's own log (the member is an operator, whose log keeps the feed's lines),
# prosody's list of online sessions, and screenshots: the new row on top of the list, the status
# bar while the chat is down, the new row after the restart. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot goes (default: the build folder's screenshots/push-e2e.png);
#                  the other two go beside it (-chat-down.png, -after-restart.png)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_check_options push-e2e.sh --output screenshots/push-e2e.png "$@"
down_shot=${output%.png}-chat-down.png
after_shot=${output%.png}-after-restart.png

demo_programs "$build" push-e2e.sh || exit 1
fail() { demo_fail push-e2e.sh "$@"; }
# The service announces what members publish through prosody; it publishes nothing by itself.
demo_check_start push-e2e.sh push
read -r _ watcher _ watcher_password < <(grep '^member admin ' "$demo_fake_log")
read -r _ poster _ poster_password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${watcher:-}" ] && [ -n "${poster:-}" ] || fail "sample members missing"

demo_check_login push-e2e.sh "$watcher" "$watcher_password"
# Let the first page settle, then watch the log from here on.
wait_until 30 log_has 'handleDataResponse end' || fail "no first page"
# One member publishes through the service; the service's push reaches the watching client
# through prosody, and the client fetches the new row at once (within a second of the push), not
# at its next poll. $1 names the round in messages.
push_round() {
  local round=$1 attempt=0 tries pushed=0
  for ((tries = 1; tries <= 8; tries++)); do
    mark=$(client_log | wc -c)
    since_mark() { client_log | tail -c +"$((mark + 1))"; }
    # Publish right after a new-message round, so the next round is a whole interval away.
    wait_until 30 bash -c "$(declare -f client_log since_mark); mark=$mark; since_mark | grep -q 'handleNewResponse end'" ||
      fail "$round round: no new-message round"

    # The other member publishes through the service.
    content="推送测试 $(date +%H%M%S)-$tries 上海到广州 整车"
    started=$(date +%s%3N)
    id=$(python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$poster" \
      "$poster_password" publish "$content") || fail "publishing failed"
    echo "$round round: published message $id as $poster"

    wait_until 15 grep -q "member published message $id, announced" "$demo_fake_log" ||
      fail "the service did not announce message $id"
    # The new row reaches the feed: the answer that carries it, then the board is told.
    # grep reads to the end (no -q): a reader that stops early would fail the pipe under pipefail.
    row_seen() { since_mark | grep "\"id\":$id," >/dev/null; }
    wait_until 15 row_seen || fail "message $id never reached the client"
    # Whether the service had handed its announcement to the chat server when the row came.
    sent_before=$(grep -c "member published message $id, announcement sent" "$demo_fake_log" || true)
    arrived=$(date +%s%3N)
    elapsed=$((arrived - started))
    log=$(since_mark)
    # No push line yet is no end of the script: the round is tried again below.
    push_line=$(grep -n 'rev new msg.' <<<"$log" | head -n1 | cut -d: -f1 || true)
    row_line=$(grep -n "\"id\":$id," <<<"$log" | head -n1 | cut -d: -f1)
    if [ -n "$push_line" ] && ((push_line < row_line)); then
      pushed=1
      break
    fi
    # A poll round comes first when the machine is so busy that the service's announcement (a
    # prosodyctl shell) takes longer than the client's poll interval: that says nothing of the
    # client, so it is tried again with a new message (at most 8 messages). A poll first although
    # the announcement had been sent counts against the client: three of those fail.
    if ((sent_before == 0)); then
      ((tries < 8)) || fail "message $id: the service's announcement came after the client's poll 8 times"
      echo "message $id came with a poll before the service had sent its announcement; publishing again"
      continue
    fi
    attempt=$((attempt + 1))
    if ((attempt == 3)); then
      [ -n "$push_line" ] || fail "no push reached the client"
      fail "message $id came with a poll, before the push, $attempt times"
    fi
    echo "message $id came with a poll, before the push; publishing again"
  done
  ((pushed)) || fail "$round round: no message came with its push in 8"
  # The board: the list grid takes the new row on top.
  grid_grew() { since_mark | tail -n +"$row_line" | grep 'list grid: [1-9][0-9]* new message(s) on top' >/dev/null; }
  wait_until 10 grid_grew || fail "the list grid did not take the new row"
  # The client's own clock: from the push to the answer that carries the row. A demand left for
  # the next round would wait up to the round's interval (3 s and more).
  stamp_ms() {  # the milliseconds of the day of a log line "[yyyy/mm/dd h:m:s:ms] ..."
    sed -n 's/^\[[0-9/]* \([0-9]*\):\([0-9]*\):\([0-9]*\):\([0-9]*\)\].*/\1 \2 \3 \4/p' |
      head -n1 | { read -r h m s ms; echo $(((10#$h * 3600 + 10#$m * 60 + 10#$s) * 1000 + 10#$ms)); }
  }
  push_ms=$(sed -n "${push_line}p" <<<"$log" | stamp_ms)
  row_ms=$(sed -n "${row_line}p" <<<"$log" | stamp_ms)
  fetch=$((row_ms - push_ms))
  ((fetch >= 0)) || fetch=$((fetch + 86400000))  # across midnight
  echo "$round round: message $id reached the client ${elapsed} ms after publishing, ${fetch} ms after its push"
  ((fetch < 1000)) || fail "the row came ${fetch} ms after the push: not fetched at once"
}

push_round "first"
demo_screenshot push-e2e.sh "$output"

# The chat server goes away while the client runs: the client notices, says so in the status bar
# and keeps trying (2 s, 4 s, ...); the server stays down for the screenshot.
mark=$(client_log | wc -c)
since_mark_has() { client_log | tail -c +"$((mark + 1))" | grep -- "$1" >/dev/null; }
demo_stop_prosody || fail "prosody did not stop"
echo "prosody stopped"
wait_until 15 since_mark_has 'xchat disconnected' || fail "the client did not notice the chat server going"
demo_screenshot push-e2e.sh "$down_shot"
# Meanwhile the poster deals the first round's message: the service's push of it finds no server.
dealt=$id
python3 scripts/demo-api.py "$demo_https_port" "$work/certs/ca.crt" "$poster" "$poster_password" \
  deal "$dealt" || fail "dealing message $dealt failed"
wait_until 15 grep -q "^update {\"count\":1,\"type\":2,\"ids\":\[$dealt\]}, announced" "$demo_fake_log" ||
  fail "the service did not try to announce the deal of message $dealt"
# Its attempt (a prosodyctl shell) is over before the server comes back.
announced() { ! pgrep -f "prosodyctl --config $demo_xmpp_config shell" >/dev/null; }
wait_until 15 announced || fail "the announcement of the deal did not end"
echo "message $dealt dealt while the chat server was down"
# Started again with the same accounts and port: the client comes back by itself.
demo_run_prosody || fail "prosody did not start again"
echo "prosody started again"
wait_until 60 since_mark_has 'xchat back after a gap: the board reads its view again' ||
  fail "the chat did not come back after the restart"
wait_until 30 demo_xmpp_available "$demo_xmpp_config" "$watcher@localhost/VD" ||
  fail "the client is not online at the chat server after the restart"
echo "the client is online at the chat server again"
since_mark_has 'chat connects again' || fail "no attempt to connect again in the log"
# The restarted server holds no stream to resume: once the client's resumption fails, its login on
# a fresh stream follows at once, with no pause between, whatever pause the attempts while the
# server was away had grown to.
restart_log=$(client_log | tail -c +"$((mark + 1))")
resume_line=$(grep -n 'could not resume the stream' <<<"$restart_log" | head -n1 | cut -d: -f1 || true)
[[ -n $resume_line ]] || fail "the client did not try to resume its stream after the restart"
after_resume=$(tail -n +"$resume_line" <<<"$restart_log")
fresh_line=$(grep -n 'MxConnection::onConnect' <<<"$after_resume" | head -n1 | cut -d: -f1 || true)
[[ -n $fresh_line ]] || fail "no login after the failed resumption"
between=$(head -n "$fresh_line" <<<"$after_resume")
if grep 'next attempt in' <<<"$between" >/dev/null; then
  fail "the client waited after its failed resumption: $(grep 'next attempt in' <<<"$between")"
fi
grown=$(head -n "$resume_line" <<<"$restart_log" | grep -o 'next attempt in [0-9]* ms' | tail -n1 || true)
resume_ms=$(sed -n 1p <<<"$between" | stamp_ms)
fresh_ms=$(sed -n "${fresh_line}p" <<<"$between" | stamp_ms)
fresh=$((fresh_ms - resume_ms))
((fresh >= 0)) || fresh=$((fresh + 86400000))  # across midnight
echo "logged in on a fresh stream ${fresh} ms after the failed resumption (the pause had grown to: ${grown:-none})"
# Its board was read again: the first page came once more, with message $dealt dealt (status 1),
# which no push told the client of.
dealt_row() {
  client_log | tail -c +"$((mark + 1))" | grep -o "\"id\":$dealt,[^}]*" | grep '"status":1' >/dev/null
}
wait_until 30 dealt_row || fail "the board read again did not show message $dealt dealt"
if client_log | tail -c +"$((mark + 1))" | grep "type=2,body=.*\[$dealt\]" >/dev/null; then
  fail "the deal of message $dealt came as a push: the reading again proves nothing"
fi
echo "the board read again shows message $dealt dealt"

push_round "after the restart"
demo_screenshot push-e2e.sh "$after_shot"
demo_end_client push-e2e.sh
