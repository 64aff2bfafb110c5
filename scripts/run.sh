#!/usr/bin/env bash
# Installs what is missing, builds Tovan (release, in build-release, reused on later runs) and
# starts it.
#   bash scripts/run.sh                 a demo on this machine: the fake freight service with a
#                                       live sample board and a throwaway XMPP server (prosody)
#                                       on 127.0.0.1, and the client with a demo profile of its
#                                       own (your own settings and data are not touched)
#   bash scripts/run.sh --host NAME     the client against the service at NAME, with your own
#                                       settings folders; no demo
#   bash scripts/run.sh --build DIR     the build folder DIR instead of build-release (one made
#                                       before is used as it is configured); the demo lives under
#                                       DIR/demo
#   bash scripts/run.sh --demo DIR      the demo's servers, certificates, logs and profile under
#                                       DIR instead of the build folder's demo/ (the run-command
#                                       test keeps its own there)
# The client needs a graphical session (an X server on DISPLAY, or a Wayland compositor on
# WAYLAND_DISPLAY): without one it says so in one line and ends before it installs or builds
# anything. Each step says itself in one line; what is already installed, configured and built is
# skipped (TOVAN_JOBS sets the build's parallel jobs). Closing the client stops the demo servers;
# so do Ctrl+C, SIGTERM and SIGHUP to this script (the client is closed first, as by its close
# button), killing this script outright, and killing xvfb-run when it runs this script (its
# virtual display ends too); then the terminal says that the demo stopped. One run at a time per
# build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/options-lib.sh

arguments=("$@")
host=""
build=""
demo=""
while (($#)); do
  case "$1" in
    --host) need_value run.sh "$@"; host=$2; shift 2 ;;
    --host=*) host=${1#*=}; shift ;;
    --build) need_value run.sh "$@"; build=$2; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --demo) need_value run.sh "$@"; demo=$2; shift 2 ;;
    --demo=*) demo=${1#*=}; shift ;;
    -h | --help) script_usage "$0"; exit 0 ;;
    *) unknown_option run.sh "$1" ;;
  esac
done
jobs=$(tovan_jobs run.sh)

# Whether a Unix socket listens at the path $1 (or in the abstract namespace under that name).
# /proc/net/unix lists the bound sockets, so a socket file left by a server that has gone does not
# count.
listening() {
  if [ -r /proc/net/unix ]; then
    awk -v path="$1" -v abstract="@$1" '$4 == "00010000" && ($NF == path || $NF == abstract) \
      { found = 1 } END { exit !found }' /proc/net/unix
  else
    [ -S "$1" ]
  fi
}

# Whether a display server answers: $1 x11 (DISPLAY's value: a local display or host:number over
# TCP) or wayland (WAYLAND_DISPLAY's value: a socket in XDG_RUNTIME_DIR, or a path).
display_answers() {
  local kind=$1 display=$2 host number
  if [ "$kind" = wayland ]; then
    [[ $display == /* ]] || display=${XDG_RUNTIME_DIR:-/nonexistent}/$display
    listening "$display"
    return
  fi
  [[ $display =~ ^(.*):([0-9]+)(\.[0-9]+)?$ ]] || return 1
  host=${BASH_REMATCH[1]}
  number=${BASH_REMATCH[2]}
  case $host in
    "" | unix | */unix) listening "/tmp/.X11-unix/X$number" ;;
    *)
      host=${host#[}
      timeout 3 bash -c 'exec 3<>"/dev/tcp/$0/$1"' "${host%]}" $((6000 + number)) 2>/dev/null ;;
  esac
}

# The client needs a graphical session: checked before anything is installed or built.
# QT_QPA_PLATFORM naming another platform than X or Wayland (offscreen, vnc, …) is the caller's
# choice.
case "${QT_QPA_PLATFORM:-}" in
  "" | xcb* | wayland*)
    why=""
    if [ -n "${WAYLAND_DISPLAY:-}" ] && display_answers wayland "$WAYLAND_DISPLAY"; then
      :
    elif [ -n "${DISPLAY:-}" ] && display_answers x11 "$DISPLAY"; then
      :
    elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      why="neither DISPLAY nor WAYLAND_DISPLAY is set"
    else
      why="nothing answers at ${DISPLAY:+DISPLAY=$DISPLAY}${DISPLAY:+${WAYLAND_DISPLAY:+ or }}"
      why+="${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY}"
    fi
    if [ -n "$why" ]; then
      command_line="bash scripts/run.sh"
      ((${#arguments[@]} == 0)) || command_line+=$(printf ' %q' "${arguments[@]}")
      echo "run.sh: no display to show the client on ($why): run it in a desktop session, or on" \
        "a virtual display with \`xvfb-run -a $command_line\` (Debian package xvfb)." >&2
      exit 1
    fi
    ;;
esac

# Ctrl+C in the terminal reaches this run alone: the run takes the terminal's foreground for a
# process group of its own (the servers get groups of their own too), so that neither xvfb-run and
# its X server nor the servers end before the client has closed as by its close button; the run
# then ends the servers, and xvfb-run its display. The terminal goes back to the group that had it
# when the run ends.
if [ -z "$host" ] && [ -z "${TOVAN_RUN_TERMINAL:-}" ] && command -v python3 >/dev/null; then
  export TOVAN_RUN_TERMINAL=none
  exec python3 -c '
import os, signal, sys
try:
    terminal = os.open("/dev/tty", os.O_RDWR)
    group = os.getpgrp()
    if os.tcgetpgrp(terminal) == group and os.getsid(0) != os.getpid():
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(terminal, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.environ["TOVAN_RUN_TERMINAL"] = str(group)
    os.close(terminal)
except OSError:
    pass
os.execvp("bash", ["bash"] + sys.argv[1:])
' "$PWD/scripts/run.sh" "${arguments[@]}"
fi
# Gives the terminal back to the group that had it before the run (see above).
give_terminal_back() {
  [[ ${TOVAN_RUN_TERMINAL:-none} != none ]] || return 0
  python3 -c '
import os, signal, sys
try:
    terminal = os.open("/dev/tty", os.O_RDWR)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(terminal, int(sys.argv[1]))
except OSError:
    pass
' "$TOVAN_RUN_TERMINAL" 2>/dev/null || true
}
trap give_terminal_back EXIT

build=${build:-build-release}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# One run per build folder: a second one would replace the running demo's servers, logs and
# profile under it. The lock lives as long as this script (children do not inherit it).
lock=$build/run.lock
exec 9>>"$lock"
if ! flock -n 9; then
  holder=$(cat "$lock" 2>/dev/null || true)
  echo "run.sh: Tovan is already running from $build${holder:+ (run.sh, process $holder)}." >&2
  echo "run.sh: close that client (or press Ctrl+C in its terminal) first." >&2
  exit 1
fi
echo "$$" >"$lock"

if [ -n "$host" ]; then
  echo "Starting Tovan for the service at $host (build folder $build)…"
else
  echo "Starting the Tovan demo (build folder $build)…"
fi

bash scripts/install-deps.sh run 9>&-

# Configured once: later runs leave the folder as it is (Ninja itself runs CMake again when a
# CMakeLists.txt changed). Only what the run needs there: the client, the fake service and the
# profile maker; no tests, no benchmarks, no GoogleTest.
source scripts/build-lib.sh
release_build --jobs "$jobs" \
  -DTOVAN_TESTS=OFF -DTOVAN_BENCHMARKS=OFF "$build" tovan tovan-fakeservice tovan-demo-profile 9>&-
tovan=$build/app/tovan
[ -x "$tovan" ] || { echo "run.sh: $tovan is not built" >&2; exit 1; }

if [ -n "$host" ]; then
  exec "$tovan" --host="$host" 9>&-
fi

# --- the demo ------------------------------------------------------------------------------
source scripts/demo-lib.sh
demo=${demo:-$build/demo}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

# What this run started, listed for its watcher (demo_track; the client is added below).
demo_pid_file=$demo/run.pids
: >"$demo_pid_file"
# Under xvfb-run, its virtual X server: xvfb-run ends it only when it ends by itself, so when
# xvfb-run is killed this run ends it (the one xvfb-run started, by its process and start time).
parent=$PPID
xvfb=""
if tr '\0' ' ' <"/proc/$parent/cmdline" 2>/dev/null | grep -q '/xvfb-run '; then
  xvfb=$(pgrep -P "$parent" -x Xvfb | head -n1 || true)
  [ -z "$xvfb" ] || xvfb="$xvfb $(demo_start_time "$xvfb")"
fi
# Whether process $1 runs (a zombie has ended) and, with $2, still is the one started at $2.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $1}')
  [ -n "$state" ] && [ "$state" != Z ] && { [ -z "${2:-}" ] || [ "$(demo_start_time "$1")" = "$2" ]; }
}
# xvfb-run's own folder (its Xauthority file): xvfb-run removes it when it ends by itself, not
# when it is killed.
xvfb_folder=""
if [ -n "$xvfb" ] && [[ ${XAUTHORITY:-} == */xvfb-run.??????/Xauthority ]]; then
  xvfb_folder=${XAUTHORITY%/Xauthority}
fi
# Ends xvfb-run's X server and removes its folder once xvfb-run has gone (xvfb-run does both
# itself otherwise).
end_xvfb() {
  [ -n "$xvfb" ] && ! running "$parent" || return 0
  local pid start deadline=$((SECONDS + 10))
  read -r pid start <<<"$xvfb"
  if running "$pid" "$start"; then kill -TERM "$pid" 2>/dev/null || true; fi
  while running "$pid" "$start" && ((SECONDS < deadline)); do sleep 0.05; done
  [ -z "$xvfb_folder" ] || rm -rf "$xvfb_folder"
}
stopped_line() {
  echo "The demo has stopped: the client, the freight service and the chat server (prosody) have ended." \
    2>/dev/null || true
}
# The watcher: a process of its own that outlives this script. When xvfb-run (which ran this
# script) is killed, it stops this run as SIGTERM does; when this script is killed outright
# (SIGKILL), it ends what the script started: the client as its close button does (bounded),
# then the servers. Ctrl+C and SIGHUP are this script's to handle.
watch_run() {
  trap '' INT HUP
  local owner=$1 pid start
  while running "$owner"; do
    if [ -n "$xvfb" ] && ! running "$parent"; then
      kill -TERM "$owner" 2>/dev/null || true
      return 0
    fi
    sleep 0.5
  done
  [ -s "$demo_pid_file" ] || return 0
  # One after the other, in the list's order (the client first): each is waited for (bounded)
  # before the next is ended, so that the client logs out while the servers still answer.
  local deadline
  while read -r pid start; do
    [ -n "$start" ] && running "$pid" "$start" || continue
    kill -TERM "$pid" 2>/dev/null || true
    deadline=$((SECONDS + 15))
    while running "$pid" "$start" && ((SECONDS < deadline)); do sleep 0.1; done
    if running "$pid" "$start"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done <"$demo_pid_file"
  : >"$demo_pid_file"
  end_xvfb
  stopped_line
}
watch_run "$$" 9>&- &
watcher=$!

client=""
# Closes the client as its close button does (bounded), then ends the servers.
stop_client() {
  [ -n "$client" ] || return 0
  kill -TERM "$client" 2>/dev/null || true
  local deadline=$((SECONDS + 15))
  while kill -0 "$client" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -KILL "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  client=""
}
stopping=0
on_stop_signal() {
  stopping=1
  [ -n "$client" ] && kill -TERM "$client" 2>/dev/null
  # Before the client runs there is nothing to close: end now (the EXIT trap stops the servers).
  [ -n "$client" ] || exit 130
}
# The line that says so comes once both servers and the client have been waited for.
stop_all() {
  stop_client
  local servers=${#demo_pids[@]}
  demo_stop_all
  kill -TERM "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  end_xvfb
  ((servers == 0)) || stopped_line
  give_terminal_back
}
trap stop_all EXIT
trap on_stop_signal INT TERM HUP

# The demo's servers on loopback, with their certificates, sample board and chat accounts, each in
# a process group of its own; they do not inherit the run's lock.
demo_own_groups=1
demo_start_servers "$demo" "$build/tests/fakeservice/tovan-fakeservice" --publish-every 4 9>&- ||
  demo_fail run.sh "the demo servers did not start"
xmpp_port=$demo_xmpp_port

# The demo profile: separate settings, data and cache folders.
demo_make_profile "$demo/profile" "$demo_https_port" "$demo/certs/ca.crt" \
  "XmppPort=$xmpp_port" "ContactText=$demo_contact_text"

echo
echo "Demo service on https://localhost:$demo_https_port, XMPP on 127.0.0.1:$xmpp_port"
echo "Demo members (user / password: what each may do; each can chat with the others and with"
echo "the board's posters, except those marked 机, who post from the phone app):"
sed -n 's/^rights /  /p' "$demo_fake_log"
echo "A new freight message appears every few seconds. Close the client (or press Ctrl+C here) to"
echo "stop the demo; to log in as another member, stop it and run this again."
echo "The client's log: $XDG_DATA_HOME/dorimel/logs/"
echo

# The client in the background, so that a stop signal reaches this script at once; the wait
# below returns early for each signal and is repeated until the client has ended.
"$tovan" 9>&- &
client=$!
# First in the list: the watcher closes the client before it ends the servers.
{ echo "$client $(demo_start_time "$client")"; cat "$demo_pid_file"; } >"$demo_pid_file.new"
mv "$demo_pid_file.new" "$demo_pid_file"
((!stopping)) || kill -TERM "$client" 2>/dev/null || true
status=0
while :; do
  status=0
  wait "$client" || status=$?
  kill -0 "$client" 2>/dev/null || break
done
client=""
((stopping)) && exit 130
exit "$status"
