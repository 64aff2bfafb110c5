#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data: what the
# member did is on disk within seconds, and one profile runs one client.
#   1. a second client on the same profile is refused with "Tovan已经在运行!" (caption "提醒") and
#      ends with status 255, both with a runtime folder of its own (another session of the same
#      member) and with none given (an su or ssh login; the program then makes one);
#   2. a keyword searched reaches the settings file ("LocalData") while the client runs, and a
#      text typed into the publish dialog (left open) reaches the drafts file ("Drafts");
#   3. SIGKILL, then a restart: the keyword is in the search history and the publish dialog opens
#      with the text.
# Screenshots go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/kill-restart)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_shots_check kill-restart-e2e.sh kill-restart "$@"

mkdir -p "$shots"
demo_sample_start kill-restart-e2e.sh kill-restart

# The account saved with auto-login.
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"
localdata=$XDG_DATA_HOME/dorimel/LocalData
drafts=$XDG_DATA_HOME/dorimel/Drafts

# The search keywords the settings file holds, one a line.
saved_keys() {
  python3 - "$localdata" <<'PY'
import json, struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack("<i", data[:4])[0]
for key in json.loads(data[4:4 + 2 * count].decode("utf-16-le"))["Keys"]:
    print(key)
PY
}
key_saved() { saved_keys 2>/dev/null | grep -Fx -- "$1" >/dev/null; }
# The publish draft the drafts file holds for the member $1.
publish_draft() {
  python3 - "$drafts" "$1" <<'PY'
import json, sys
for member in json.load(open(sys.argv[1], encoding="utf-8"))["members"]:
    if member["member"] == sys.argv[2]:
        print(member["publish"])
PY
}
draft_saved() { [ "$(publish_draft "$user" 2>/dev/null)" = "$1" ]; }

# Starts the client on the profile (output in $work/tovan.log); sets client. Extra arguments go
# before the program (env settings).
start_client() {
  QT_QPA_PLATFORM=xcb setsid env "$@" "$tovan" >>"$work/tovan.log" 2>&1 &
  client=$!
  demo_track "$client"
}
# Waits for the main window of a started client and its login; sets main.
wait_main() {
  wait_until 60 count_above 'main window shown' "$1" || fail "no main window"
  wait_until 60 count_above 'account login success' "$2" || fail "no login"
  main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
}

# The publish dialog from the menu "发布(U)"; sets publish. The keys go once the main window
# has the keyboard and its menu shows (demo_menu_keys); a busy client may still miss them: the
# menu is asked for again, a few times.
open_publish() {
  local try
  for try in 1 2 3; do
    demo_menu_keys "$main" alt+u Return || true
    wait_until 20 window_named 发布信息 >/dev/null && break
    xdotool key Escape
    ((try < 3)) || fail "no publish dialog$1"
  done
  publish=$(window_found 发布信息) || fail "the window 发布信息 went as it was found"
  xdotool windowactivate --sync "$publish"
}

start_client
wait_main 0 0

# 1. A second client on the same profile, with another runtime folder and with none.
mkdir -p "$work/runtime-b"
chmod 700 "$work/runtime-b"
for runtime in "XDG_RUNTIME_DIR=$work/runtime-b" "-u XDG_RUNTIME_DIR"; do
  case $runtime in -u*) label=no-runtime-folder ;; *) label=other-runtime-folder ;; esac
  first=$client
  shown=$(log_count 'main window shown')
  # shellcheck disable=SC2086 # "-u NAME" is two words for env
  QT_QPA_PLATFORM=xcb setsid env $runtime "$tovan" >>"$work/second.log" 2>&1 &
  second=$!
  demo_track "$second"
  if ! wait_until 30 window_named 提醒 >/dev/null; then
    count_above 'main window shown' "$shown" &&
      fail "env $runtime: a second client on the same profile opened its main window"
    fail "env $runtime: the second client showed no \"提醒\" box"
  fi
  box=$(window_found 提醒) || fail "the window 提醒 went as it was found"
  shot "refused-$label"
  xdotool windowactivate --sync "$box"
  xdotool key --clearmodifiers Return
  status=0
  wait_until 20 ended "$second" || fail "the refused client did not end"
  wait "$second" || status=$?
  ((status == 255)) || fail "env $runtime: the refused client ended with status $status, not 255"
  grep -q 'another Tovan is already running' "$work/second.log" ||
    fail "env $runtime: the refused client did not say why it ended"
  kill -0 "$first" || fail "the first client ended"
  echo "env $runtime: the second client on the same profile was refused (\"Tovan已经在运行!\")"
done

# 2. A keyword searched; the keyboard is in the search box and "搜索" next in the tab order.
keyword=kwkill
searched=$(log_count 'search answered')
for try in 1 2 3; do
  xdotool windowactivate --sync "$main"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 100 "$keyword"
  xdotool key Tab space
  wait_until 20 count_above 'search answered' "$searched" && break
  ((try < 3)) || fail "the search for $keyword was not answered"
done
start_ms=$(date +%s%3N)
wait_until 30 key_saved "$keyword" ||
  fail "$keyword was not in the settings file 30 s after the search (the client still runs)"
echo "$keyword reached the settings file $(($(date +%s%3N) - start_ms)) ms after its search was answered"

# The publish dialog from the menu "发布(U)", a text typed; the dialog stays open.
text="SH 5t to NB kill"
open_publish ""
xdotool type --delay 80 "$text"
start_ms=$(date +%s%3N)
wait_until 30 draft_saved "$text" ||
  fail "the typed text was not in the drafts file 30 s later (it holds \"$(publish_draft "$user" 2>/dev/null)\")"
echo "the publish draft reached the drafts file $(($(date +%s%3N) - start_ms)) ms after the typing"
shot before-kill

# 3. SIGKILL: nothing of the client's own closing runs.
kill -KILL "$client"
wait "$client" 2>/dev/null || true
client=""
shown=$(log_count 'main window shown')
logins=$(log_count 'account login success')
start_client
wait_main "$shown" "$logins"
key_saved "$keyword" || fail "$keyword was lost by the restart"
open_publish " after the restart"
content_is() {
  # A copy of nothing leaves the clipboard as it was: it holds a mark first (xclip serves it
  # once, or until the copy takes the clipboard over, then ends).
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
wait_until 10 content_is "$text" ||
  fail "after SIGKILL and a restart the publish dialog holds \"$typed_now\", not \"$text\""
shot after-restart
xdotool key Escape
wait_until 10 no_window_named 发布信息 || fail "the dialog did not close"

demo_stop_sample_client kill-restart-e2e.sh
key_saved "$keyword" || fail "$keyword was lost at the close"
echo "after SIGKILL and a restart the keyword and the publish draft were there"
