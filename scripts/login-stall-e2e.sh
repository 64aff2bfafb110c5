#!/usr/bin/env bash
# The real client under Xvfb and openbox against the fake service with its sample data and a chat
# server of the check's own that accepts each connection and then falls silent at one step of
# the login, in turn: it never sends its stream header; it says <proceed/> to STARTTLS and then
# nothing; it sends its side of the TLS handshake one byte a second. The client logs in, gives
# each of the three connections up by itself (its log says which step took too long), says the
# chat is disconnected and connects a fourth time; it is still running, and SIGTERM then ends it
# with status 0. A screenshot of the main window goes to the --shots folder. Exit 0 when all of
# it was seen.
#   --build DIR     build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR     test certificates (default: made afresh in a temporary folder)
#   --shots DIR     where the screenshots go (default: the build folder's screenshots/login-stall)
#   -h, --help      this text
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-lib.sh
demo_shots_check login-stall-e2e.sh login-stall "$@"

mkdir -p "$shots"
demo_sample_start login-stall-e2e.sh loginstall

# The silent chat server: one connection at a time on a port of its own (written to the file
# given), each line of its log one step of a connection. A connection is held until the client
# ends it (at most ten minutes).
read -r -d '' silent_server <<'PY' || true
import socket, ssl, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(sys.argv[1], "w") as port:
    port.write(str(listener.getsockname()[1]))
cert, key = sys.argv[2], sys.argv[3]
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
# The client gives a connection up with a reset (nothing it held goes out later): that is its
# close as much as an orderly end is.
def hold(peer):
    peer.settimeout(600)
    try:
        while peer.recv(4096):
            pass
    except ConnectionResetError:
        pass
def trickle(peer, flight):
    peer.settimeout(1)
    for byte in flight:
        try:
            peer.sendall(bytes([byte]))
            if not peer.recv(4096):
                return True
        except socket.timeout:
            pass
        except (ConnectionResetError, BrokenPipeError):
            return True
    return False
modes = ["no stream header", "silent after proceed", "handshake a byte a second"]
count = 0
while True:
    peer, _ = listener.accept()
    count += 1
    mode = modes[(count - 1) % len(modes)]
    peer.settimeout(30)
    start = time.monotonic()
    try:
        data = read_until(peer, b"", b"<stream:stream", b">")
        if mode != "no stream header":
            peer.sendall(b"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                         b"xmlns:stream='http://etherx.jabber.org/streams' id='s1' "
                         b"from='localhost' version='1.0'><stream:features><starttls "
                         b"xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
                         b"</stream:features>")
            data = read_until(peer, data, b"<starttls", b">")
            peer.sendall(b"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>")
            while len(data) < 5 or len(data) < 5 + (data[3] << 8 | data[4]):
                more = peer.recv(4096)
                if not more:
                    raise EOFError("no ClientHello")
                data += more
        print("reached", mode, count, flush=True)
        if mode == "handshake a byte a second":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            tls = context.wrap_bio(incoming, outgoing, server_side=True)
            incoming.write(data)
            try:
                tls.do_handshake()
            except ssl.SSLWantReadError:
                pass
            if not trickle(peer, outgoing.read()):
                raise EOFError("the whole handshake went out")
        else:
            hold(peer)
        print("closed by the client", count, "after", round(time.monotonic() - start), "s",
              flush=True)
    except Exception as error:
        print("connection", count, "failed:", error, flush=True)
    peer.close()
PY
python3 -c "$silent_server" "$work/chat-port" "$certs/server.crt" "$certs/server.key" \
  >"$work/silent.log" 2>&1 &
demo_track $!
wait_until 20 test -s "$work/chat-port" || fail "the silent chat server did not start"

demo_make_profile "$work/xdg" "$demo_https_port" "$certs/ca.crt" "XmppPort=$(cat "$work/chat-port")"
"$profile" --user "$user" --password "$password"
QT_QPA_PLATFORM=xcb setsid "$tovan" >"$work/tovan.log" 2>&1 &
client=$!
wait_until 60 log_has 'main window shown' || fail "no main window"
wait_until 60 log_has 'account login success' || fail "no login"

closed() { (($(grep -c '^closed by the client' "$work/silent.log" || true) >= $1)); }
accepted() { (($(grep -c '^reached' "$work/silent.log" || true) >= $1)); }
client_running() { kill -0 "$client" 2>/dev/null; }
# Each step may take 15 s; the pauses before connecting again are 2, 4 and 8 s.
wait_until 90 accepted 4 || {
  client_running || fail "the client ended: $(tail -n 3 "$work/tovan.log")"
  fail "the client did not give up three silent connections and connect again: $(cat "$work/silent.log")"
}
closed 3 || fail "a silent connection was not ended by the client: $(cat "$work/silent.log")"
client_running || fail "the client ended: $(tail -n 3 "$work/tovan.log")"
given_up=$(client_log | grep -c 'over the login.*the connection is given up' || true)
((given_up >= 3)) || fail "the client's log names $given_up steps that took too long, not 3"
log_has 'xchat disconnected' || fail "the main window was not told that the chat is disconnected"
echo "three silent chat connections given up by the client, each after its step's time limit:"
grep '^closed by the client' "$work/silent.log"
echo "the client runs, says the chat is disconnected and connected a fourth time"
shot disconnected

demo_stop_sample_client login-stall-e2e.sh
echo "client ended with status 0"
