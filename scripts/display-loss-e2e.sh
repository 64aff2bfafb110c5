#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers, its member logged in with a
# chat window open and a text just typed into its input: the X server and the chat server end at
# the same moment (SIGTERM to both, as a desktop's logout or a shutdown does), several rounds, the
# last with SIGTERM to the client too. Each time the client ends by itself within 15 s, with
# status 1 (its display is gone) or, in the last round, 0 (the signal closed it first), never by a
# signal (status 139 is a crash); its log says it closed; and the text typed into the chat input
# is in the drafts file afterwards. Each round starts a new X server, window manager and chat
# server; the fake service runs throughout and the client logs in by itself with the account
# saved.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --rounds N     rounds with the X server and the chat server alone (default 4), then one with
#                  the client too
#   --help         this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-release
certs=""
rounds=4
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value display-loss-e2e.sh "$@"; build=$2; shift 2 ;;
    --certs) need_value display-loss-e2e.sh "$@"; certs=$2; shift 2 ;;
    --rounds)
      need_value display-loss-e2e.sh "$@"
      need_number display-loss-e2e.sh --rounds "$2" 1
      rounds=$((10#$2)); shift 2 ;;
    *) unknown_option display-loss-e2e.sh "$1" ;;
  esac
done

source scripts/demo-lib.sh
demo_programs "$build" display-loss-e2e.sh || exit 1
fail() { demo_fail display-loss-e2e.sh "$@"; }

demo_sample_start display-loss-e2e.sh display-loss chat
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$demo_xmpp_port"
"$profile" --user "$member" --password "$password"
drafts=$XDG_DATA_HOME/dorimel/Drafts

chat_window() { demo_client_window 聊天; }
# A chat message from a poster of the board to the member, through the chat server.
message_from() {
  printf '> local st=require"util.stanza"; prosody.core_post_stanza(prosody.hosts["localhost"], st.message({from="%s@localhost/desk", to="%s@localhost", type="chat"}):tag("body"):text("%s"):up()); return "tovan-sent"\n' \
    "$1" "$member" "$2" |
    prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null | grep 'Result: tovan-sent' >/dev/null
}
# A click into the chat window's input (right of the contact list, above its bottom row).
click_input() {
  local w h
  chat=$(chat_window) || return 1
  xdotool windowactivate --sync "$chat" 2>/dev/null || return 1
  read -r w h < <(xwininfo -id "$chat" | awk '/^ *Width/{w=$2} /^ *Height/{h=$2} END{print w, h}')
  xdotool mousemove --sync --window "$chat" $((129 + (w - 129) / 2)) $((h - 41 - 46)) click 1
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

# One round: $1 the round's number, $2 "client" when the client gets SIGTERM too.
round() {
  local n=$1 also=${2:-} shown logins connected status=0 closed text="draft before the end $1"
  shown=$(log_count 'main window shown')
  logins=$(log_count 'account login success')
  connected=$(log_count 'xchat connected')
  closed=$(log_count "$([ -n "$also" ] && echo 'closing: chat and feed stopped' || echo 'closed for the lost display')")
  if ended "$demo_xvfb_pid"; then
    wait "$demo_xvfb_pid" 2>/dev/null || true
    demo_start_xvfb "$work" || fail "round $n: Xvfb did not start"
    demo_start_wm "$work" || fail "round $n: openbox did not start"
  fi
  QT_QPA_PLATFORM=xcb setsid "$tovan" >>"$work/tovan.log" 2>&1 &
  client=$!
  wait_until 60 count_above 'main window shown' "$shown" || fail "round $n: no main window"
  wait_until 60 count_above 'account login success' "$logins" || fail "round $n: no login"
  wait_until 60 count_above 'xchat connected' "$connected" || fail "round $n: the chat did not connect"
  wait_until 30 demo_xmpp_available "$demo_xmpp_config" "$member@localhost/VD" ||
    fail "round $n: the client is not online at the chat server"
  message_from poster1 "hello $n" || fail "round $n: the chat server took no message"
  wait_until 20 chat_window >/dev/null || fail "round $n: no chat window"
  local try
  for try in 1 2 3; do
    click_input || true
    if demo_type_checked "$text"; then break; fi
    ((try < 3)) || fail "round $n: typing into the chat input failed (it holds \"$typed_now\")"
  done

  # At the same moment, as a logout or a shutdown ends them.
  if [ -n "$also" ]; then
    kill -TERM "$demo_xvfb_pid" "$demo_prosody_pid" "$client"
  else
    kill -TERM "$demo_xvfb_pid" "$demo_prosody_pid"
  fi
  # As run.sh: killed if still running 15 s after the signal.
  if ! wait_until 15 ended "$client"; then
    kill -KILL "$client"
    wait "$client" 2>/dev/null || true
    client=""
    fail "round $n: the client still ran 15 s after its display ended, and was killed"
  fi
  wait "$client" || status=$?
  client=""
  wait "$demo_prosody_pid" 2>/dev/null || true
  wait_until 20 port_closed "$demo_xmpp_port" || fail "round $n: the chat server did not end"
  if ((status >= 128)); then
    fail "round $n: the client ended by signal $((status - 128)) (status $status) when its display and chat server ended${also:+ with its own SIGTERM}"
  fi
  if [ -n "$also" ]; then
    ((status == 0 || status == 1)) || fail "round $n: the client ended with status $status"
  else
    ((status == 1)) || fail "round $n: the client ended with status $status, not 1 (its display is gone)"
  fi
  count_above "$([ -n "$also" ] && echo 'closing: chat and feed stopped' || echo 'closed for the lost display')" "$closed" ||
    fail "round $n: the client's log does not say it closed"
  draft_saved "$text" || fail "round $n: the text typed into the chat input is not in the drafts file"
  echo "round $n: the display and the chat server${also:+ and the client} got SIGTERM together; the client ended with status $status, the chat input's text saved"
  demo_run_prosody || fail "round $n: the chat server did not start again"
}

for ((i = 1; i <= rounds; i++)); do round "$i"; done
round $((rounds + 1)) client
echo "display-loss-e2e.sh: $((rounds + 1)) rounds, the client ended calmly each time"
