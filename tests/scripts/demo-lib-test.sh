#!/usr/bin/env bash
# The shared parts of the real-client checks (scripts/demo-lib.sh) that keep them truthful on a
# busy machine and to themselves, with stand-ins for the X tools:
#   - a profile written without a chat port names a port this script holds and that refuses
#     every connection (never the default port of a chat server the machine may run), or the
#     chat server's it started; a port given is kept; the holder ends with the script;
#   - a window is looked for until it is found: looks that miss it (xdotool's search ending on an
#     X error, a window not yet mapped) do not end a check, one that never comes does, in bound;
#   - a text typed into a box is read back, and typed again when it came out cut; a text that
#     never comes out whole fails, with what the box holds.
#   demo-lib-test.sh PROJECT_FOLDER
set -uo pipefail
project=$(cd "${1:?project folder}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovan-demolib-XXXXXX")
trap 'demo_stop_all 2>/dev/null; rm -rf "$work"' EXIT
source "$project/scripts/demo-lib.sh"
# The bounds as on an idle machine: a failing case ends soon whatever the load.
demo_processors=100000

failures=0
failed() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
passed() { echo "ok   $*"; }

# --- the chat port of a profile ------------------------------------------------------------------
setting() { sed -n "s/^$1=//p" "$work/profile/config/Kelvaro/client.ini"; }
# what the profile is given | the chat port it must name (held: one this script holds)
cases=(
  "no chat port, no chat server|held"
  "no chat port, a chat server of its own|4711"
  "XmppPort=5999|5999"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r given want <<<"$entry"
  demo_xmpp_port=""
  demo_held_port=""
  extra=()
  case $given in
    *"of its own") demo_xmpp_port=4711 ;;
    XmppPort=*) extra=("$given") ;;
  esac
  rm -rf "$work/profile"
  if ! (demo_make_profile "$work/profile" 443 "$work/ca.crt" "${extra[@]}" &&
    echo "$demo_held_port ${demo_pids[*]}" >"$work/held"); then
    failed "$given: no profile written"
    continue
  fi
  read -r demo_held_port holder <"$work/held"
  port=$(setting XmppPort)
  if [ "$want" != held ]; then
    [ "$port" = "$want" ] && passed "$given: the profile names port $want" ||
      failed "$given: the profile names chat port \"$port\", not $want"
    continue
  fi
  if [ -z "$port" ] || [ "$port" = 5222 ] || [ "$port" != "$demo_held_port" ]; then
    failed "$given: the profile names chat port \"$port\", not one this script holds"
  elif port_open "$port" || (exec 3<>"/dev/tcp/::1/$port") 2>/dev/null; then
    failed "$given: something accepts connections on the held port $port"
  elif python3 -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' \
    "$port" 2>/dev/null; then
    failed "$given: port $port is not held (another server could take it)"
  else
    passed "$given: the profile names port $port, held and refusing"
  fi
  # The holder ended with the subshell's script (its own process list is ended here).
  [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait_until 10 eval "! kill -0 $holder 2>/dev/null"; }
done

# --- windows looked for, and typed text read back, with stand-ins for the X tools ---------------
mkdir -p "$work/bin"
# xdotool: "search" misses the window on its first $MISSES looks (a failing search); "type" puts
# the text into the box, less its last character on the first $CUTS times; "key ctrl+a
# BackSpace" empties the box. xclip -o prints the box.
cat >"$work/bin/xdotool" <<'SH'
#!/usr/bin/env bash
count() { local n; n=$(cat "$STATE/$1" 2>/dev/null || echo 0); echo $((n + 1)) >"$STATE/$1"; echo "$n"; }
case $1 in
  search)
    (($(count searches) >= MISSES)) || { echo "X Error of failed request: BadWindow" >&2; exit 1; }
    echo 4242 ;;
  getwindowname) echo "$WINDOW_NAME" ;;
  type)
    text=${*: -1}
    (($(count typed) >= CUTS)) || text=${text%?}
    printf '%s' "$text" >>"$STATE/box" ;;
  key) [[ " $* " != *" BackSpace "* ]] || : >"$STATE/box" ;;
esac
exit 0
SH
cat >"$work/bin/xclip" <<'SH'
#!/usr/bin/env bash
[[ " $* " == *" -o "* ]] && cat "$STATE/box"
exit 0
SH
chmod +x "$work/bin/xdotool" "$work/bin/xclip"
export STATE=$work/state WINDOW_NAME=系统设置
PATH=$work/bin:$PATH

# misses before the window shows | what window_found must give (none: it fails in bound)
for entry in "0|4242" "3|4242" "1000000|none"; do
  IFS='|' read -r misses want <<<"$entry"
  rm -rf "$STATE"
  mkdir -p "$STATE"
  started=$SECONDS
  found=$(MISSES=$misses window_found 系统设置 3) || found=none
  if [ "$found" != "$want" ]; then
    failed "a window missed by $misses looks: found \"$found\", not \"$want\""
  elif ((SECONDS - started > 10)); then
    failed "a window missed by $misses looks: the look took $((SECONDS - started)) s (bound 3 s)"
  else
    passed "a window missed by $misses looks: $want"
  fi
done

text="您好，这条货还在吗？"
# times the typing comes out cut | whether the text is taken
for entry in "0|taken" "2|taken" "3|refused"; do
  IFS='|' read -r cuts want <<<"$entry"
  rm -rf "$STATE"
  mkdir -p "$STATE"
  typed_now=""
  if CUTS=$cuts demo_type_checked "$text"; then got=taken; else got=refused; fi
  if [ "$got" != "$want" ]; then
    failed "typing cut $cuts times: $got, not $want (the box holds \"$typed_now\")"
  elif [ "$want" = refused ] && [ "$typed_now" != "${text%?}" ]; then
    failed "typing cut $cuts times: refused, but the box's text is given as \"$typed_now\""
  elif [ "$want" = taken ] && [ "$(cat "$STATE/box")" != "$text" ]; then
    failed "typing cut $cuts times: taken, but the box holds \"$(cat "$STATE/box")\""
  else
    passed "typing cut $cuts times: $want"
  fi
done
((failures == 0))
