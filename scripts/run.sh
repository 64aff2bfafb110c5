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

# The demo's servers on loopback, with their certificates, sample board and chat accounts.
demo_start_servers "$demo" "$build/tests/fakeservice/tovan-fakeservice" ||
  fail "the demo servers did not start"
xmpp_port=$demo_xmpp_port

# The demo profile: separate settings, data and cache folders.
demo_make_profile "$demo/profile" "$demo_https_port" "$demo/certs/ca.crt" \
  "XmppPort=$xmpp_port" "ContactText=客服热线：400-000-0000（演示）"

echo
echo "Demo service on https://localhost:$demo_https_port, XMPP on 127.0.0.1:$xmpp_port"
echo "Demo members (user / password: what each may do; every member can chat with every poster):"
sed -n 's/^rights /  /p' "$demo_fake_log"
echo "A new freight message appears every few seconds. Close the client to stop the demo."
echo

status=0
"$tovan" || status=$?
exit "$status"
