# shellcheck shell=bash
# Shared by the scripts that start the demo or the client (sourced): background servers that end
# with the script, bounded waits, a private display, the demo's servers, a client profile and the
# client itself.
#   bash scripts/demo-lib.sh --help     this text

demo_pids=()
demo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$demo_root/scripts/options-lib.sh"

# The options of the checks of the real client: --build DIR (default build-release), --certs DIR
# and the option of their pictures, $2 (--output or --shots), which sets the variable of that
# name (output or shots) to its value or, without it, to $3 inside the build folder; --help (or -h)
# prints the calling script's opening comment. $1 names the calling script in the message about a
# wrong option. Sets build, certs and that variable.
demo_check_options() {
  local script=$1 flag=$2 default=$3 picture=""
  shift 3
  build=build-release
  certs=""
  while (($#)); do
    case "$1" in
      -h | --help) script_usage "$0"; exit 0 ;;
      --build) need_value "$script" "$@"; build=$2; shift 2 ;;
      --certs) need_value "$script" "$@"; certs=$2; shift 2 ;;
      "$flag") need_value "$script" "$@"; picture=$2; shift 2 ;;
      *) unknown_option "$script" "$1" ;;
    esac
  done
  printf -v "${flag#--}" '%s' "${picture:-$build/$default}"
}

# The screen options of a check that sizes its display, as script $1: --screen WxH (default $2;
# sets demo_screen, screen_width and screen_height) and, when $3 is not empty, --scale F from 1 to
# 4 (default $3; sets scale). The other arguments go on, in demo_args, to demo_check_options or
# demo_shots_check; --help (or -h) and a wrong option are answered here, before anything starts.
demo_screen_options() {
  local script=$1 scale_default=$3
  demo_screen=$2
  shift 3
  [ -z "$scale_default" ] || scale=$scale_default
  demo_args=()
  while (($#)); do
    case "$1" in
      -h | --help) script_usage "$0"; exit 0 ;;
      --screen)
        [[ ${2:-} =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] ||
          { echo "$script: --screen takes WIDTHxHEIGHT, not \"${2:-}\"" >&2; exit 2; }
        demo_screen=$2; shift 2 ;;
      --scale)
        [ -n "$scale_default" ] || unknown_option "$script" "$1"
        [[ ${2:-} =~ ^[1-4](\.[0-9]{1,2})?$ ]] ||
          { echo "$script: --scale takes a factor from 1 to 4, not \"${2:-}\"" >&2; exit 2; }
        scale=$2; shift 2 ;;
      --build | --certs | --shots)
        need_value "$script" "$@"
        demo_args+=("$1" "$2"); shift 2 ;;
      *) unknown_option "$script" "$1" ;;
    esac
  done
  screen_width=${demo_screen%x*}
  screen_height=${demo_screen#*x}
}

# The start of a check whose screenshots go to a folder, as script $1: its options
# (demo_check_options, --shots by default screenshots/$2 in the build folder), the programs it
# needs (exit 1 when one is missing), and two commands as that script: fail MESSAGE (demo_fail,
# the screen's picture in $shots/failed.png) and shot NAME (a screenshot $shots/NAME.png).
demo_shots_check() {
  demo_script=$1
  local name=$2
  shift 2
  demo_check_options "$demo_script" --shots "screenshots/$name" "$@"
  demo_programs "$build" "$demo_script" || exit 1
  fail() { demo_fail "$demo_script" "$@"; }
  demo_fail_screen=$shots/failed.png
  shot() { demo_screenshot "$demo_script" "$shots/$1.png"; }
}

# The programs the client's runs need from build folder $1 (sets tovan, fake, profile); $2 names
# the calling script in the message when one is missing.
demo_programs() {
  tovan=$1/app/tovan
  fake=$1/tests/fakeservice/tovan-fakeservice
  profile=$1/tests/gui/tovan-demo-profile
  local program
  for program in "$tovan" "$fake" "$profile"; do
    if [ ! -x "$program" ]; then
      echo "$2: $program is not built" >&2
      demo_test_build_hint "$1" "$2"
      return 1
    fi
  done
}
# Says, as script $2, what to pass when the build folder $1 is one without the test programs (the
# run command's build-release is one) or none at all.
demo_test_build_hint() {
  if [ ! -f "$1/CMakeCache.txt" ] || grep -q '^TOVAN_TESTS:BOOL=OFF' "$1/CMakeCache.txt"; then
    echo "$2: $1 holds no test programs (run.sh builds none); this check needs the test build:" \
      "pass --build build (made by \`bash scripts/test.sh\` or \`cmake --build build\`)" >&2
  fi
}
# Ends every process started with demo_track (called on EXIT, on every path): SIGTERM, then after
# 10 s SIGKILL to whatever still runs; each is waited for.
demo_stop_all() {
  local pid deadline=$((SECONDS + 10))
  for pid in "${demo_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${demo_pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "${demo_pid_file:-}" ] || : >"$demo_pid_file"
}
# With demo_pid_file set, each process is also listed there ("PID START", its start time in
# clock ticks, so a later reader never takes a reused number for it) for a watcher that outlives
# the script; demo_stop_all empties the list.
demo_track() {
  demo_pids+=("$1")
  [ -z "${demo_pid_file:-}" ] || echo "$1 $(demo_start_time "$1")" >>"$demo_pid_file"
}
# The start time of process $1 (clock ticks after boot; empty once it has gone).
demo_start_time() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $20}'; }

# Prints the certificate folder $1, or, when $1 is empty, one made afresh under the folder $2.
demo_certs() {
  if [ -n "$1" ]; then
    echo "$1"
  else
    bash tests/certs/make-test-certs.sh "$2/certs" >/dev/null && echo "$2/certs"
  fi
}

# The client's own log (its files under the exported profile), and whether it holds a text.
client_log() { cat "$XDG_DATA_HOME"/dorimel/logs/log_* 2>/dev/null || true; }
# How many lines of the client's log hold text $1; whether more than $2 do.
log_count() { client_log | grep -c -- "$1" || true; }
count_above() { (($(log_count "$1") > $2)); }
log_has() { client_log | grep -- "$1" >/dev/null; }

# Says what failed as script $1 (the rest: the message) and exits 1. Shows what there is to see:
# a picture of the display of demo_start_xvfb in the file $demo_fail_screen (when a script names
# one), the ends of the logs in the folder $work and of the client's log in the profile of
# demo_make_profile.
demo_fail() {
  local script=$1 f
  shift
  echo "$script: $*" >&2
  if [ -n "${demo_fail_screen:-}" ] && [ -n "${demo_display:-}" ] &&
    mkdir -p "$(dirname "$demo_fail_screen")" &&
    import -display "$demo_display" -window root "$demo_fail_screen" 2>/dev/null; then
    echo "the screen: $demo_fail_screen" >&2
  fi
  if [ -n "${work:-}" ]; then
    for f in "$work"/*.log "$work"/prosody/prosody.log; do
      [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
    done
  fi
  if [ -n "${demo_profile_root:-}" ]; then
    echo "--- client log" >&2
    client_log | tail -n 60 >&2
  fi
  exit 1
}

# Waits (bounded, in seconds) until a command succeeds. The bound is what an idle machine needs
# with room to spare; on a busy one it stretches with the load on the processors this script may
# use (the load average per processor, rounded up, at most four times).
demo_processors=$(nproc 2>/dev/null || echo 1)
wait_until() {
  local seconds=$1 load stretch
  shift
  read -r load _ </proc/loadavg 2>/dev/null || load=0
  stretch=$(((${load%.*} + demo_processors) / demo_processors))
  ((stretch <= 4)) || stretch=4
  local deadline=$((SECONDS + seconds * stretch))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Whether the process $1 has ended or the file $2 holds something.
# Whether process $1 (a child of this script) has ended, reaped or not.
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
demo_written_or_gone() { ! kill -0 "$1" 2>/dev/null || [ -s "$2" ]; }
# Whether the process $1 has ended or its log $3 holds a line matching $2.
demo_line_or_gone() { ! kill -0 "$1" 2>/dev/null || grep -q -- "$2" "$3"; }

# The size of the screen demo_start_xvfb makes, WIDTHxHEIGHT (a script may set it first).
demo_screen=${demo_screen:-1280x800}

# Starts Xvfb on a free display (the size of demo_screen) and exports DISPLAY (also in
# demo_display; its process in demo_xvfb_pid). $1: a work folder.
# Started again (three tries) when it ends before its display answers: two servers that start at
# once on a busy machine can pick the same display, and one of them gives up.
demo_start_xvfb() {
  local work=$1 try pid
  for try in 1 2 3; do
    : >"$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${demo_screen}x24" -nolisten tcp >>"$work/xvfb.log" 2>&1 &
    pid=$!
    demo_xvfb_pid=$pid
    demo_track "$pid"
    exec 3>&-
    wait_until 20 demo_written_or_gone "$pid" "$work/display" || return 1
    demo_display=:$(head -n1 "$work/display")
    export DISPLAY=$demo_display
    wait_until 20 demo_display_answers "$pid" && kill -0 "$pid" 2>/dev/null && return 0
  done
  return 1
}
# Whether the X server $1 has ended or its display (DISPLAY) answers.
demo_display_answers() { ! kill -0 "$1" 2>/dev/null || xprop -root _NET_WM_NAME >/dev/null 2>&1; }

# Starts openbox on the display of DISPLAY (stacking, focus and captions as on a desktop, with its
# own settings, not the user's) and waits until it manages the screen. $1: a work folder, which
# also holds openbox's home and per-user folders (it writes its log and session files there, and
# would otherwise write them into the user's ~/.cache).
# An openbox that ends before it manages the screen (on a busy machine one sometimes cannot open
# a display that answers) is started again, three tries.
demo_start_wm() {
  local home=$1/openbox-home try pid
  mkdir -p "$home"
  for try in 1 2 3; do
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
      XDG_DATA_HOME=$home/.local/share \
      openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >>"$1/openbox.log" 2>&1 &
    pid=$!
    demo_track "$pid"
    wait_until 20 demo_wm_running_or_gone "$pid" || return 1
    kill -0 "$pid" 2>/dev/null && return 0
    echo "openbox ended at its start (try $try); the display: $(xprop -root _NET_WM_NAME 2>&1 | head -n1)" \
      >>"$1/openbox.log"
  done
  return 1
}
demo_wm_running_or_gone() { ! kill -0 "$1" 2>/dev/null || demo_wm_running; }

# The value of property $2 of window $1 as xprop prints it after "=".
# Empty when the window has gone or lacks the property (xprop's failure must not end a caller
# under pipefail without a word: the caller says what it missed).
property() { { xprop -id "$1" "$2" 2>/dev/null || true; } | sed -n 's/^[^=]*= //p'; }
maximized() { property "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
not_maximized() { ! maximized "$1"; }
# The frame of window $1 on the screen: "left top right bottom" (the client's place and size
# and the frame's extents).
frame_of() {
  local x y w h extents el er et eb
  read -r x y w h < <(xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}')
  extents=$(property "$1" _NET_FRAME_EXTENTS | tr -d ' ')
  IFS=, read -r el er et eb <<<"$extents"
  echo "$((x - el)) $((y - et)) $((x + w - 1 + er)) $((y + h - 1 + eb))"
}

# Geometry of window $1 as "X Y WIDTH HEIGHT", its inside on the screen (xwininfo's absolute
# corner: xdotool's counts the frame's offset twice under a reparenting window manager).
geometry() {
  xwininfo -id "$1" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
    /^ *Width/{w=$2} /^ *Height/{h=$2} END{gsub(/ /, "", x); gsub(/ /, "", y); gsub(/ /, "", w);
    gsub(/ /, "", h); print x, y, w, h}'
}
demo_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# The visible window whose caption is exactly $1 (its id), and whether there is none.
window_named() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = "$1" ] && { echo "$id"; return 0; }
  done
  return 1
}
# A window is gone when two looks a moment apart both miss it (one look can miss a window that
# stands, see window_found).
no_window_named() { ! window_named "$1" >/dev/null && sleep 0.2 && ! window_named "$1" >/dev/null; }
# The id of the visible window captioned exactly $1, looked for until it is found or $2 seconds
# (default 30) have passed. One look can miss a window that stands on the screen: xdotool's search
# ends on the X error of another window that goes while it looks (a menu, a tooltip, a box), and a
# window being mapped is not yet visible; both happen often on a busy machine.
window_found() { demo_look "${2:-30}" window_named "$1"; }
# What the command $2... prints once it succeeds, tried until it does or $1 seconds have passed
# (a look that can miss what is there, such as window_named or demo_client_window); at least five
# looks however long each takes, as one look can take seconds on a busy machine.
demo_look() {
  local seconds=$1 found deadline looks=0
  shift
  deadline=$((SECONDS + seconds))
  until found=$("$@"); do
    ((++looks < 5 || SECONDS < deadline)) || return 1
    sleep 0.1
  done
  echo "$found"
}

# The client's visible window (process $client) whose caption holds $1, such as a chat window.
demo_client_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$client" --name "$1" 2>/dev/null); do
    [[ $(xdotool getwindowname "$id") == *"$1"* ]] && { echo "$id"; return 0; }
  done
  return 1
}

# Whether window $1 is the active one (it has the keyboard), and the window made active, waited
# for (bounded): keys sent before the window manager gave it the keyboard go elsewhere.
demo_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
demo_activate() {
  timeout 20 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  wait_until 30 demo_active_is "$1"
}
# Whether the client (process $client) shows a menu (a window of a menu's type).
demo_menu_shown() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$client" --name '' 2>/dev/null); do
    property "$id" _NET_WM_WINDOW_TYPE | grep -q '_MENU' && return 0
  done
  return 1
}
demo_no_menu_shown() { ! demo_menu_shown; }
# A menu command by keys, each once the client is ready for it: window $1 active and no menu
# open, its menu opened with key $2 (alt+LETTER) and shown, then the keys that pick the command
# ("Down Return", a letter). The caller waits for what the command opens.
demo_menu_keys() {
  local window=$1 open=$2
  shift 2
  demo_activate "$window" || return 1
  wait_until 30 demo_no_menu_shown || return 1
  xdotool key --clearmodifiers "$open"
  # A menu opened a second time is not always seen by its window's type: the keys go after a
  # bounded wait all the same, and the caller's wait for what they open tells.
  wait_until 20 demo_menu_shown || true
  xdotool key --clearmodifiers "$@"
}

# Whether the box that has the keyboard holds exactly $1, its text taken as a member would (select
# all, copy, read the clipboard) into typed_now. A copy of nothing leaves the clipboard as it was:
# it holds a mark first (xclip serves it once, or until the copy takes the clipboard over).
demo_box_holds() {
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
  xdotool key --clearmodifiers ctrl+a ctrl+c
  typed_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  xdotool key End
  [ "$typed_now" = "$1" ]
}
# Types $1 into the box that has the keyboard and makes sure the box holds exactly that text:
# typing on a busy machine can lose characters, so a text that came out short or wrong is
# emptied and typed again (three tries). Fails with the box's last text in typed_now.
demo_type_checked() {
  local try
  for try in 1 2 3; do
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 80 "$1"
    wait_until 5 demo_box_holds "$1" && return 0
  done
  return 1
}

# Where window $1 stands in the window manager's stacking order (bottom first).
stacking_place() {
  local list i=0 id
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/^[^#]*# //p' | tr -d ',')
  for id in $list; do
    (($((id)) == $1)) && { echo "$i"; return 0; }
    i=$((i + 1))
  done
  return 1
}

# Becomes the command $@ in a process group of its own, keeping this process's id (started with &,
# the id is the command's): a terminal's Ctrl+C, which goes to its foreground group, never reaches
# it. With demo_own_groups set (the run command's demo), the servers start this way, and the
# script ends them in its own order.
demo_in_own_group() {
  exec python3 -c 'import os, sys; os.setpgid(0, 0); os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# Starts the fake service: $1 program, $2 certificate folder, $3 log file, $4 port (0: any),
# then any further options. Sets demo_https_port. Waits for its address line.
demo_start_fake() {
  local program=$1 certs=$2 log=$3 port=$4
  shift 4
  ${demo_own_groups:+demo_in_own_group} "$program" --port "$port" --cert "$certs/server.crt" \
    --key "$certs/server.key" "$@" \
    >"$log" 2>&1 &
  local pid=$!
  demo_track "$pid"
  # A service that ended at start fails at once.
  wait_until 60 demo_line_or_gone "$pid" '^https://' "$log" || return 1
  grep -q '^https://' "$log" || return 1
  demo_https_port=$(sed -n 's|^https://localhost:\([0-9]*\)$|\1|p' "$log" | head -n1)
}

# The fake service with its sample board alone (no chat server), as script $1: certificates of the
# folder $2, any port, its log in $work/fake.log, further arguments to the fake service; waits
# until it lists its members.
demo_start_sample_fake() {
  demo_start_fake "$fake" "$2" "$work/fake.log" 0 --sample-data "${@:3}" ||
    demo_fail "$1" "the fake service did not start"
  wait_until 30 grep -q '^member ' "$work/fake.log" || demo_fail "$1" "the fake service has no members"
}

# The service's contact line the demo's profile shows in the caption line (the run command and the
# README's main picture alike).
demo_contact_text='客服热线：400-000-0000（演示）'

# A client profile of its own under $1 (XDG folders exported) pointing at the fake service:
# $2 https port, $3 CA file, then extra "Key=Value" lines for the [Service] section. Sets
# demo_profile_root. The client never reaches a chat server this script did not start: without an
# "XmppPort=" line the profile names the port of demo_start_prosody's server or, with none running,
# one of demo_hold_port's (refused), never the default port of a server the machine may run.
demo_make_profile() {
  local root=$1 port=$2 ca=$3
  shift 3
  if [[ " $* " != *" XmppPort="* ]]; then
    if [ -z "${demo_xmpp_port:-}" ]; then
      demo_hold_port || { echo "no port could be held for the chat" >&2; return 1; }
    fi
    set -- "$@" "XmppPort=${demo_xmpp_port:-$demo_held_port}"
  fi
  demo_profile_root=$root
  export XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
  export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime
  mkdir -p "$XDG_CONFIG_HOME/Kelvaro" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  {
    printf '[Service]\nHost=localhost\nHttpsPort=%s\nCaFile=%s\n' "$port" "$ca"
    for line in "$@"; do printf '%s\n' "$line"; done
  } >"$XDG_CONFIG_HOME/Kelvaro/client.ini"
}

# A free TCP port on 127.0.0.1, and whether something accepts on one (or nothing does).
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port_closed() { ! port_open "$1"; }

# A port of this script's on the loopback addresses (127.0.0.1 and ::1) that refuses every
# connection: a process bound to it that never listens holds it (ended with the script, see
# demo_track), so no other server can take it meanwhile. Sets demo_held_port; waits until held.
demo_hold_port() {
  local file
  file=$(mktemp "${TMPDIR:-/tmp}/tovan-port-XXXXXX") || return 1
  python3 -c '
import errno, signal, socket, sys
for _ in range(20):
    four = socket.socket()
    four.bind(("127.0.0.1", 0))
    port = four.getsockname()[1]
    try:
        six = socket.socket(socket.AF_INET6)
        six.bind(("::1", port))
    except OSError as error:
        if error.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
            break  # no IPv6 loopback: nothing can listen there
        four.close()
        continue
    break
else:
    sys.exit("no port free on both loopback addresses")
with open(sys.argv[1], "w") as out:
    out.write("%d\n" % port)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.pause()
' "$file" </dev/null &
  local holder=$!
  demo_track "$holder"
  wait_until 20 demo_written_or_gone "$holder" "$file"
  demo_held_port=$(cat "$file")
  rm -f "$file"
  [ -n "$demo_held_port" ]
}

# Starts a fresh prosody in $1 (emptied first; config prosody.cfg.lua, log prosody.log) with the
# localhost certificate of the folder $2, on loopback only, with the admin shell for announcements
# and the demo's own module (tests/xmppserver/demo): the sample posters answer a first message, and
# live chat messages go to the fake service's chat log (the module trusts the certificates' CA).
# Sets demo_xmpp_port and demo_xmpp_dir. Waits until it accepts clients.
demo_start_prosody() {
  local xmpp=$1 certs=$2
  rm -rf "$xmpp"
  mkdir -p "$xmpp/data" "$xmpp/certs"
  cp "$certs/server.crt" "$xmpp/certs/localhost.crt"
  cp "$certs/server.key" "$xmpp/certs/localhost.key"
  cp "$certs/ca.crt" "$xmpp/service-ca.crt"
  demo_xmpp_port=$(free_port)
  local run_as_root=false
  [ "$(id -u)" -eq 0 ] && run_as_root=true
  cat >"$xmpp/prosody.cfg.lua" <<LUA
pidfile = "$xmpp/prosody.pid"
data_path = "$xmpp/data"
log = { info = "$xmpp/prosody.log" }
run_as_root = $run_as_root
interfaces = { "127.0.0.1" }
local_interfaces = { "127.0.0.1" }
c2s_interfaces = { "127.0.0.1" }
c2s_ports = { $demo_xmpp_port }
c2s_direct_tls_ports = { }
legacy_ssl_ports = { }
s2s_ports = { }
http_ports = { }
https_ports = { }
component_ports = { }
plugin_paths = { "$demo_root/tests/xmppserver/demo" }
modules_enabled = { "roster", "saslauth", "tls", "disco", "ping", "presence", "message", "iq", "posix", "admin_shell", "admin_socket", "smacks", "tovan_demo" }
modules_disabled = { "s2s", "s2s_auth_certs", "offline" }
tovan_demo_service_ca = "$xmpp/service-ca.crt"
authentication = "internal_hashed"
storage = "internal"
c2s_require_encryption = true
allow_registration = false
certificates = "$xmpp/certs"
ssl = { certificate = "$xmpp/certs/localhost.crt", key = "$xmpp/certs/localhost.key" }
VirtualHost "localhost"
LUA
  demo_xmpp_dir=$xmpp
  demo_run_prosody
}

# Runs the prosody that demo_start_prosody set up (its folder, data and port) and waits until it
# accepts clients. Sets demo_prosody_pid.
demo_run_prosody() {
  ${demo_own_groups:+demo_in_own_group} prosody --config "$demo_xmpp_dir/prosody.cfg.lua" -F \
    >>"$demo_xmpp_dir/console.log" 2>&1 </dev/null &
  demo_prosody_pid=$!
  demo_track "$demo_prosody_pid"
  wait_until 20 port_open "$demo_xmpp_port"
}

# Stops that prosody as a restart of the server does (SIGTERM; its clients lose their connection)
# and waits until it has gone and its port is closed. demo_run_prosody starts it again with the
# same accounts, rosters and port.
demo_stop_prosody() {
  kill -TERM "$demo_prosody_pid" 2>/dev/null || true
  wait "$demo_prosody_pid" 2>/dev/null || true
  wait_until 20 port_closed "$demo_xmpp_port"
}

# The demo's servers under the folder $1 (certificates made there unless present, prosody/,
# fakeservice.log): a fresh prosody with the demo's module, and the fake service $2 with its sample
# board, announcing what members publish and every change of a message through prosody; every
# member and poster is a chat account. Further arguments go to the fake service (the README's run
# command adds "--publish-every 4"). Sets demo_https_port, demo_xmpp_port, demo_xmpp_config and
# demo_fake_log; waits until the members are listed.
demo_start_servers() {
  local demo=$1 program=$2
  shift 2
  [ -s "$demo/certs/ca.crt" ] || bash "$demo_root/tests/certs/make-test-certs.sh" "$demo/certs" >/dev/null
  demo_xmpp_config=$demo/prosody/prosody.cfg.lua
  demo_fake_log=$demo/fakeservice.log
  demo_start_prosody "$demo/prosody" "$demo/certs" ||
    { echo "prosody did not start (see $demo/prosody/prosody.log)" >&2; return 1; }
  demo_start_fake "$program" "$demo/certs" "$demo_fake_log" "$(free_port)" \
    --sample-data --prosody-config "$demo_xmpp_config" "$@" ||
    { echo "the fake service did not start (see $demo_fake_log)" >&2; return 1; }
  wait_until 60 grep -q '^member ' "$demo_fake_log" ||
    { echo "the fake service has no members (see $demo_fake_log)" >&2; return 1; }
}

# Starts the client (demo_programs) on DISPLAY with the exported profile, its output in $1, and
# waits until its window is shown, its member logged in, and online as the full address $2 at the
# prosody of demo_start_servers (headlines reach only such resources). Sets demo_client. Each step
# may take demo_client_wait seconds (default 60; longer for a client run under a profiler).
demo_start_client() {
  local output=$1 jid=$2 limit=${demo_client_wait:-60}
  QT_QPA_PLATFORM=xcb "$tovan" >"$output" 2>&1 &
  demo_client=$!
  demo_track "$demo_client"
  wait_until "$limit" log_has 'main window shown' || { echo "no main window" >&2; return 1; }
  wait_until "$limit" log_has 'account login success' || { echo "no login" >&2; return 1; }
  wait_until "$limit" log_has 'xchat connected' || { echo "the chat did not connect" >&2; return 1; }
  wait_until 30 demo_xmpp_available "$demo_xmpp_config" "$jid" ||
    { echo "the client is not online at the chat server" >&2; return 1; }
}

# Whether the full address $2 is online with available presence at the prosody of config $1
# (headlines reach only such resources).
demo_xmpp_available() {
  local config=$1 jid=$2
  printf '> local s=prosody.full_sessions["%s"]; if not (s and s.presence and (s.priority or 0) >= 0) then error("no") end; return "tovan-available"\n' "$jid" |
    prosodyctl --config "$config" shell 2>/dev/null | grep 'Result: tovan-available' >/dev/null
}

# The start of a check of the real client against the demo servers, as script $1: a work folder
# of its own (tovan-$2-XXXXXX in the temporary folder; the variable work), removed with every
# process started here when the script ends; the certificates of --certs copied there (or made
# there); Xvfb with openbox; and the demo servers (demo_start_servers, further arguments to the
# fake service).
demo_check_start() {
  local script=$1 tag=$2
  shift 2
  work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-$tag-XXXXXX")
  trap 'demo_stop_all; rm -rf "$work"' EXIT
  [ -z "$certs" ] || cp -r "$certs" "$work/certs"
  demo_start_xvfb "$work" || demo_fail "$script" "Xvfb did not start"
  # A window manager, as on a desktop: stacking, focus and captions.
  demo_start_wm "$work" || demo_fail "$script" "openbox did not start"
  demo_start_servers "$work" "$fake" "$@" || demo_fail "$script" "the demo servers did not start"
}

# The start of a check of the real client against the fake service with its sample board, as
# script $1: a work folder of its own (tovan-$2-XXXXXX in the temporary folder; the variable
# work), removed when the script ends, after the client's process group (the variable client,
# once set: it and whatever it started) and every process started here have been ended; the
# certificates of --certs (the variable certs; made in the work folder without it); Xvfb with
# openbox; the fake service alone or, with $3 "chat", the demo's servers (demo_start_servers: the
# chat server too, whose port goes into demo_xmpp_port); further arguments go to the fake
# service alone. Sets user and password to its first member's.
demo_sample_start() {
  local script=$1 tag=$2 chat=""
  shift 2
  if [ "${1:-}" = chat ]; then chat=chat; shift; fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-$tag-XXXXXX")
  client=""
  trap 'if [ -n "$client" ]; then kill -TERM -- "-$client" 2>/dev/null || true; fi; demo_stop_all; rm -rf "$work"' EXIT
  certs=$(demo_certs "$certs" "$work") || demo_fail "$script" "no test certificates"
  demo_start_xvfb "$work" || demo_fail "$script" "Xvfb did not start"
  # A window manager, as on a desktop: stacking, focus and captions.
  demo_start_wm "$work" || demo_fail "$script" "openbox did not start"
  local members=$work/fake.log
  if [ "$chat" = chat ]; then
    [ "$certs" = "$work/certs" ] || cp -r "$certs" "$work/certs"
    certs=$work/certs
    demo_start_servers "$work" "$fake" || demo_fail "$script" "the fake service did not start"
    members=$demo_fake_log
  else
    demo_start_sample_fake "$script" "$certs" "$@"
  fi
  read -r _ user _ password < <(grep '^member ' "$members" | head -n1)
}

# The member $2 (password $3) logged in with the real client (as script $1) at the servers of
# demo_start_servers in $work: a profile of its own under $work/xdg with the account saved, the
# client's output in $work/tovan.log, online at the chat server. Sets client.
demo_check_login() {
  local script=$1 user=$2 password=$3
  demo_make_profile "$work/xdg" "$demo_https_port" "$work/certs/ca.crt" "XmppPort=$demo_xmpp_port"
  "$profile" --user "$user" --password "$password"
  demo_start_client "$work/tovan.log" "$user@localhost/VD" ||
    demo_fail "$script" "the client did not come up"
  client=$demo_client
}

# A picture of the screen into the file $2 (its folder made as needed), as script $1.
demo_screenshot() {
  mkdir -p "$(dirname "$2")"
  import -window root "$2" || demo_fail "$1" "no screenshot $2"
  echo "screenshot: $2"
}

# Ends the client (demo_check_login) with SIGTERM, as script $1, and says it ended with status 0;
# any other status fails.
demo_end_client() {
  local status=0
  kill -TERM "$client"
  wait "$client" || status=$?
  ((status == 0)) || demo_fail "$1" "the client ended with status $status"
  echo "client ended with status 0"
}

# Ends the client of demo_sample_start (the variable client) with SIGTERM, as script $1: the
# client is left out of the clean-up at the end, and any status but 0 fails.
demo_stop_sample_client() {
  local status=0
  kill -TERM "$client"
  wait "$client" || status=$?
  client=""
  ((status == 0)) || demo_fail "$1" "the client ended with status $status"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  library_main "$0" "$@"
fi
