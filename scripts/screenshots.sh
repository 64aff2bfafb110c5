#!/usr/bin/env bash
# Makes every picture of the README afresh, from the test build: the main window, a message's
# detail and a chat with its poster from the real client under Xvfb and openbox against the
# demo's servers (the member admin; the chat's first message gets the poster's automatic answer
# before the picture is taken), and the publish dialog and a member's profile from their window
# tests (gui_publish_tests, gui_account_tests). Look at each picture afterwards.
#   --build DIR    the test build (default: build; made by `bash scripts/test.sh` or
#                  `cmake --build build`); what is out of date among the programs used is built
#   --output DIR   where the pictures go (default: docs, the README's folder)
#   -h, --help     this text
# Ends the clients and the servers it started on every path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build
output=docs
while (($#)); do
  case "$1" in
    --build) need_value screenshots.sh "$@"; build=$2; shift 2 ;;
    --output) need_value screenshots.sh "$@"; output=$2; shift 2 ;;
    -h | --help) script_usage "$0"; exit 0 ;;
    *) unknown_option screenshots.sh "$1" ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] ||
  { echo "screenshots.sh: $build is not a configured build folder (see --help)" >&2; exit 1; }
jobs=$(tovan_jobs screenshots.sh)
echo "Building what the pictures need…"
cmake --build "$build" -j"$jobs" --target tovan tovan-fakeservice tovan-demo-profile \
  gui_publish_tests gui_account_tests >/dev/null
mkdir -p "$output"
output=$(cd "$output" && pwd)

# The window tests' pictures: their test cases alone, on Qt's offscreen screen, with the test
# certificates they need.
ctest --test-dir "$build" -R '^make_test_certs$' >/dev/null ||
  { echo "screenshots.sh: no test certificates" >&2; exit 1; }
window_test() {
  local program=$1 filter=$2 picture=$3 folder=$4
  rm -f "$folder/$picture"
  QT_QPA_PLATFORM=offscreen "$build/tests/gui/$program" --gtest_filter="$filter" >/dev/null ||
    { echo "screenshots.sh: $program --gtest_filter=$filter failed" >&2; exit 1; }
  cp "$folder/$picture" "$output/$picture"
  echo "picture: $output/$picture"
}
window_test gui_publish_tests PublishDialogTest.Screenshot publish.png "$build/screenshots"
window_test gui_account_tests MemberProfileTest.Screenshot member-profile.png \
  "$build/tests/gui/screenshots"

# The main window, searching for 上海, as screenshot.sh takes it.
bash scripts/screenshot.sh --build "$build" --certs "$build/test-certs" \
  --output "$output/screenshot.png" --shots "$build/screenshots/screenshot-extras"

# The detail and the chat, from a client of our own.
source scripts/demo-lib.sh
demo_programs "$build" screenshots.sh || exit 1
fail() { demo_fail screenshots.sh "$@"; }
demo_fail_screen=$build/screenshots/screenshots-failed.png
certs=$build/test-certs
demo_check_start screenshots.sh shots
read -r _ member _ password < <(grep '^member admin ' "$demo_fake_log")
[ -n "${member:-}" ] || fail "the demo member admin is missing"
demo_check_login screenshots.sh "$member" "$password"
wait_until 30 log_has 'list shows its first page' || fail "no first page on the board"
main=$(window_found Tovan) || fail "no main window captioned \"Tovan\""
wait_until 10 maximized "$main" || fail "the main window did not open maximized"
# The inside of the main window on the screen (rows of one line, 36 pixels, from 209 down).
read -r x y w _ < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF}
  /Absolute upper-left Y/ {y=$NF} /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}')
# The picture of window $1 into $2, once the window has drawn itself.
picture() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool mousemove 0 799
  sleep 1 # its first paint, which nothing outside the client tells
  import -window "$1" "$2" || fail "no picture $2"
  echo "picture: $2"
}

# The detail: a double click on the text of a row of the board.
xdotool windowactivate --sync "$main"
xdotool mousemove --sync $((x + w / 2)) $((y + 209 + 36 * 2)) click --repeat 2 --delay 80 1
wait_until 20 demo_client_window 查看信息 >/dev/null || fail "no detail from the board's third row"
detail=$(demo_client_window 查看信息)
picture "$detail" "$output/detail.png"
xdotool windowactivate --sync "$detail" key alt+F4
wait_until 10 eval '! demo_client_window 查看信息 >/dev/null' || fail "the detail did not close"

# The chat: a double click on the chat icon of a row whose poster is on the computer client
# (a phone poster's row answers with a box, closed with Return, and the next row is tried).
chat=""
for row in 2 3 4 5 6 7 8 9; do
  xdotool windowactivate --sync "$main"
  xdotool mousemove --sync $((x + w - 56)) $((y + 209 + 36 * row)) click --repeat 2 --delay 80 1
  if wait_until 5 demo_client_window 聊天中 >/dev/null; then
    chat=$(demo_client_window 聊天中)
    break
  fi
  xdotool key Return
done
[ -n "$chat" ] || fail "no chat from the board's rows"
mark=$(client_log | wc -c)
answered() { client_log | tail -c +"$((mark + 1))" | grep 'current chat' >/dev/null; }
xdotool windowactivate --sync "$chat"
# The picture shows the text meant, whole, or none is taken.
text="您好，这条货还在吗？"
demo_type_checked "$text" || fail "typed \"$text\" into the chat input, it holds \"$typed_now\""
xdotool key Return
wait_until 30 answered || fail "the poster did not answer"
picture "$chat" "$output/chat.png"
demo_end_client screenshots.sh
