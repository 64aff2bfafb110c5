#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data and a chat
# server of the check's own that offers STARTTLS, says <proceed/> and answers each ClientHello
# with a fatal alert record (15 03 03 00 02 02 28). The client logs in, the chat connection fails
# and is tried again three times, the client is still running and its log says the chat is
# disconnected; SIGTERM then ends it with status 0. A screenshot of the main window goes to the
# --shots folder. Exit 0 when all of it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/tls-refusal)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_shots_check tls-refusal-e2e.sh tls-refusal "$@"

mkdir -p "$shots"
demo_sample_start tls-refusal-e2e.sh tlsrefusal

# The refusing chat server: one connection at a time on a port of its own (written to the file
# given), each line of its log one step of a connection.
read -r -d '' refusing_server <<'PY' || true
import socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(sys.argv[1], "w") as port:
    port.write(str(listener.getsockname()[1]))
def read_until(peer, data, first, last):
    while True:
        at = data.find(first)
        end = data.find(last, at) if at >= 0 else -1
        if end >= 0:
            return data[end + len(last):]
        more = peer.recv(4096)
        if not more:
            raise EOFError("closed early")
        data += more
count = 0
while True:
    peer, _ = listener.accept()
    count += 1
    peer.settimeout(30)
    try:
        data = read_until(peer, b"", b"<stream:stream", b">")
        peer.sendall(b"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                     b"xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='localhost' "
                     b"version='1.0'><stream:features><starttls "
                     b"xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
                     b"</stream:features>")
        data = read_until(peer, data, b"<starttls", b">")
        peer.sendall(b"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>")
        while len(data) < 5:
            more = peer.recv(4096)
            if not more:
                raise EOFError("no ClientHello")
            data += more
        peer.sendall(bytes([0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28]))
        print("alert sent", count, flush=True)
        while peer.recv(4096):
            pass
        print("closed by the client", count, flush=True)
    except Exception as error:
        print("connection", count, "failed:", error, flush=True)
    peer.close()
PY
python3 -c "$refusing_server" "$work/chat-port" >"$work/refusing.log" 2>&1 &
demo_track $!
wait_until 20 test -s "$work/chat-port" || fail "the refusing chat server did not start"

demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$(cat "$work/chat-port")"
"$profile" --user "$user" --password "$password"
QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"

refused() { (($(grep -c '^closed by the client' "$work/refusing.log" || true) >= $1)); }
client_running() { kill -0 "$client" 2>/dev/null; }
# The pauses before connecting again are 2, 4 and 8 s.
wait_until 60 refused 3 || {
  client_running || fail "the client ended after the chat server's alert: $(tail -n 3 "$work/tovan.log")"
  fail "the client did not connect again three times: $(cat "$work/refusing.log")"
}
client_running || fail "the client ended: $(tail -n 3 "$work/tovan.log")"
log_has 'xchat disconnected' || fail "the main window was not told that the chat is disconnected"
echo "three connections refused with a fatal alert; the client runs and says the chat is disconnected"
shot disconnected

demo_stop_sample_client tls-refusal-e2e.sh
echo "client ended with status 0"
