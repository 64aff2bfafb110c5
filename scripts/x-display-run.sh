#!/usr/bin/env bash
# Runs a program on a display of its own, as a member's desktop has it: Xvfb and openbox are
# started for it (openbox with its own settings, not the user's) and ended after it, whichever way
# it ends; nothing of them stays in the temporary folder. The program runs with Qt's X platform
# and its own status is the script's. The tests that need X's keyboard and a window manager run so.
#   bash scripts/x-display-run.sh [--screen WxH] PROGRAM [ARGUMENT...]
#     --screen WxH   the screen's size (default 1280x800)
#     -h, --help     this text
# Exit: the program's status; 1 when Xvfb or openbox did not start; 2 for a wrong option.
set -euo pipefail
source "$(dirname "$0")/options-lib.sh"

demo_screen=1280x800
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --screen)
      need_value x-display-run.sh "$@"
      [[ $2 =~ ^[1-9][0-9]{2,4}x[1-9][0-9]{2,4}$ ]] ||
        { echo "x-display-run.sh: --screen must be WxH (such as 1280x800), not \"$2\"" >&2; exit 2; }
      demo_screen=$2
      shift 2
      ;;
    --) shift; break ;;
    -*) unknown_option x-display-run.sh "$1" ;;
    *) break ;;
  esac
done
(($# >= 1)) || { echo "x-display-run.sh: no program to run (see --help)" >&2; exit 2; }

source "$(dirname "$0")/demo-lib.sh"
fail() { demo_fail x-display-run.sh "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-x-display-XXXXXX")
program=""
trap 'if [ -n "$program" ]; then kill -KILL "$program" 2>/dev/null || true; fi; demo_stop_all; rm -rf "$work"' EXIT
demo_start_xvfb "$work" || fail "Xvfb did not start"
demo_start_wm "$work" || fail "openbox did not start"
# The window manager's process: a test may hold it back a moment, as a busy machine does.
export TOVAN_WINDOW_MANAGER_PID=${demo_pids[-1]}
status=0
QT_QPA_PLATFORM=xcb "$@" &
program=$!
wait "$program" || status=$?
program=""
exit "$status"
