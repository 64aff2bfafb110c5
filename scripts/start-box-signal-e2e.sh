#!/usr/bin/env bash
# The real client under Xvfb and openbox with a data folder that cannot be made (a file stands
# where it belongs): the box "Tovan无法启动：数据文件夹不能写入…" (caption "提醒") shows. Closed
# with its button (Return), the client ends with status 255 and says on its terminal why it did
# not start; SIGTERM, SIGHUP and SIGINT while the box shows each close it the same way: status 255
# and the same line, never an end by the signal.
#   --build DIR    build folder holding app/tovan (default: build-release)
#   --help         this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-release
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value start-box-signal-e2e.sh "$@"; build=$2; shift 2 ;;
    *) unknown_option start-box-signal-e2e.sh "$1" ;;
  esac
done

source scripts/demo-lib.sh
tovan=$build/app/tovan
if [ ! -x "$tovan" ]; then
  echo "start-box-signal-e2e.sh: $tovan is not built" >&2
  exit 1
fi
fail() { demo_fail start-box-signal-e2e.sh "$@"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-start-box-XXXXXX")
client=""
trap 'if [ -n "$client" ]; then kill -KILL "$client" 2>/dev/null || true; fi; demo_stop_all; rm -rf "$work"' EXIT
demo_start_xvfb "$work" || fail "Xvfb did not start"
demo_start_wm "$work" || fail "openbox did not start"
# A profile of its own whose data folder cannot be made; a service port that refuses (the client
# never gets that far).
demo_hold_port || fail "no port could be held"
demo_make_profile "$work/xdg" "$demo_held_port" "$work/none.crt" "XmppPort=$demo_held_port"
printf 'not a folder\n' >"$XDG_DATA_HOME/dorimel"

why='tovan: the data folder .* cannot be written (.*); not started'

# One start, the box closed by $1: "Return" (its button) or a signal's name.
close_box_by() {
  local how=$1 box status=0
  : >"$work/tovan.out"
  QT_QPA_PLATFORM=xcb "$tovan" >"$work/tovan.out" 2>&1 &
  client=$!
  wait_until 60 window_named 提醒 >/dev/null || fail "$how: no box captioned \"提醒\""
  box=$(window_found 提醒) || fail "$how: the box went as it was found"
  if [ "$how" = Return ]; then
    demo_activate "$box" || fail "$how: the box did not take the keyboard"
    xdotool key --clearmodifiers Return
  else
    kill "-$how" "$client"
  fi
  if ! wait_until 15 ended "$client"; then
    kill -KILL "$client"
    wait "$client" 2>/dev/null || true
    client=""
    fail "$how: the client still ran 15 s later"
  fi
  wait "$client" || status=$?
  client=""
  ((status == 255)) || fail "$how: the client ended with status $status, not 255 (as its close button ends it)"
  grep -q -- "$why" "$work/tovan.out" ||
    fail "$how: the client did not say why it did not start: $(head -c 300 "$work/tovan.out")"
  echo "$how: the box closed, the client ended with status 255 and said why"
}

for how in Return TERM HUP INT; do close_box_by "$how"; done
