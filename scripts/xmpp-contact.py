#!/usr/bin/env python3
"""A contact at a chat server that is not Tovan: a raw XMPP client of its own (STARTTLS, SASL
PLAIN, a bound resource, available presence) for the real-client checks, which count what another
XMPP program receives from the member.

It logs in, says it is online, sends one chat message when asked to (--to, --text) and then stays
online, writing each line of what happens to the --log file as it happens:
  online                    logged in, presence taken by the server
  sent TEXT                 the message went out and the server has taken it
  from JID: TEXT            a chat message with a body came in
  error from JID: NAME      an error came back (its condition)
  link lost                 the server closed the stream or the connection (exit 1)
  closed                    SIGTERM: the stream was closed as a client goes offline (exit 0)
Exit 1 also when the login fails (its reason on stderr), 2 for a wrong command line.
"""
import argparse
import base64
import select
import signal
import socket
import ssl
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

from options_lib import parse_arguments

STREAM = "http://etherx.jabber.org/streams"
TLS = "urn:ietf:params:xml:ns:xmpp-tls"
SASL = "urn:ietf:params:xml:ns:xmpp-sasl"
BIND = "urn:ietf:params:xml:ns:xmpp-bind"
STANZAS = "urn:ietf:params:xml:ns:xmpp-stanzas"
CLIENT = "jabber:client"


class LinkLost(Exception):
    pass


class Stream:
    def __init__(self, sock, domain, timeout):
        self.sock = sock
        self.domain = domain
        self.timeout = timeout
        self.stanzas = []
        self.stop = False
        self.restart()

    def restart(self):
        """A new stream on the same link (at the start, after TLS and after SASL)."""
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.depth = 0
        self.root = None
        self.send("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                  "xmlns:stream='%s' to=%s version='1.0'>" % (STREAM, quoteattr(self.domain)))

    def send(self, text):
        self.sock.sendall(text.encode("utf-8"))

    def feed(self, data):
        self.parser.feed(data)
        for event, element in self.parser.read_events():
            if event == "start":
                self.depth += 1
                if self.depth == 1:
                    self.root = element
            else:
                self.depth -= 1
                if self.depth == 0:
                    raise LinkLost("the server ended the stream")
                if self.depth == 1:
                    self.stanzas.append(element)
                    self.root.remove(element)

    def read_some(self, wait):
        """Reads what the link holds, waiting at most `wait` seconds for something."""
        pending = isinstance(self.sock, ssl.SSLSocket) and self.sock.pending()
        if not pending:
            ready, _, _ = select.select([self.sock], [], [], wait)
            if not ready:
                return
        try:
            data = self.sock.recv(65536)
        except ssl.SSLWantReadError:
            return
        except OSError as error:
            raise LinkLost(str(error))
        if not data:
            raise LinkLost("the connection was closed")
        self.feed(data)

    def next_stanza(self, wanted, what):
        """The first top-level element for which wanted(element) holds; the others are kept."""
        remaining = self.timeout
        step = 0.2
        while True:
            for element in self.stanzas:
                if wanted(element):
                    self.stanzas.remove(element)
                    return element
            if self.stop:
                raise LinkLost("ended while waiting for " + what)
            if remaining <= 0:
                raise LinkLost("no " + what + " in time")
            self.read_some(step)
            remaining -= step


def tag(name, ns):
    return "{%s}%s" % (ns, name)


def login(args, log):
    sock = socket.create_connection(("127.0.0.1", args.port), timeout=args.timeout)
    sock.settimeout(None)
    stream = Stream(sock, args.domain, args.timeout)
    features = stream.next_stanza(lambda e: e.tag == tag("features", STREAM), "features")
    if features.find(tag("starttls", TLS)) is None:
        raise LinkLost("the server offers no STARTTLS")
    stream.send("<starttls xmlns='%s'/>" % TLS)
    stream.next_stanza(lambda e: e.tag == tag("proceed", TLS), "TLS proceed")
    context = ssl.create_default_context(cafile=args.ca)
    stream.sock = context.wrap_socket(sock, server_hostname=args.domain)
    stream.restart()
    stream.next_stanza(lambda e: e.tag == tag("features", STREAM), "features after TLS")
    secret = base64.b64encode(("\0%s\0%s" % (args.user, args.password)).encode("utf-8"))
    stream.send("<auth xmlns='%s' mechanism='PLAIN'>%s</auth>" % (SASL, secret.decode()))
    answer = stream.next_stanza(lambda e: e.tag in (tag("success", SASL), tag("failure", SASL)),
                                "SASL answer")
    if answer.tag != tag("success", SASL):
        raise LinkLost("the server refused the password")
    stream.restart()
    stream.next_stanza(lambda e: e.tag == tag("features", STREAM), "features after SASL")
    stream.send("<iq type='set' id='bind1'><bind xmlns='%s'><resource>%s</resource></bind></iq>"
                % (BIND, escape(args.resource)))
    bound = stream.next_stanza(lambda e: e.get("id") == "bind1", "bind result")
    if bound.get("type") != "result":
        raise LinkLost("the server refused the resource")
    stream.send("<presence/>")
    ping(stream, "online")
    log("online")
    return stream


def ping(stream, name):
    """Waits until the server has taken everything sent before (it answers in order)."""
    stream.send("<iq type='get' id=%s to=%s><ping xmlns='urn:xmpp:ping'/></iq>"
                % (quoteattr(name), quoteattr(stream.domain)))
    stream.next_stanza(lambda e: e.tag == tag("iq", CLIENT) and e.get("id") == name,
                       "answer to ping " + name)


def report(stanza, log):
    if stanza.tag != tag("message", CLIENT):
        return
    sender = stanza.get("from", "")
    if stanza.get("type") == "error":
        error = stanza.find(tag("error", CLIENT))
        names = [child.tag.split("}")[-1] for child in (error if error is not None else [])
                 if child.tag.startswith("{%s}" % STANZAS) and not child.tag.endswith("}text")]
        log("error from %s: %s" % (sender, ",".join(names) or "?"))
        return
    body = stanza.find(tag("body", CLIENT))
    if body is not None and body.text:
        log("from %s: %s" % (sender, body.text))


def main():
    options = argparse.ArgumentParser(description=__doc__,
                                      formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("--port", type=int, required=True, help="the chat server's port")
    options.add_argument("--ca", required=True, help="the CA file that vouches for the server")
    options.add_argument("--user", required=True)
    options.add_argument("--password", required=True)
    options.add_argument("--domain", default="localhost")
    options.add_argument("--resource", default="contact")
    options.add_argument("--to", help="the member (user name) the message goes to")
    options.add_argument("--text", help="the message's text")
    options.add_argument("--log", required=True, help="the file the lines above are added to")
    options.add_argument("--timeout", type=float, default=30,
                         help="seconds each step of the login may take (default 30)")
    args = parse_arguments(options)
    if (args.to is None) != (args.text is None):
        options.error("--to and --text go together")

    out = open(args.log, "a", encoding="utf-8")

    def log(line):
        out.write(line + "\n")
        out.flush()

    state = {"stream": None, "stop": False}

    def on_term(*_):
        state["stop"] = True
        if state["stream"]:
            state["stream"].stop = True

    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    try:
        stream = login(args, log)
        state["stream"] = stream
        stream.stop = state["stop"]
        if args.to is not None:
            stream.send("<message type='chat' to=%s id='contact1'><body>%s</body></message>"
                        % (quoteattr(args.to + "@" + args.domain), escape(args.text)))
            ping(stream, "sent")
            log("sent " + args.text)
        while not stream.stop:
            for stanza in stream.stanzas:
                report(stanza, log)
            stream.stanzas.clear()
            stream.read_some(0.2)
        for stanza in stream.stanzas:
            report(stanza, log)
        stream.send("<presence type='unavailable'/></stream:stream>")
        log("closed")
        return 0
    except (LinkLost, OSError, ssl.SSLError) as error:
        if state["stream"] is None:
            print("xmpp-contact.py: no login: %s" % error, file=sys.stderr)
        log("link lost" if state["stream"] else "no login")
        return 1


if __name__ == "__main__":
    sys.exit(main())
