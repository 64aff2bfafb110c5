#!/usr/bin/env bash
# The run command (scripts/run.sh) with the programs of a build folder, under Xvfb:
#   - a run with every package present and the folder configured and built says so in its first
#     line before anything else (before the installer looks at the packages), installs nothing and configures nothing (no apt-get, no CMake
#     configuration), and leaves no system-wide prosody running where none ran before;
#   - the install script, with Debian's tools played by stand-ins: where it installs prosody on a
#     machine with systemd, the system-wide prosody service that the package started is stopped
#     and disabled again (one that ran before is left alone); without systemd it says so and
#     does nothing; with everything present it prints nothing and calls no apt-get; for a user
#     other than root without sudo, or whom sudo refuses, it says so and to run it as root,
#     installs nothing and leaves no log behind;
#   - a second run.sh while the first runs is refused at once (before it looks at the packages),
#     with a message, and leaves the
#     first demo as it was: its client still online at the chat server, both servers answering,
#     their logs and folders untouched;
#   - SIGTERM to run.sh closes the client (as its close button does) and ends both servers
#     within a few seconds;
#   - run.sh --help and screenshot.sh --help print their usage;
#   - without a display (none set, or nothing answering at DISPLAY or WAYLAND_DISPLAY) run.sh
#     says so in one line, with how to run it, and ends with a non-zero status before it
#     installs, configures or builds anything;
#   - run.sh --host in a session without XDG_RUNTIME_DIR: nothing of Qt's about it reaches the
#     terminal, and nothing is left in the temporary folder;
#   - the runs keep their demo (servers, logs, a profile with a member saved for automatic login)
#     in the test's work folder: the build folder's own demo is left as it was.
# Only the processes this test started (Xvfb, run.sh and run.sh's children) are checked and ended.
#   run-script-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cd "$(dirname "$0")/../.."
source scripts/demo-lib.sh
demo_programs "$build" run-script-test.sh || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-runtest-XXXXXX")
run_pid=""
children=()
# On every path, a failure included: no command of it may end it early (errexit is off here).
cleanup() {
  set +e
  if [ -n "$run_pid" ]; then kill -TERM "$run_pid" 2>/dev/null; fi
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  if [ -n "$run_pid" ]; then wait "$run_pid" 2>/dev/null; fi
  demo_stop_all
  rm -rf "$work"
}
trap cleanup EXIT

# The demo of this test's runs lives in its work folder: the build folder's own demo (the one a
# developer's `run.sh --build` uses) keeps no member of this test saved for automatic login.
demo=$work/demo
client_log() { cat "$demo"/profile/data/dorimel/logs/log_* 2>/dev/null || true; }
fail() {
  echo "run-script-test: $*" >&2
  for f in "$work"/*.out "$demo/fakeservice.log"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  echo "--- client log" >&2
  client_log | tail -n 40 >&2
  exit 1
}

# --- the install script with stand-ins for dpkg-query, apt-get, sudo and systemctl -------------
# The stand-ins keep their state in $fake: "missing" lists the packages dpkg-query does not report
# installed, "systemd" marks a machine that runs systemd, "prosody-active" and "prosody-enabled"
# the system-wide service; every call of apt-get, sudo and systemctl is appended to its .calls.
fake=$work/fake
mkdir -p "$fake/bin"
cat >"$fake/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
status=0
for a; do
  case $a in -*) continue ;; esac
  if grep -qx -- "$a" "$FAKE/missing"; then
    echo "dpkg-query: no packages found matching $a" >&2
    status=1
  else
    echo "installed $a"
  fi
done
exit $status
SH
cat >"$fake/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE/apt-get.calls"
# Its progress on the descriptor APT::Status-Fd names, as the real one writes it.
fd=1 previous=""
for a; do
  [[ $previous == -o && $a == APT::Status-Fd=* ]] && fd=${a#*=}
  previous=$a
done
[[ " $* " == *" update "* ]] && { echo "dlstatus:1:50.0000:Retrieving file 1 of 2" >&"$fd"; exit 0; }
for a; do
  case $a in -* | *=* | install) continue ;; esac
  sed -i "/^$a\$/d" "$FAKE/missing"
  echo "pmstatus:$a:90.0000:Installed $a" >&"$fd"
  # Debian's prosody package enables and starts its service where systemd runs.
  [ "$a" = prosody ] && [ -e "$FAKE/systemd" ] && touch "$FAKE/prosody-active" "$FAKE/prosody-enabled"
done
exit 0
SH
cat >"$fake/bin/sudo" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE/sudo.calls"
exec "$@"
SH
cat >"$fake/bin/systemctl" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE/systemctl.calls"
[ -e "$FAKE/systemd" ] || { [ "$1" = is-system-running ] && echo offline; exit 1; }
case $1 in
  is-system-running) echo running ;;
  is-active) [ -e "$FAKE/prosody-active" ] ;;
  disable)
    rm -f "$FAKE/prosody-enabled"
    [[ " $* " == *" --now "* ]] && rm -f "$FAKE/prosody-active"
    exit 0 ;;
  *) exit 0 ;;
esac
SH
chmod +x "$fake/bin"/*
# Runs the install script for the run command with the stand-ins; its output in $fake/out.
# $1: systemd or none; $2: the system-wide service before (active or inactive); then the packages
# dpkg-query does not find.
fake_install() {
  rm -f "$fake"/*.calls "$fake"/systemd "$fake"/prosody-*
  [ "$1" = systemd ] && touch "$fake/systemd"
  [ "$2" = active ] && touch "$fake/prosody-active" "$fake/prosody-enabled"
  shift 2
  printf '%s\n' "$@" >"$fake/missing"
  FAKE=$fake PATH=$fake/bin:$PATH bash scripts/install-deps.sh run >"$fake/out" 2>&1 ||
    fail "install-deps.sh failed: $(cat "$fake/out")"
}
calls() { cat "$fake/$1.calls" 2>/dev/null || true; }

fake_install systemd inactive prosody libgloox-dev
grep '^Installing Debian packages' "$fake/out" | grep 'prosody' | grep -q 'libgloox-dev' ||
  fail "the install script did not say what it installs: $(cat "$fake/out")"
[[ "$(calls apt-get)" == *"install"*"prosody"* ]] || fail "prosody was not installed"
[ ! -s "$fake/missing" ] || fail "left uninstalled: $(cat "$fake/missing")"
[ ! -e "$fake/prosody-active" ] && [ ! -e "$fake/prosody-enabled" ] ||
  fail "the system-wide prosody the package started is still running or enabled"
grep -q 'Stopped and disabled' "$fake/out" || fail "the install script did not say it stopped prosody"

fake_install systemd active prosody
[ -e "$fake/prosody-active" ] && [ -e "$fake/prosody-enabled" ] ||
  fail "a system-wide prosody that ran before was stopped"
[[ "$(calls systemctl)" != *disable* ]] || fail "a system-wide prosody that ran before was disabled"

fake_install none inactive prosody
grep -q 'No systemd on this machine' "$fake/out" || fail "no word that systemd is missing: $(cat "$fake/out")"
[[ "$(calls systemctl)" != *disable* && "$(calls systemctl)" != *stop* ]] ||
  fail "systemctl was asked to change a service without systemd: $(calls systemctl)"

fake_install systemd inactive
[ ! -s "$fake/out" ] || fail "with everything present the install script printed: $(cat "$fake/out")"
[ -z "$(calls apt-get)" ] || fail "with everything present apt-get ran: $(calls apt-get)"

# A user other than root whom sudo does not serve: where sudo is missing, or refuses before apt-get
# runs, the script says so and what to do, in words of its own and nothing about apt-get; it
# installs nothing and leaves no log in the temporary folder. The tools it may call, each alone
# in a folder of its own on PATH: id says a user's number, sudo is there or not.
refusals=(
  "none|install-deps.sh: installing the missing Debian packages (prosody) takes root's rights, and sudo is not installed: run \`bash scripts/install-deps.sh run\` as root (after su -)."
  "refuses|install-deps.sh: sudo did not run apt-get (its reason above): run \`bash scripts/install-deps.sh run\` as root (su -), or as a user sudo lets install packages."
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r sudo_kind line <<<"$entry"
  alone=$fake/alone-$sudo_kind
  mkdir -p "$alone/bin" "$alone/tmp"
  for tool in bash dirname mktemp tail rm env sh cat grep sed; do ln -sf "$(command -v "$tool")" "$alone/bin/"; done
  ln -sf "$fake/bin/dpkg-query" "$fake/bin/apt-get" "$fake/bin/systemctl" "$alone/bin/"
  printf '#!/bin/sh
echo 1000
' >"$alone/bin/id"
  [ "$sudo_kind" = none ] ||
    printf '#!/bin/sh
echo "$*" >>"$FAKE/sudo.calls"
echo "sudo: a password is required" >&2
exit 1
' >"$alone/bin/sudo"
  chmod +x "$alone/bin"/*
  rm -f "$fake"/*.calls
  echo prosody >"$fake/missing"
  status=0
  FAKE=$fake TMPDIR=$alone/tmp PATH=$alone/bin "$BASH" scripts/install-deps.sh run >"$fake/out" 2>&1 || status=$?
  ((status == 1)) || fail "without sudo's help (sudo $sudo_kind) install-deps.sh ended with status $status"
  grep -qxF -- "$line" "$fake/out" || fail "without sudo's help (sudo $sudo_kind) install-deps.sh said: $(cat "$fake/out")"
  ! grep -q 'apt-get failed\|command not found' "$fake/out" ||
    fail "without sudo's help (sudo $sudo_kind) install-deps.sh blamed something else: $(cat "$fake/out")"
  [ -z "$(calls apt-get)" ] || fail "without sudo's help apt-get ran: $(calls apt-get)"
  [ -z "$(ls -A "$alone/tmp")" ] || fail "without sudo's help install-deps.sh left $(ls "$alone/tmp") in the temporary folder"
done

# --- usage ------------------------------------------------------------------------------------
bash scripts/run.sh --help | grep -q -- '--build DIR' || fail "run.sh --help printed no usage"
bash scripts/screenshot.sh --help | grep -q -- '--output PNG' ||
  fail "screenshot.sh --help printed no usage"

# --- no display -------------------------------------------------------------------------------
# Without a display the run command says so in one line, with how to run it, and ends at once:
# nothing installed (the install script's stand-ins find prosody missing, so an install would
# show as an apt-get call), configured or built (no CMake call, no build folder made).
printf '#!/bin/sh\necho "cmake $*" >>"$FAKE/cmake.calls"\nexit 1\n' >"$fake/bin/cmake"
chmod +x "$fake/bin/cmake"
no_display_build=$work/no-display-build
absent_x=4242
while [ -e "/tmp/.X11-unix/X$absent_x" ]; do absent_x=$((absent_x + 1)); done
advice="run it in a desktop session, or on a virtual display with \`xvfb-run -a bash scripts/run.sh --build $(printf %q "$no_display_build")\` (Debian package xvfb)."
# A Wayland socket file whose compositor has gone: bound, then closed.
python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.close()' \
  "$work/gone-wayland" || fail "no socket file for the gone compositor"
# the display's variables | the line run.sh must print
no_display_cases=(
  "|run.sh: no display to show the client on (neither DISPLAY nor WAYLAND_DISPLAY is set): $advice"
  "DISPLAY=:$absent_x|run.sh: no display to show the client on (nothing answers at DISPLAY=:$absent_x): $advice"
  "WAYLAND_DISPLAY=tovan-no-compositor XDG_RUNTIME_DIR=$work|run.sh: no display to show the client on (nothing answers at WAYLAND_DISPLAY=tovan-no-compositor): $advice"
  "WAYLAND_DISPLAY=gone-wayland XDG_RUNTIME_DIR=$work|run.sh: no display to show the client on (nothing answers at WAYLAND_DISPLAY=gone-wayland): $advice"
)
for entry in "${no_display_cases[@]}"; do
  IFS='|' read -r variables line <<<"$entry"
  rm -f "$fake"/*.calls
  echo prosody >"$fake/missing"
  status=0
  # shellcheck disable=SC2086 # the variables are words
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TOVAN_JOBS $variables FAKE=$fake \
    PATH=$fake/bin:$PATH timeout 30 bash scripts/run.sh --build "$no_display_build" >"$work/no-display.out" 2>&1 ||
    status=$?
  ((status != 0 && status != 124)) || fail "without a display (${variables:-none set}) run.sh ended with status $status"
  [ "$(cat "$work/no-display.out")" = "$line" ] ||
    fail "without a display (${variables:-none set}) run.sh said: $(cat "$work/no-display.out")"
  [ -z "$(calls apt-get)$(calls sudo)$(calls cmake)" ] ||
    fail "without a display run.sh installed or built: $(calls apt-get) $(calls sudo) $(calls cmake)"
  [ ! -e "$no_display_build" ] || fail "without a display run.sh made its build folder"
done

# The build folder's own demo, as a developer's `run.sh --build` finds it: left as it is.
build_demo() { { find "$build/demo" -printf '%p %s %T@\n' 2>/dev/null || true; } | sort; }
build_demo_before=$(build_demo)

demo_start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb

# The demo profile with the sample member "demo" saved for auto-login (run.sh keeps the
# profile's data between runs and only rewrites its settings file).
(
  export XDG_CONFIG_HOME=$demo/profile/config XDG_DATA_HOME=$demo/profile/data
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  "$profile" --user demo --password demo123
) || fail "the demo profile could not be prepared"
rm -f "$demo"/profile/data/dorimel/logs/log_*

# --- a run with everything installed, configured and built ---------------------------------------
# apt-get and sudo may not run at all; CMake may build but not configure. The stand-ins record.
real_cmake=$(command -v cmake)
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/run.calls"\nexit 1\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\necho "sudo $*" >>"%s/run.calls"\nexit 1\n' "$work" >"$work/bin/sudo"
# CMake and dpkg-query (the installer's look at what is present) record their call, the line run.sh
# had said by then first, and do their work.
for tool in cmake dpkg-query; do
  printf '#!/bin/sh\necho "%s (said by then: $(head -n1 "%s/first.out")) $*" >>"%s/run.calls"\nexec "%s" "$@"\n' \
    "$tool" "$work" "$work" "$(command -v "$tool")" >"$work/bin/$tool"
done
chmod +x "$work/bin"/*
# A system-wide prosody (Debian's service, on its own configuration): whether one runs now.
system_prosody() { prosodyctl status >/dev/null 2>&1; }
prosody_before=0
system_prosody && prosody_before=1
cache_before=$(stat -c %Y "$build/CMakeCache.txt")

PATH=$work/bin:$PATH bash scripts/run.sh --build "$build" --demo "$demo" >"$work/first.out" 2>&1 &
run_pid=$!
# Its first line is said before anything else: before the installer looks at the packages (and so
# before a build), judged by the order of the two, not by a time.
wait_until 30 grep -qs '^dpkg-query ' "$work/run.calls" || fail "run.sh did not look at the packages"
first_line=$(head -n1 "$work/first.out")
[[ $first_line == "Starting the Tovan demo"* ]] || fail "run.sh's first line: $first_line"
first_call=$(head -n1 "$work/run.calls")
[[ $first_call == *"(said by then: Starting the Tovan demo"* ]] ||
  fail "run.sh's work began before its first line: $first_call"
log_has() { client_log | grep -q -- "$1"; }
wait_until 90 log_has 'account login success' || fail "the first run's client did not log in"
wait_until 30 log_has 'xchat connected' || fail "the first run's client has no chat connection"
wait_until 10 grep -q '^Demo service on' "$work/first.out" || fail "run.sh printed no addresses"
https_port=$(sed -n 's|^Demo service on https://localhost:\([0-9]*\),.*|\1|p' "$work/first.out")
xmpp_port=$(sed -n 's|.*XMPP on 127.0.0.1:\([0-9]*\)$|\1|p' "$work/first.out")
xmpp_config=$demo/prosody/prosody.cfg.lua
online() { demo_xmpp_available "$xmpp_config" "demo@localhost/VD"; }
wait_until 30 online || fail "the client is not online at the chat server"
! grep -E '^(Installing|Configuring|Building)' "$work/first.out" ||
  fail "a run with everything present installed, configured or built"
! grep -E '^(apt-get|sudo) |^cmake .* -[SB] ' "$work/run.calls" 2>/dev/null ||
  fail "a run with everything present ran the installer or configured"
[ "$(stat -c %Y "$build/CMakeCache.txt")" = "$cache_before" ] ||
  fail "a run with everything present configured the build folder again"
((prosody_before)) || ! system_prosody ||
  fail "a system-wide prosody runs after run.sh, none ran before"

# run.sh's own processes: the client and the two servers.
mapfile -t children < <(pgrep -P "$run_pid")
client=$(pgrep -P "$run_pid" -x tovan) || fail "no client under run.sh"
pgrep -P "$run_pid" -f tovan-fakeservice >/dev/null || fail "no fake service under run.sh"
pgrep -P "$run_pid" -f prosody >/dev/null || fail "no prosody under run.sh"

# --- a second run while the first one runs ----------------------------------------------------
fake_size=$(stat -c %s "$demo/fakeservice.log")
prosody_folder=$(stat -c %i "$demo/prosody")
settings=$(cat "$demo/profile/config/Kelvaro/client.ini")
started=$SECONDS
second=0
calls_before=$(wc -l <"$work/run.calls")
PATH=$work/bin:$PATH timeout 30 bash scripts/run.sh --build "$build" --demo "$demo" \
  >"$work/second.out" 2>&1 </dev/null ||
  second=$?
((second != 0 && second != 124)) || fail "the second run.sh ended with status $second"
# Refused at once: before the installer looks at the packages or CMake builds (and within 5 s,
# stretched with the load).
[ "$(wc -l <"$work/run.calls")" = "$calls_before" ] ||
  fail "the second run.sh went on to install or build: $(tail -n +$((calls_before + 1)) "$work/run.calls")"
read -r load _ </proc/loadavg
stretch=$(((${load%.*} + demo_processors) / demo_processors))
((SECONDS - started <= 5 * (stretch < 4 ? stretch : 4))) ||
  fail "the second run.sh took $((SECONDS - started)) s to refuse"
grep -q 'already running' "$work/second.out" || fail "the second run.sh did not say why it stopped"

kill -0 "$client" 2>/dev/null || fail "the first client ended"
kill -0 "$run_pid" 2>/dev/null || fail "the first run.sh ended"
port_open "$https_port" || fail "the first demo's service no longer answers"
port_open "$xmpp_port" || fail "the first demo's chat server no longer answers"
online || fail "the first client is no longer online at the chat server"
(($(stat -c %s "$demo/fakeservice.log") >= fake_size)) || fail "the fake service's log was truncated"
[ "$(stat -c %i "$demo/prosody")" = "$prosody_folder" ] || fail "the prosody folder was replaced"
[ "$(cat "$demo/profile/config/Kelvaro/client.ini")" = "$settings" ] ||
  fail "the demo profile's settings were rewritten"

# --- SIGTERM to run.sh --------------------------------------------------------------------------
all_gone() {
  local pid
  kill -0 "$run_pid" 2>/dev/null && return 1
  for pid in "${children[@]}"; do kill -0 "$pid" 2>/dev/null && return 1; done
  return 0
}
kill -TERM "$run_pid"
wait_until 15 all_gone || fail "run.sh, the client or a server still runs 15 s after SIGTERM"
status=0
wait "$run_pid" || status=$?
run_pid=""
((status == 130)) || fail "run.sh ended with status $status after SIGTERM"
log_has 'stop signal 15, closing' || fail "the client was not closed by its stop signal"
[ "$(build_demo)" = "$build_demo_before" ] || fail "the runs changed the build folder's own demo"

# --- run.sh --host in a session without XDG_RUNTIME_DIR ------------------------------------------
# (su, ssh, no login manager): Qt says nothing about it on the terminal, and the client leaves
# nothing in the temporary folder. The client uses the member's own folders: here a home of the
# test's own.
host=$work/host
mkdir -p "$host/home" "$host/tmp"
env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$host/home" \
  TMPDIR="$host/tmp" bash scripts/run.sh --build "$build" --host 127.0.0.1 >"$work/host.out" 2>&1 &
run_pid=$!
# Up: past its single-instance lock (taken after Qt started), with a window on the screen (the
# first start's consent box). run.sh has become the client.
host_window() { xdotool search --onlyvisible --pid "$run_pid" >/dev/null 2>&1; }
wait_until 60 test -e "$host/home/.local/share/dorimel/tovan.lock" ||
  fail "run.sh --host: the client did not start"
wait_until 60 host_window || fail "run.sh --host: the client shows no window"
kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
run_pid=""
! grep -q XDG_RUNTIME_DIR "$work/host.out" ||
  fail "run.sh --host: Qt's word on XDG_RUNTIME_DIR reached the terminal: $(cat "$work/host.out")"
[ -z "$(ls -A "$host/tmp")" ] || fail "run.sh --host left in the temporary folder: $(ls -A "$host/tmp")"
echo "install script: prosody's system service stopped where it installed it, left alone" \
  "without systemd; a run with everything present: first line at once, nothing installed or" \
  "configured; second run refused, first demo untouched; SIGTERM ended the client and both" \
  "servers; without a display one line and nothing installed or built; --host without" \
  "XDG_RUNTIME_DIR quiet and clean"
