#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: the member types in the chat
# window, in front of the main window, when his login is taken over on another computer. The box
# "登录已失效…" waits until he pauses and answers none of his typing (a space, "y", "n"): every
# key he typed is in the chat input, and no login dialog opens from it. After a pause he answers
# "是" with Enter and types his password at once, 120 ms a key: it reaches the login dialog whole
# and he is logged in again; the chat window stays in front of the main window all along (while
# the login dialog is open and after it). Three more times he answers "是" by its letter and types
# his password at once; a last time he types on as the box appears, then answers "否" by its
# letter and types on at once: every key reaches the window the keyboard goes to. Exit 0 when
# all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --output PNG   where the screenshot after the login again goes (default: the build folder's
#                  screenshots/chat-relogin.png); the one before the takeover goes beside it
#                  (chat-relogin-before.png)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_check_options chat-relogin-e2e.sh --output screenshots/chat-relogin.png "$@"

demo_programs "$build" chat-relogin-e2e.sh || exit 1
fail() { demo_fail chat-relogin-e2e.sh "$@"; }
demo_fail_screen=${output%.png}-failed.png
demo_check_start chat-relogin-e2e.sh relogin
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "sample member missing"

demo_check_login chat-relogin-e2e.sh "$member" "$password"

chat_window() { demo_client_window 聊天; }
main_window=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

chat_in_front() { (($(stacking_place "$chat") > $(stacking_place "$main_window"))); }
# A chat message from a poster of the board to the member, through the chat server.
message_from() {
  printf '> local st=require"util.stanza"; prosody.core_post_stanza(prosody.hosts["localhost"], st.message({from="%s@localhost/phone", to="%s@localhost", type="chat"}):tag("body"):text("%s"):up()); return "tovan-sent"\n' \
    "$1" "$member" "$2" |
    prosodyctl --config "$demo_xmpp_config" shell 2>/dev/null | grep 'Result: tovan-sent' >/dev/null
}

# The member in the chat window, in front of the main window.
message_from poster1 "hello" || fail "the chat server took no message"
wait_until 20 chat_window >/dev/null || fail "no chat window"
chat=$(chat_window)
xdotool windowactivate --sync "$chat"
wait_until 10 active_is "$chat" || fail "the chat window did not become active"
wait_until 10 chat_in_front || fail "the chat window is not in front of the main window"
echo "the member chats, the chat window in front of the main window"
demo_screenshot chat-relogin-e2e.sh "${output%.png}-before.png"

# Whether the chat input holds $1, taken as a member would: select all, copy, read the clipboard
# (into typed_now). A busy client copies in its own time: the look is tried again.
input_is() {
  # A copy of nothing leaves the clipboard as it was: it holds a mark first (xclip serves it
  # once, or until the copy takes the clipboard over, then ends).
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key --clearmodifiers End
  [ "$typed_now" = "$1" ]
}

# He types on in the chat input, key after key, a line at a time, until told to stop.
sentence="ok see you at 8 yes no "
: >"$work/typed-lines"
(
  while [ ! -e "$work/stop-typing" ]; do
    xdotool type --delay 120 "$sentence"
    echo line >>"$work/typed-lines"
  done
) &
typist=$!
typed_lines() { wc -l <"$work/typed-lines"; }
wait_until 20 eval '(($(typed_lines) >= 1))' || fail "the member's typing did not start"

# His login on another computer: the service gives that one a new token and refuses the old.
take_over() {
  python3 - "$work/certs/ca.crt" "https://127.0.0.1:$demo_https_port/vd/user/login" \
    "$member" "$password" >"$work/other-login.json" <<'PY' || fail "the other computer's login failed"
import ssl, sys, urllib.parse, urllib.request
ca, url, user, password = sys.argv[1:]
body = urllib.parse.urlencode({"username": user, "password": password, "deviceid": "another-computer"})
with urllib.request.urlopen(url, body.encode(), context=ssl.create_default_context(cafile=ca), timeout=20) as reply:
    sys.stdout.write(reply.read().decode())
PY
  grep -q '"status": *0' "$work/other-login.json" ||
    fail "the other computer's login was refused: $(cat "$work/other-login.json")"
}
take_over

# The client learns of it while he types; he types two more lines, then stops.
refusals() { client_log | grep -c 'the service no longer accepts the login' || true; }
refused() { (($(refusals) >= 1)); }
wait_until 40 refused || fail "the client never learnt that the login was taken over"
lines=$(typed_lines)
wait_until 30 eval '(($(typed_lines) >= lines + 2))' || fail "the member's typing stopped"
touch "$work/stop-typing"
wait "$typist" || fail "the member's typing failed"
typed=$(typed_lines)

# After his pause the box comes; none of his typing answered it or opened a login dialog.
box=$(window_found 提示 40) || fail "no box \"提示\" about the lapsed login after the member paused"
no_window_named 登录 || fail "a login dialog opened from what the member typed"
chat_in_front || fail "the chat window went behind the main window when the box came"
echo "the box came once the member paused"
demo_activate "$box" || fail "the box about the lapsed login did not get the keyboard"
# He reads it: a pause longer than the box waits for (a second) is his, not the program's.
sleep 1.5
# "是" is the box's default button; his password follows at once, 120 ms a key.
xdotool key --clearmodifiers Return
xdotool type --delay 120 "$password"
login=$(window_found 登录 20) || fail "no login dialog after \"是\""
wait_until 10 active_is "$login" || fail "the login dialog is not active"
chat_in_front || fail "the chat window went behind the main window when the login dialog opened"
echo "the login dialog is open, the chat window still in front of the main window"
xdotool key --clearmodifiers Return
wait_until 30 no_window_named 登录 || fail "the login dialog stayed open: the password he typed at once did not reach it whole"
two_logins() { (($(client_log | grep -c 'account login success') >= 2)); }
wait_until 30 two_logins || fail "no second login"
tried=$(client_log | grep -c 'account login$' || true)
((tried == 2)) || fail "$tried logins tried, not 2: one came from what the member typed on"

chat_in_front || fail "the chat window went behind the main window after the login"
echo "logged in again, the chat window still in front of the main window"

# He is back in the chat window, with the keyboard, as before the takeover; every key he typed
# while the login was taken over is in the chat input.
wait_until 10 active_is "$chat" || fail "the keyboard did not come back to the chat window after the login"
expected=$(for ((i = 0; i < typed; i++)); do printf '%s' "$sentence"; done)
typed_now=
wait_until 10 input_is "$expected" ||
  fail "the chat input lost typed keys: ${#typed_now} of ${#expected} characters (\"${typed_now: -60}\")"
echo "all ${#expected} characters he typed are in the chat input"

# Three more takeovers, each "是" answered by its letter and his password typed at once (Ctrl+A
# over the name offered, the password, Enter, 120 ms a key): the login dialog is his from the
# first key, and he is logged in again at the first try. The box takes the keyboard by itself.
logins() { client_log | grep -c 'account login success' || true; }
for round in 1 2 3; do
  before=$(refusals)
  logged=$(logins)
  take_over
  wait_until 40 eval '(($(refusals) > before))' || fail "round $round: the client never learnt of the takeover"
  box=$(window_found 提示 40) || fail "round $round: no box \"提示\" about the lapsed login"
  wait_until 20 active_is "$box" || fail "round $round: the box did not get the keyboard"
  sleep 1.5 # he reads it
  xdotool key y
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 120 "$password"
  xdotool key Return
  wait_until 30 eval '(($(logins) > logged))' ||
    fail "round $round: no login after \"是\" by its letter: the keys typed at once did not all reach the login dialog"
  wait_until 30 no_window_named 登录 || fail "round $round: the login dialog stayed open"
  echo "round $round: \"是\" by its letter, the password typed at once logged him in"
done
tried=$(client_log | grep -c 'account login$' || true)
((tried == 5)) || fail "$tried logins tried, not 5: one of the logins after \"是\" was refused"

# A last takeover while he types: he stops for a moment (the box comes a second after his last
# key) and types on 1.2 s after his last key, within a moment of the box showing, before he can
# have seen it; then he reads it, answers "否" by its letter and types on at once. All of it is in
# the chat input; nothing answered the box early. Each login gave him back the chat window.
wait_until 10 active_is "$chat" || fail "after the third login the keyboard is not back in the chat window"
wait_until 10 input_is "$expected" || fail "the chat input changed: \"${typed_now: -60}\""
before=$(refusals)
rm -f "$work/stop-typing"
: >"$work/typed-lines"
(
  while [ ! -e "$work/stop-typing" ]; do
    xdotool type --delay 120 "truck 9 "
    echo line >>"$work/typed-lines"
  done
) &
typist=$!
take_over
wait_until 40 eval '(($(refusals) > before))' || fail "the client never learnt of the last takeover"
touch "$work/stop-typing"
wait "$typist" || fail "the member's typing failed"
sleep 1.2
xdotool type --delay 120 "m yes no ok "
expected="$expected$(for ((i = 0; i < $(typed_lines); i++)); do printf 'truck 9 '; done)m yes no ok "
no_window_named 登录 || fail "a login dialog opened from what the member typed as the box came"
box=$(window_found 提示 40) || fail "no box \"提示\" about the last takeover, or what he typed answered it"
wait_until 20 active_is "$box" || fail "the box did not get the keyboard"
sleep 1.5 # he reads it
xdotool key n
xdotool type --delay 120 "at 8"
wait_until 20 no_window_named 提示 || fail "\"否\" by its letter did not answer the box"
expected="${expected}at 8"
wait_until 10 input_is "$expected" ||
  fail "the chat input lost keys typed as the box came or after \"否\": \"${typed_now: -60}\""
echo "typed as the box came and at once after \"否\" by its letter: all of it in the chat input"

demo_screenshot chat-relogin-e2e.sh "$output"
demo_end_client chat-relogin-e2e.sh
