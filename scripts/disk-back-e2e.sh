#!/usr/bin/env bash
# The real client under Xvfb and openbox against the demo servers: a chat message that waited
# while the data folder could not be written is written once the disk is back, and after SIGKILL
# and a restart reaches another chat program (not this client) exactly once. Twice, with the data
# folder read-only (a read-only bind mount) and with it full (a small file system filled up), each
# in a mount namespace of this script's own that both runs of the client share:
#   1. the member's chat server stops (the link is dead) and the data folder goes bad; a message
#      typed into the chat window and sent stands with " （未送达，连接恢复后自动重发）";
#   2. the folder is writable again (remounted read-write, or the space freed): the file of waiting
#      chat messages ("ChatOutbox") holds the message within the client's retry period and the log
#      says the files are written again (the status bar's "数据已恢复保存");
#   3. SIGKILL; the chat server starts again; the client starts again on the same profile: the
#      message reaches the contact's own chat program once, and no second copy comes by the time
#      the client has ended, the server having answered the contact's probe after that.
# The log folder inside the data folder stays writable (the check reads the client's log there).
# Needs a mount namespace (root, or a user namespace); without one it says SKIPPED and exits 77.
# Screenshots go to the --shots folder; look at them. Exit 0 when all of it was seen.
#   --build DIR    build folder holding app/tovan and the test programs (default: build-release)
#   --certs DIR    test certificates (default: made afresh in a temporary folder)
#   --shots DIR    where the screenshots go (default: the build folder's screenshots/disk-back)
#   -h, --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/demo-lib.sh
demo_shots_check disk-back-e2e.sh disk-back "$@"

# A mount namespace held by a process of this script's, entered by every command that works in
# it: as root, or in a user namespace of its own (sets namespace and enter_options).
if unshare -m true 2>/dev/null; then
  namespace=(unshare -m --propagation private) enter_options=(-m)
elif unshare -rm true 2>/dev/null; then
  namespace=(unshare -rm --propagation private) enter_options=(-U -m --preserve-credentials)
else
  echo "disk-back-e2e.sh: SKIPPED: no mount namespace can be made here"
  exit 77
fi

mkdir -p "$shots"
demo_sample_start disk-back-e2e.sh disk-back chat
read -r _ member _ password < <(grep '^member demo ' "$demo_fake_log")
read -r _ contact _ contact_password < <(grep '^member carrier ' "$demo_fake_log")
[ -n "${member:-}" ] && [ -n "${contact:-}" ] || fail "sample members missing"

# The contact's chat program: a small XMPP client (TLS, SASL PLAIN, a resource of its own) that
# says "online" once its presence went out, optionally writes one chat message, then prints
# "from JID: TEXT" for every chat message with a text. SIGUSR1 asks the server for a reply to a
# probe; the reply is printed "synced N" (N counts the probes), so whatever the server had sent
# before the reply has been printed by then. Ends with "closed" when the server ends the stream.
# Arguments: port, CA file, user, password, output file, [to, text].
counter_program=$(
  cat <<'PY'
import base64, signal, socket, ssl, sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

port, ca, user, password, out_path = sys.argv[1:6]
hello = sys.argv[6:8]
out = open(out_path, "a", buffering=1, encoding="utf-8")
STREAM = "{http://etherx.jabber.org/streams}"
CLIENT = "{jabber:client}"
probes = 0
signal.signal(signal.SIGUSR1, lambda *_: globals().__setitem__("probes", probes + 1))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))


class Stream:
    def __init__(self, sock):
        self.sock = sock
        self.restart()

    def restart(self):
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.depth = 0
        self.send("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
                  "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")

    def send(self, text):
        self.sock.sendall(text.encode("utf-8"))

    # The next element under the stream; None when nothing came within a moment.
    def next(self):
        while True:
            for event, element in self.parser.read_events():
                self.depth += 1 if event == "start" else -1
                if event == "end" and self.depth == 1:
                    return element
                if event == "end" and self.depth == 0:
                    raise EOFError
            try:
                data = self.sock.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                return None
            if not data:
                raise EOFError
            self.parser.feed(data)

    def expect(self, tag):
        for _ in range(100):  # 20 s
            element = self.next()
            if element is not None:
                if element.tag != tag:
                    raise RuntimeError("expected %s, got %s" % (tag, element.tag))
                return element
        raise RuntimeError("no %s in time" % tag)


try:
    sock = socket.create_connection(("127.0.0.1", int(port)), timeout=20)
    sock.settimeout(0.2)
    stream = Stream(sock)
    stream.expect(STREAM + "features")
    stream.send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>")
    stream.expect("{urn:ietf:params:xml:ns:xmpp-tls}proceed")
    sock.settimeout(20)  # the handshake as a whole
    stream.sock = ssl.create_default_context(cafile=ca).wrap_socket(sock, server_hostname="localhost")
    stream.sock.settimeout(0.2)
    stream.restart()
    stream.expect(STREAM + "features")
    plain = base64.b64encode(("\0%s\0%s" % (user, password)).encode()).decode()
    stream.send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>%s</auth>" % plain)
    stream.expect("{urn:ietf:params:xml:ns:xmpp-sasl}success")
    stream.restart()
    stream.expect(STREAM + "features")
    stream.send("<iq type='set' id='bind'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                "<resource>counter</resource></bind></iq>")
    bound = stream.expect(CLIENT + "iq")
    if bound.get("type") != "result":
        raise RuntimeError("no resource bound")
    stream.send("<presence/>")
    out.write("online\n")
    if len(hello) == 2:
        stream.send("<message type='chat' to=%s id='hello'><body>%s</body></message>"
                    % (quoteattr(hello[0] + "@localhost"), escape(hello[1])))
    sent = 0
    while True:
        while sent < probes:
            sent += 1
            stream.send("<iq type='get' id='probe-%d' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>"
                        % sent)
        element = stream.next()
        if element is None:
            continue
        if element.tag == CLIENT + "message":
            body = element.find(CLIENT + "body")
            if body is not None and body.text:
                out.write("from %s: %s\n" % (element.get("from"), body.text))
            elif element.get("type") == "error":
                out.write("error from %s\n" % element.get("from"))
        elif element.tag == CLIENT + "iq":
            if element.get("type") == "result" and (element.get("id") or "").startswith("probe-"):
                out.write("synced %s\n" % element.get("id")[len("probe-"):])
            elif element.get("type") in ("get", "set"):
                stream.send("<iq type='result' id=%s to=%s/>"
                            % (quoteattr(element.get("id") or ""), quoteattr(element.get("from") or "")))
        element.clear()
except EOFError:
    out.write("closed\n")
except Exception as error:  # said, for the check's message
    out.write("failed: %s\n" % error)
    sys.exit(1)
PY
)

# Starts the contact's program with its output in $1 (further arguments: whom to write and what);
# sets counter and counter_out; waits until it is online.
start_counter() {
  counter_out=$1
  shift
  : >"$counter_out"
  python3 -c "$counter_program" "$demo_xmpp_port" "$certs/ca.crt" "$contact" "$contact_password" \
    "$counter_out" "$@" &
  counter=$!
  demo_track "$counter"
  probes=0
  wait_until 30 grep -qx -e online -e 'failed: .*' -e closed "$counter_out" &&
    grep -qx online "$counter_out" ||
    fail "the contact's chat program did not log in: $(cat "$counter_out")"
}
# How many copies of the text $1 the contact's program received from the member.
copies() { grep -cxF -- "from $member@localhost/VD: $1" "$counter_out" || true; }
received() { (($(copies "$1") >= 1)); }
# Everything the server had for the contact before now has reached his program.
sync_counter() {
  probes=$((probes + 1))
  kill -USR1 "$counter"
  wait_until 20 grep -qx "synced $probes" "$counter_out" ||
    fail "the chat server did not answer the contact's probe ($(tail -n 3 "$counter_out"))"
}


# Whether the holder runs in a mount namespace of its own (unshare has made it).
namespace_own() {
  local own
  own=$(readlink "/proc/$holder/ns/mnt") && [ "$own" != "$(readlink "/proc/$$/ns/mnt")" ]
}
# Runs a command in the namespace, in this folder (entering it starts at its root).
in_namespace() { nsenter -t "$holder" "${enter_options[@]}" --wd="$PWD" "$@"; }
# The data folder as the client sees it, read from outside through the namespace's holder.
seen_data() { echo "/proc/$holder/root$data"; }
# Whether the file of waiting chat messages, as the client sees it, holds the text $1 for the
# member.
outbox_holds() {
  python3 - "$(seen_data)/ChatOutbox" "$member" "$1" <<'PY' 2>/dev/null
import json, sys
for entry in json.load(open(sys.argv[1], encoding="utf-8"))["members"]:
    if entry["member"] == sys.argv[2] and any(m["text"] == sys.argv[3] for m in entry["messages"]):
        sys.exit(0)
sys.exit(1)
PY
}
outbox_lacks() { ! outbox_holds "$1"; }
# A byte written into the data folder (an empty file fits on a full disk).
folder_writable() {
  in_namespace sh -c 'printf x >"$1/.probe"; made=$?; rm -f "$1/.probe"; exit $made' probe "$data" 2>/dev/null
}
folder_unwritable() { ! folder_writable; }

# Starts the client in the namespace (output in $work/tovan-$variant.log); sets client. Waits
# until its window is shown, it is logged in and online at the chat server.
start_client() {
  local shown logins connected
  shown=$(log_count 'main window shown')
  logins=$(log_count 'account login success')
  connected=$(log_count 'xchat connected')
  QT_QPA_PLATFORM=xcb setsid nsenter -t "$holder" "${enter_options[@]}" --wd="$PWD" "$tovan" \
    >>"$work/tovan-$variant.log" 2>&1 &
  client=$!
  demo_track "$client"
  wait_until 60 count_above 'main window shown' "$shown" || fail "$variant: no main window"
  wait_until 60 count_above 'account login success' "$logins" || fail "$variant: no login"
  wait_until 60 count_above 'xchat connected' "$connected" || fail "$variant: the chat did not connect"
  wait_until 30 demo_xmpp_available "$demo_xmpp_config" "$member@localhost/VD" ||
    fail "$variant: the client is not online at the chat server"
}

chat_window() { demo_client_window 聊天; }
# A click into the chat window right of its contact list: at the height $1 counted from its
# bottom (its input), or from its top when negative (its conversation).
click_chat() {
  local w h y
  chat=$(chat_window) || return 1
  demo_activate "$chat" || return 1
  read -r _ _ w h < <(geometry "$chat")
  if (($1 >= 0)); then y=$((h - $1)); else y=$((-$1)); fi
  xdotool mousemove --sync --window "$chat" $((129 + (w - 129) / 2)) "$y" click 1
}
click_input() { click_chat $((41 + 46)); }
# Whether the conversation shows a line $2 under a heading that ends with $1 (the sender and any
# mark), its text taken as a member would (select all, copy) into shown_now.
conversation_shows() {
  click_chat -$((h_third)) || return 1
  printf '(nothing copied)' | xclip -selection clipboard -loops 1 2>/dev/null
  xdotool key --clearmodifiers ctrl+a ctrl+c
  shown_now=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  awk -v heading="$1" -v text="$2" '
    { sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
    under && $0 == text { found = 1 }
    { under = length($0) >= length(heading) && substr($0, length($0) - length(heading) + 1) == heading }
    END { exit !found }' <<<"$shown_now"
}

waiting_mark=' （未送达，连接恢复后自动重发）'

# One round: the data folder made bad as $1 says (read-only or full), a message sent meanwhile.
round() {
  variant=$1
  local text="kept through a $variant disk" written_again start_ms problems=()
  echo "== $variant"
  # A profile of its own, the account saved.
  demo_make_profile "$work/xdg-$variant" "$demo_https_port" "$certs/ca.crt" "XmppPort=$demo_xmpp_port"
  "$profile" --user "$member" --password "$password"
  data=$XDG_DATA_HOME/dorimel
  mkdir -p "$data/logs"
  chmod 700 "$data" "$data/logs"
  # The namespace's holder; ended with the script (or at the round's end).
  "${namespace[@]}" sleep infinity &
  holder=$!
  demo_track "$holder"
  wait_until 10 namespace_own || fail "$variant: no mount namespace"
  if [ "$variant" = full ]; then
    # The data folder on a small file system holding a copy of it; the real log folder inside.
    in_namespace sh -ec '
      data=$1 side=$2
      mkdir -p "$side/logs" "$side/copy"
      mount --bind "$data/logs" "$side/logs"
      (cd "$data" && tar --exclude=./logs -cf - .) | (cd "$side/copy" && tar -xf -)
      mount -t tmpfs -o size=1m,mode=700 tmpfs "$data"
      (cd "$side/copy" && tar -cf - .) | (cd "$data" && tar -xf -)
      mkdir -p "$data/logs"
      mount --bind "$side/logs" "$data/logs"' full "$data" "$work/side-$variant" ||
      fail "$variant: the small file system could not be made"
  fi

  start_client
  # The contact writes first: the chat window opens with him.
  start_counter "$work/counter-$variant-1.log" "$member" "hello from $contact"
  wait_until 30 chat_window >/dev/null || fail "$variant: no chat window after the contact's message"
  chat=$(chat_window)
  read -r _ _ _ h_third < <(geometry "$chat")
  h_third=$((h_third / 3))
  wait_until 10 conversation_shows "$contact:" "hello from $contact" ||
    fail "$variant: the conversation does not show the contact's message (it shows \"$shown_now\")"

  # 1. The link dead, then the folder bad.
  local lost told
  told=$(log_count 'files cannot be written, the member is told')
  lost=$(log_count 'xchat disconnected')
  demo_stop_prosody || fail "$variant: the chat server did not stop"
  wait_until 30 count_above 'xchat disconnected' "$lost" || fail "$variant: the client did not lose its chat"
  wait_until 10 ended "$counter" || fail "$variant: the contact's program stayed connected"
  if [ "$variant" = read-only ]; then
    # A read-only view of the data folder over it; the real log folder inside it again.
    in_namespace sh -ec '
      data=$1 side=$2
      mkdir -p "$side/logs"
      mount --bind "$data/logs" "$side/logs"
      mount --bind "$data" "$data"
      mount -o remount,bind,ro "$data"
      mount --bind "$side/logs" "$data/logs"' read-only "$data" "$work/side-$variant" ||
      fail "$variant: the read-only bind mount could not be made"
  else
    in_namespace sh -c 'dd if=/dev/zero of="$1/filler" bs=64k; dd if=/dev/zero of="$1/filler-tail" bs=1' \
      fill "$data" >/dev/null 2>&1 || true
  fi
  folder_unwritable || fail "$variant: the data folder can still be written"
  for try in 1 2 3; do
    click_input
    demo_type_checked "$text" && break
    ((try < 3)) || fail "$variant: typing into the chat input failed (it holds \"$typed_now\")"
  done
  xdotool key Return
  wait_until 20 conversation_shows "$member:$waiting_mark" "$text" ||
    fail "$variant: the sent message does not stand as waiting (the conversation shows \"$shown_now\")"
  wait_until 20 count_above 'files cannot be written, the member is told' "$told" ||
    fail "$variant: the client did not tell that its files cannot be written"
  outbox_lacks "$text" || fail "$variant: the message reached a folder that cannot be written"
  shot "$variant-waiting"
  echo "$variant: the message stands as waiting; the data folder cannot be written"

  # 2. The disk back.
  written_again=$(log_count 'files are written again')
  if [ "$variant" = read-only ]; then
    in_namespace mount -o remount,bind,rw "$data" || fail "$variant: the folder could not be made writable"
  else
    in_namespace rm -f "$data/filler" "$data/filler-tail" || fail "$variant: the space could not be freed"
  fi
  folder_writable || fail "$variant: the data folder is still not writable"
  start_ms=$(date +%s%3N)
  if wait_until 30 outbox_holds "$text"; then
    echo "$variant: the waiting message reached the disk $(($(date +%s%3N) - start_ms)) ms after it was back"
  else
    problems+=("the waiting message was not written within 30 s of the disk being back")
  fi
  # The other files failed too; each is tried again within its own retry period.
  if wait_until 15 count_above 'files are written again' "$written_again"; then
    echo "$variant: the log says the files are written again (\"数据已恢复保存\")"
  else
    problems+=("the client did not say its files are written again")
  fi
  shot "$variant-disk-back"

  # 3. SIGKILL, the link back, a restart on the same profile.
  kill -KILL "$client"
  wait "$client" 2>/dev/null || true
  client=""
  demo_run_prosody || fail "$variant: the chat server did not start again"
  start_counter "$work/counter-$variant-2.log"
  start_client
  # The client sends what waits as soon as it is logged in.
  if wait_until 30 received "$text"; then
    # Delivered: the client forgets it, ends, and the server has nothing more for the contact.
    wait_until 30 outbox_lacks "$text" || problems+=("the delivered message still waits in the file")
    shot "$variant-delivered"
    demo_end_client disk-back-e2e.sh
    client=""
    sync_counter
  else
    shot "$variant-not-delivered"
  fi
  local count
  count=$(copies "$text")
  echo "$variant: the contact received $count of 1"
  ((count == 1)) || problems+=("the contact received the message $count times, not once")
  if [ -n "$client" ]; then
    demo_end_client disk-back-e2e.sh
    client=""
  fi
  kill "$counter" "$holder" 2>/dev/null || true
  wait "$counter" "$holder" 2>/dev/null || true
  if ((${#problems[@]})); then
    local problem
    for problem in "${problems[@]}"; do echo "disk-back-e2e.sh: $variant: $problem" >&2; done
    failed_rounds+=("$variant")
    return 0
  fi
  echo "$variant: after the disk came back, SIGKILL and a restart the message arrived once"
}

# Both rounds run, the second also when the first lost the message: each says what it saw.
failed_rounds=()
round read-only
round full
((${#failed_rounds[@]} == 0)) ||
  fail "the waiting message was not kept through the disk's return, a kill and a restart: ${failed_rounds[*]}"
echo "a waiting message survived a read-only and a full data folder, a kill and a restart"
