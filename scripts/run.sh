#!/usr/bin/env bash
# Builds Tovan (release, in build-release, reused on later runs) and starts it.
#   bash scripts/run.sh                 a demo on this machine: the fake freight service with a
#                                       live sample board and a throwaway XMPP server (prosody)
#                                       on 127.0.0.1, and the client with a demo profile of its
#                                       own (your own settings and data are not touched)
#   bash scripts/run.sh --host NAME     the client against the service at NAME; no demo
# Closing the client stops the demo servers.
set -euo pipefail
cd "$(dirname "$0")/.."

host=""
while (($#)); do
  case "$1" in
    --host) host=${2:?--host needs a name}; shift 2 ;;
    --host=*) host=${1#*=}; shift ;;
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVAN_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tovan tovan-fakeservice
tovan=$build/app/tovan

if [ -n "$host" ]; then
  exec "$tovan" --host="$host"
fi

# --- the demo ------------------------------------------------------------------------------
source scripts/demo-lib.sh
demo=$PWD/$build/demo
mkdir -p "$demo"
trap demo_stop_all EXIT
trap 'exit 130' INT TERM

fail() {
  echo "run.sh: $*" >&2
  exit 1
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Certificates made for the demo: its own CA, trusted by the demo profile only.
[ -s "$demo/certs/ca.crt" ] || bash tests/certs/make-test-certs.sh "$demo/certs" >/dev/null

# prosody, a fresh one each run, on loopback only.
xmpp=$demo/prosody
rm -rf "$xmpp"
mkdir -p "$xmpp/data" "$xmpp/certs"
cp "$demo/certs/server.crt" "$xmpp/certs/localhost.crt"
cp "$demo/certs/server.key" "$xmpp/certs/localhost.key"
xmpp_port=$(free_port)
run_as_root=false
[ "$(id -u)" -eq 0 ] && run_as_root=true
cat >"$xmpp/prosody.cfg.lua" <<LUA
pidfile = "$xmpp/prosody.pid"
data_path = "$xmpp/data"
log = { info = "$xmpp/prosody.log" }
run_as_root = $run_as_root
interfaces = { "127.0.0.1" }
local_interfaces = { "127.0.0.1" }
c2s_interfaces = { "127.0.0.1" }
c2s_ports = { $xmpp_port }
c2s_direct_tls_ports = { }
legacy_ssl_ports = { }
s2s_ports = { }
http_ports = { }
https_ports = { }
component_ports = { }
modules_enabled = { "roster", "saslauth", "tls", "disco", "ping", "presence", "message", "iq", "posix", "admin_shell", "admin_socket" }
modules_disabled = { "s2s", "s2s_auth_certs", "offline" }
authentication = "internal_hashed"
storage = "internal"
c2s_require_encryption = true
allow_registration = false
certificates = "$xmpp/certs"
ssl = { certificate = "$xmpp/certs/localhost.crt", key = "$xmpp/certs/localhost.key" }
VirtualHost "localhost"
LUA
prosody --config "$xmpp/prosody.cfg.lua" -F >"$xmpp/console.log" 2>&1 </dev/null &
demo_track $!
wait_until 20 port_open "$xmpp_port" || fail "prosody did not start (see $xmpp/prosody.log)"

# The fake freight service with its sample board, publishing a new message every 4 seconds and
# announcing it through prosody.
fake_log=$demo/fakeservice.log
demo_start_fake "$build/tests/fakeservice/tovan-fakeservice" "$demo/certs" "$fake_log" \
  "$(free_port)" --sample-data --publish-every 4 --prosody-config "$xmpp/prosody.cfg.lua" ||
  fail "the fake service did not start (see $fake_log)"
wait_until 60 grep -q '^member ' "$fake_log" || fail "the fake service has no members"

# The same members in prosody, for chat and pushes.
members=()
while read -r _ user _ password; do
  members+=("$user / $password")
  prosodyctl --config "$xmpp/prosody.cfg.lua" register "$user" localhost "$password" >/dev/null
done < <(grep '^member ' "$fake_log")

# The demo profile: separate settings, data and cache folders.
demo_make_profile "$demo/profile" "$demo_https_port" "$demo/certs/ca.crt" \
  "XmppPort=$xmpp_port" "ContactText=客服热线：400-000-0000（演示）"

echo
echo "Demo service on https://localhost:$demo_https_port, XMPP on 127.0.0.1:$xmpp_port"
echo "Demo members (user / password):"
for member in "${members[@]}"; do echo "  $member"; done
echo "A new freight message appears every few seconds. Close the client to stop the demo."
echo

status=0
"$tovan" || status=$?
exit "$status"
