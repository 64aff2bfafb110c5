#!/usr/bin/env bash
# The real client under Xvfb and openbox against a fake service that takes the logout and never
# answers it (a frozen service). Twice, with SIGTERM and then with SIGHUP: the member searches
# for a new keyword, the signal closes the client as its close button does, and by the time the
# logout reaches the service the settings file already holds the keyword and the saved account.
# A third time on a full disk (the data and config folders on small file systems filled to the
# last byte while the client runs; needs a mount namespace, skipped where none can be made):
# SIGTERM ends the client without waiting on the member (no box), the log says what was not
# saved, and the settings file is the one of before, byte for byte.
# As run.sh does, the client is killed if it still runs 15 s after the signal: that fails the
# check. Closing may take the logout's own bound (the client logs when the logout at exit ended)
# and a moment more: ending more than 5 s after the logout fails, however loaded the machine. The
# second and third runs log in by themselves with the account the first one saved.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --help         this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

build=build-release
certs=""
while (($#)); do
  case "$1" in
    -h | --help) script_usage "$0"; exit 0 ;;
    --build) need_value exit-save-e2e.sh "$@"; build=$2; shift 2 ;;
    --certs) need_value exit-save-e2e.sh "$@"; certs=$2; shift 2 ;;
    *) unknown_option exit-save-e2e.sh "$1" ;;
  esac
done

source scripts/demo-lib.sh
demo_programs "$build" exit-save-e2e.sh || exit 1
fail() { demo_fail exit-save-e2e.sh "$@"; }
demo_fail_screen=$build/screenshots/exit-save-failed.png

demo_sample_start exit-save-e2e.sh exitsave --no-answer /vd/user/logout
display=$DISPLAY
demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt"
"$profile" --user "$user" --password "$password"
localdata=$XDG_DATA_HOME/dorimel/LocalData

# What the settings file holds now: its search keywords, one a line, then "user=NAME" and
# "password=protected|none".
saved() {
  python3 - "$localdata" <<'PY'
import json, struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack("<i", data[:4])[0]
root = json.loads(data[4:4 + 2 * count].decode("utf-16-le"))
for key in root["Keys"]:
    print(key)
account = root["User"]
print("user=" + account["username"])
print("password=" + ("protected" if account["password"].startswith("enc1:") else "none"))
PY
}
saved_has() { saved 2>/dev/null | grep -Fx -- "$1" >/dev/null; }
# How many lines of the client's log, or of the fake service's output, hold a text.
holding_count() { grep -c '^holding /vd/user/logout' "$work/fake.log" || true; }
counter_above() { (($("$1" "$2") > $3)); }
holding_above() { (($(holding_count) > $1)); }

# The time (ms since the epoch) of the last line of the client's log holding a text.
log_time_ms() {
  client_log | grep -- "$1" | tail -n1 | python3 -c '
import re, sys, time
m = re.match(r"\[(\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+):(\d+)\]", sys.stdin.read())
if not m: sys.exit(1)
y, mo, d, h, mi, s, ms = map(int, m.groups())
print(int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)) * 1000) + ms)'
}
# Allowed between the end of the logout at exit and the end of the process: what a machine loaded
# twice over adds to stopping the threads and leaving (under 2 s measured), well under the waits a
# stop that is not heard would sit out (the chat's connect limit, its pauses up to a minute).
after_logout_ms=5000

# A mount namespace for the full-disk run, as root or in a user namespace of its own: sets the
# command that makes one (the array namespace); fails where neither can be made.
mount_namespace() {
  if unshare -m true 2>/dev/null; then namespace=(unshare -m)
  elif unshare -rm true 2>/dev/null; then namespace=(unshare -rm)
  else return 1; fi
}
# Fills the file system holding the folder $1 to the last byte.
fill_up() {
  dd if=/dev/zero of="$1/filler" bs=64k 2>/dev/null || true
  dd if=/dev/zero of="$1/filler-tail" bs=1 2>/dev/null || true
}

# One run of the client, ended by signal $1 after a search for $2; with $3 "full", the data and
# config folders are small file systems that fill up just before the signal.
run_and_close() {
  local signal=$1 keyword=$2 full=${3:-} shown searched holds sent_ms status=0 pid
  shown=$(log_count 'main window shown')
  searched=$(log_count 'search answered')
  if [ "$full" = full ]; then
    # The client in a mount namespace of its own: its data and config folders are small file
    # systems holding copies of theirs; its log folder stays the real one (read here). It writes
    # its process id for the signal; its settings file is copied out when it has ended.
    rm -rf "$work/full.pid" "$work/LocalData.after" "$work/full-copies"
    # shellcheck disable=SC2016 # expanded by the shell in the namespace
    DISPLAY=$display QT_QPA_PLATFORM=xcb setsid "${namespace[@]}" bash -c '
      set -e
      data=$XDG_DATA_HOME/dorimel config=$XDG_CONFIG_HOME/Kelvaro copies=$2/full-copies
      # The real log folder, reached again once the data folder is covered.
      mkdir -p "$copies/logs"
      mount --bind "$data/logs" "$copies/logs"
      for dir in "$data" "$config"; do
        mkdir -p "$copies/$(basename "$dir")"
        (cd "$dir" && tar --exclude=./logs -cf - .) | (cd "$copies/$(basename "$dir")" && tar -xf -)
        mount -t tmpfs -o size=1m,mode=700 tmpfs "$dir"
        (cd "$copies/$(basename "$dir")" && tar -cf - .) | (cd "$dir" && tar -xf -)
      done
      mkdir -p "$data/logs"
      mount --bind "$copies/logs" "$data/logs"
      status=0
      "$1" & echo $! >"$2/full.pid"
      wait $! || status=$?
      cp "$data/LocalData" "$2/LocalData.after"
      exit $status' full-disk "$tovan" "$work" >>"$work/tovan.log" 2>&1 &
    client=$!
    wait_until 30 test -s "$work/full.pid" || fail "the full-disk client did not start"
    pid=$(cat "$work/full.pid")
  else
    DISPLAY=$display QT_QPA_PLATFORM=xcb setsid "$tovan" >>"$work/tovan.log" 2>&1 &
    client=$!
    pid=$client
  fi
  wait_until 60 counter_above log_count 'main window shown' "$shown" || fail "no main window"
  wait_until 60 saved_has "user=$user" || fail "no saved account"
  wait_until 60 log_has 'list shows its first page' || fail "the list shows no messages"
  main_window=$(window_found Tovan) || fail "no main window captioned \"Tovan\""

  # The keyboard is in the search box; "搜索" is next in the tab order. A busy client may take
  # the keys before its window has the focus: activated again and typed again, a few times.
  local try
  for try in 1 2 3; do
    xdotool windowactivate --sync "$main_window"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 100 "$keyword"
    xdotool key Tab space
    wait_until 20 counter_above log_count 'search answered' "$searched" && break
    ((try < 3)) || fail "the search for $keyword was not answered"
  done
  local inside=""
  if [ "$full" = full ]; then
    # What the client sees of its folders: the disk fills up under it.
    inside=/proc/$pid/root
    fill_up "$inside$XDG_DATA_HOME/dorimel"
    fill_up "$inside$XDG_CONFIG_HOME/Kelvaro"
    cp "$inside$localdata" "$work/LocalData.before"
  fi

  holds=$(holding_count)
  rm -f "$work/ended_ms"
  sent_ms=$(date +%s%3N)
  kill "-$signal" "$pid"
  # The client's end is noted as it happens, by a watcher of its own: the checks below take their
  # time on a loaded machine, and are no part of closing.
  (
    while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
    date +%s%3N >"$work/ended_ms.part" && mv "$work/ended_ms.part" "$work/ended_ms"
  ) &
  local watcher=$!
  demo_track "$watcher"
  wait_until 15 holding_above "$holds" || fail "the logout never reached the service"
  if [ -z "$full" ]; then
    # The client now waits for an answer that never comes: what the file holds is what a kill
    # would leave.
    saved_has "$keyword" || fail "SIG$signal: the settings were not saved before the logout waited"
    saved_has "user=$user" && saved_has "password=protected" ||
      fail "SIG$signal: the saved account was not in the file when the logout waited"
    echo "SIG$signal: $keyword and the account were saved before the logout waited"
  fi

  # As run.sh: killed if still running 15 s after the signal.
  local deadline=$((sent_ms + 15000))
  until [ -s "$work/ended_ms" ] || (($(date +%s%3N) > deadline)); do sleep 0.1; done
  if [ ! -s "$work/ended_ms" ]; then
    import -display "$display" -window root "$build/screenshots/exit-save-still-running.png" 2>/dev/null || true
    kill -KILL "$pid"
    wait "$client" 2>/dev/null || true
    client=""
    fail "SIG$signal${full:+ on a full disk}: the client still ran 15 s after the signal and was killed (the screen: $build/screenshots/exit-save-still-running.png)"
  fi
  local ended_ms
  ended_ms=$(cat "$work/ended_ms")
  wait "$client" || status=$?
  client=""
  local closed_ms=$((ended_ms - sent_ms)) logout_end_ms after_ms
  logout_end_ms=$(log_time_ms 'closing: the logout at exit ended') ||
    fail "SIG$signal: the client did not log the end of its logout at exit"
  after_ms=$((ended_ms - logout_end_ms))
  echo "SIG$signal${full:+ on a full disk}: the client ended with status $status ${closed_ms} ms after the signal, ${after_ms} ms after its logout at exit ended ($((logout_end_ms - sent_ms)) ms after the signal)"
  ((status == 0)) || fail "SIG$signal: the client ended with status $status"
  ((after_ms < after_logout_ms)) ||
    fail "SIG$signal: the client ended ${after_ms} ms after its logout at exit ended (closing took ${closed_ms} ms on a frozen service)"
  if [ -n "$full" ]; then
    cmp -s "$work/LocalData.before" "$work/LocalData.after" ||
      fail "SIG$signal on a full disk: the settings file changed"
    (($(log_count 'not saved at exit, the previous file kept: LocalData') > 0)) ||
      fail "SIG$signal on a full disk: the log does not say what was not saved"
    echo "SIG$signal on a full disk: no box waited, the log says what was lost, the settings file is the one of before"
  else
    saved_has "$keyword" || fail "SIG$signal: $keyword is not in the settings after the end"
  fi
}

run_and_close TERM saveterm
# Logged in by itself with the account the first run saved.
run_and_close HUP savehup
saved_has saveterm || fail "the first run's keyword was lost by the second"
echo "both keywords and the account survived both closes"
if mount_namespace; then
  run_and_close TERM savefull full
  if ! saved_has savehup || ! saved_has "user=$user"; then
    fail "the full disk lost what was saved before"
  fi
else
  echo "exit-save-e2e.sh: SKIPPED the full-disk close: no mount namespace can be made here"
fi
