#include "tests/chat/TlsRefusingServer.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long the server waits for the client's next bytes before it calls the connection stuck.
constexpr int kWaitMs = 10000;
// How long a silent ending holds the connection for the client to end it: longer than any test
// waits for the client, so that only the client's own bound ends it.
constexpr int kHoldMs = 120000;

const char kStreamStart[] =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='localhost' version='1.0'>";
const char kTlsOffer[] =
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>";
const char kProceed[] = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
const char kLoginOffer[] =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";
const char kLoginAccepted[] = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
const char kBindOffer[] =
    "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
    "<sm xmlns='urn:xmpp:sm:3'/></stream:features>";
// A fatal alert record in the clear: handshake failure (40).
const std::string kFatalAlert("\x15\x03\x03\x00\x02\x02\x28", 7);

// One accepted connection: blocking reads bounded by kWaitMs and by the server's stop.
class Peer {
public:
    Peer(int fd, int stopFd) : mFd(fd), mStopFd(stopFd) {}
    ~Peer() { close(); }

    void close() {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    bool send(const std::string& bytes) {
        return mFd >= 0 &&
               ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Some bytes (appended to `into`); false at the end, an error, the stop or the time limit.
    bool read(std::string& into, int waitMs = kWaitMs) {
        pollfd watched[2] = {{mFd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
        if (::poll(watched, 2, waitMs) <= 0 || watched[1].revents != 0)
            return false;
        char buffer[16384];
        const ssize_t got = ::recv(mFd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            mClosedByClient = true;
            return false;
        }
        into.append(buffer, std::size_t(got));
        return true;
    }
    // Reads until `text` holds `first` and then `last` after it; the rest stays in `text`.
    bool readUntil(const std::string& first, const std::string& last) {
        for (;;) {
            const std::size_t at = mText.find(first);
            const std::size_t end = at == std::string::npos ? at : mText.find(last, at);
            if (end != std::string::npos) {
                mText.erase(0, end + last.size());
                return true;
            }
            if (!read(mText))
                return false;
        }
    }
    // One TLS record (header and body) as the client sent it.
    bool readRecord(std::string& record) {
        while (mText.size() < 5 || mText.size() < 5 + ((std::size_t(std::uint8_t(mText[3])) << 8) |
                                                       std::uint8_t(mText[4]))) {
            if (!read(mText))
                return false;
        }
        const std::size_t length =
            5 + ((std::size_t(std::uint8_t(mText[3])) << 8) | std::uint8_t(mText[4]));
        record = mText.substr(0, length);
        mText.erase(0, length);
        return true;
    }
    // Waits for the client to close its end (what it sends meanwhile is dropped); false when
    // it did not within the time limit.
    bool waitForClose() {
        std::string ignored;
        while (read(ignored))
            ignored.clear();
        return mClosedByClient;
    }
    // Says nothing more and waits (up to kHoldMs) for the client to end the connection; whether
    // it did.
    bool holdUntilClosed() {
        std::string ignored;
        while (read(ignored, kHoldMs))
            ignored.clear();
        return mClosedByClient;
    }
    // Sends `bytes` one at a time, SlowByteMs apart, as long as the client keeps the connection;
    // whether the client ended it first.
    bool trickle(const std::string& bytes) {
        for (const char byte : bytes) {
            if (!send(std::string(1, byte)))
                return mClosedByClient = true;
            std::string ignored;
            // A wait that ends without data is the pause between two bytes.
            if (!read(ignored, TlsRefusingServer::SlowByteMs) && mClosedByClient)
                return true;
        }
        return false;
    }
    std::string& pending() { return mText; }
    // Waits `ms` (the server's slowness) unless the server stops first; false when it stopped.
    bool pause(int ms) {
        if (ms <= 0)
            return true;
        pollfd stop{mStopFd, POLLIN, 0};
        return ::poll(&stop, 1, ms) == 0;
    }

private:
    int mFd;
    int mStopFd;
    std::string mText;  // read and not yet used
    bool mClosedByClient = false;
};

// The server's side of TLS over memory buffers, so that a test decides what reaches the wire.
class ServerTls {
public:
    ServerTls(const std::string& cert, const std::string& key, bool tls12Only) {
        mContext = SSL_CTX_new(TLS_server_method());
        if (tls12Only)
            SSL_CTX_set_max_proto_version(mContext, TLS1_2_VERSION);
        mUsable = SSL_CTX_use_certificate_chain_file(mContext, cert.c_str()) == 1 &&
                  SSL_CTX_use_PrivateKey_file(mContext, key.c_str(), SSL_FILETYPE_PEM) == 1;
        mSsl = SSL_new(mContext);
        mIn = BIO_new(BIO_s_mem());
        mOut = BIO_new(BIO_s_mem());
        SSL_set_bio(mSsl, mIn, mOut);
        SSL_set_accept_state(mSsl);
    }
    ~ServerTls() {
        SSL_free(mSsl);
        SSL_CTX_free(mContext);
    }
    bool usable() const { return mUsable; }
    void feed(const std::string& bytes) { BIO_write(mIn, bytes.data(), int(bytes.size())); }
    // What the server's side wants on the wire now.
    std::string output() {
        std::string bytes;
        char buffer[16384];
        for (int got; (got = BIO_read(mOut, buffer, sizeof(buffer))) > 0;)
            bytes.append(buffer, std::size_t(got));
        return bytes;
    }
    // One step: true when the handshake is through, false when it waits for more or failed.
    bool step() { return SSL_do_handshake(mSsl) == 1; }
    bool failed() const {
        const int result = SSL_do_handshake(mSsl);
        return result != 1 && SSL_get_error(mSsl, result) != SSL_ERROR_WANT_READ;
    }
    std::string decrypted() {
        std::string text;
        char buffer[16384];
        for (int got; (got = SSL_read(mSsl, buffer, sizeof(buffer))) > 0;)
            text.append(buffer, std::size_t(got));
        return text;
    }
    void write(const std::string& text) { SSL_write(mSsl, text.data(), int(text.size())); }

private:
    SSL_CTX* mContext = nullptr;
    SSL* mSsl = nullptr;
    BIO* mIn = nullptr;
    BIO* mOut = nullptr;
    bool mUsable = false;
};

// Runs the handshake to its end over the peer; false when it did not get there.
bool handshake(Peer& peer, ServerTls& tls) {
    tls.feed(peer.pending());
    peer.pending().clear();
    for (;;) {
        const bool done = tls.step();
        if (!peer.send(tls.output()))
            return false;
        if (done)
            return true;
        if (tls.failed())
            return false;
        std::string bytes;
        if (!peer.read(bytes))
            return false;
        tls.feed(bytes);
    }
}

// Reads decrypted text until it holds `needle`, and then `last` after it; the text read goes to
// `text` when given.
bool readSecured(Peer& peer, ServerTls& tls, const std::string& needle,
                 const std::string& last = {}, std::string* text = nullptr) {
    std::string read;
    for (;;) {
        read += tls.decrypted();
        const std::size_t at = read.find(needle);
        if (at != std::string::npos && read.find(last, at) != std::string::npos) {
            if (text)
                *text = read;
            return true;
        }
        std::string bytes;
        if (!peer.read(bytes))
            return false;
        tls.feed(bytes);
    }
}

// The value of attribute `name` of the first element `element` in `text` (empty when none).
std::string attribute(const std::string& text, const std::string& element,
                      const std::string& name) {
    const std::size_t start = text.find("<" + element);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find('>', start);
    for (const char quote : {'\'', '"'}) {
        const std::string key = " " + name + "=" + quote;
        const std::size_t at = text.find(key, start);
        if (at == std::string::npos || at > end)
            continue;
        const std::size_t from = at + key.size();
        const std::size_t to = text.find(quote, from);
        return to == std::string::npos ? std::string() : text.substr(from, to - from);
    }
    return {};
}

// The login on an encrypted stream as far as a silent ending goes: false (with `problem`) when
// the client did not get as far.
bool loginUntilSilence(Peer& peer, ServerTls& tls, TlsRefusingServer::Ending ending,
                       int stepDelayMs, std::string& problem) {
    using Ending = TlsRefusingServer::Ending;
    // The answer to a request that begins a step of the client's login comes after the delay.
    const auto answerLater = [&] { return peer.pause(stepDelayMs); };
    if (!answerLater())
        return problem = "stopped", false;
    tls.write(std::string(kStreamStart) + kLoginOffer);
    peer.send(tls.output());
    if (!readSecured(peer, tls, "<auth", "</auth>"))
        return problem = "no login inside the encryption", false;
    if (ending == Ending::SilentAfterAuth)
        return true;
    if (!answerLater())
        return problem = "stopped", false;
    tls.write(kLoginAccepted);
    peer.send(tls.output());
    if (!readSecured(peer, tls, "<stream:stream", ">"))
        return problem = "no stream header after the login", false;
    tls.write(std::string(kStreamStart) + kBindOffer);
    peer.send(tls.output());
    if (ending == Ending::SilentAfterResume || ending == Ending::ResumeRefused) {
        if (!readSecured(peer, tls, "<resume", ">"))
            return problem = "no resumption asked for", false;
        if (ending == Ending::ResumeRefused) {
            tls.write(
                "<failed xmlns='urn:xmpp:sm:3'><item-not-found "
                "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></failed>");
            peer.send(tls.output());
        }
        return true;
    }
    std::string request;
    if (!readSecured(peer, tls, "<bind", "</iq>", &request))
        return problem = "no resource binding", false;
    if (ending == Ending::SilentAfterBind)
        return true;
    if (!answerLater())
        return problem = "stopped", false;
    tls.write("<iq type='result' id='" + attribute(request, "iq", "id") +
              "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>alice@localhost/VD</jid>"
              "</bind></iq>");
    peer.send(tls.output());
    if (!readSecured(peer, tls, "<enable", ">"))
        return problem = "no stream management asked for", false;
    if (ending == Ending::SilentAfterSmEnable)
        return true;
    // LoggedIn: the stream managed and resumable, the roster (empty) given.
    if (!answerLater())
        return problem = "stopped", false;
    tls.write("<enabled xmlns='urn:xmpp:sm:3' id='sm-1' resume='true' max='300'/>");
    peer.send(tls.output());
    if (!readSecured(peer, tls, "jabber:iq:roster", ">", &request))
        return problem = "no roster asked for", false;
    if (!answerLater())
        return problem = "stopped", false;
    // Every request so far answered: the roster (empty), and anything else (the library asks for
    // its private storage first) with an error.
    for (std::size_t at = request.find("<iq"); at != std::string::npos;
         at = request.find("<iq", at + 1)) {
        const std::string iq = request.substr(at, request.find("</iq>", at) - at);
        const std::string id = attribute(iq, "iq", "id");
        if (iq.find("jabber:iq:roster'") != std::string::npos)
            tls.write("<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'/></iq>");
        else
            tls.write("<iq type='error' id='" + id +
                      "'><error type='cancel'><service-unavailable "
                      "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    }
    peer.send(tls.output());
    return true;
}

}  // namespace

TlsRefusingServer::TlsRefusingServer(const QString& certFile, const QString& keyFile)
    : mCert(certFile.toStdString()), mKey(keyFile.toStdString()) {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(mListener, 4) == 0 &&
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mPort = ntohs(address.sin_port);
    if (::pipe2(mStopPipe, O_CLOEXEC) != 0)
        mStopPipe[0] = mStopPipe[1] = -1;
    mThread = std::thread([this] { serve(); });
}

TlsRefusingServer::~TlsRefusingServer() {
    if (mStopPipe[1] >= 0 && ::write(mStopPipe[1], "x", 1) != 1)
        note("stop signal lost");
    mThread.join();
    ::close(mListener);
    ::close(mStopPipe[0]);
    ::close(mStopPipe[1]);
}

void TlsRefusingServer::push(Ending ending) {
    std::lock_guard guard(mLock);
    mEndings.push_back(ending);
}

void TlsRefusingServer::answerEachStepAfter(std::chrono::milliseconds delay) {
    std::lock_guard guard(mLock);
    mStepDelayMs = int(delay.count());
}

int TlsRefusingServer::accepted() const {
    std::lock_guard guard(mLock);
    return mAccepted;
}

int TlsRefusingServer::reachedEnding() const {
    std::lock_guard guard(mLock);
    return mReached;
}

int TlsRefusingServer::closedByClient() const {
    std::lock_guard guard(mLock);
    return mClosedByClient;
}

int TlsRefusingServer::securedStreams() const {
    std::lock_guard guard(mLock);
    return mSecured;
}

std::string TlsRefusingServer::problems() const {
    std::lock_guard guard(mLock);
    return mProblems;
}

void TlsRefusingServer::note(const std::string& problem) {
    std::lock_guard guard(mLock);
    mProblems += problem + "; ";
}

void TlsRefusingServer::serve() {
    for (;;) {
        pollfd watched[2] = {{mListener, POLLIN, 0}, {mStopPipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0)
            return;
        const int fd = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Ending ending = Ending::Complete;
        {
            std::lock_guard guard(mLock);
            ++mAccepted;
            if (!mEndings.empty()) {
                ending = mEndings.front();
                mEndings.pop_front();
            }
        }
        handle(fd, ending);
    }
}

void TlsRefusingServer::handle(int fd, Ending ending) {
    Peer peer(fd, mStopPipe[0]);
    int stepDelayMs = 0;
    {
        std::lock_guard guard(mLock);
        stepDelayMs = mStepDelayMs;
    }
    const auto reached = [this] {
        std::lock_guard guard(mLock);
        ++mReached;
    };
    const auto clientClosed = [this](bool closed) {
        std::lock_guard guard(mLock);
        mClosedByClient += closed ? 1 : 0;
    };
    if (!peer.readUntil("<stream:stream", ">"))
        return note("no stream header");
    if (ending == Ending::SilentBeforeHeader) {
        reached();
        return clientClosed(peer.holdUntilClosed());
    }
    if (!peer.pause(stepDelayMs) || !peer.send(std::string(kStreamStart) + kTlsOffer) ||
        !peer.readUntil("<starttls", ">") || !peer.pause(stepDelayMs) || !peer.send(kProceed))
        return note("no STARTTLS");
    std::string hello;
    if (!peer.readRecord(hello))
        return note("no ClientHello");

    switch (ending) {
        case Ending::SilentAfterProceed:
            reached();
            return clientClosed(peer.holdUntilClosed());
        case Ending::SlowHandshake: {
            ServerTls tls(mCert, mKey, false);
            tls.feed(hello);
            tls.step();
            const std::string flight = tls.output();
            if (!tls.usable() || flight.size() < 100)
                return note("no first flight");
            reached();
            if (!peer.trickle(flight))
                return note("the whole first flight went out byte by byte");
            return clientClosed(true);
        }
        case Ending::AlertAfterHello:
            reached();
            peer.send(kFatalAlert);
            clientClosed(peer.waitForClose());
            return;
        case Ending::CutInHello:
            reached();
            peer.send(std::string("\x16\x03\x03\x00\x40\x02\x00\x00", 8));
            return;
        default:
            break;
    }

    const bool tls12 =
        ending == Ending::AlertAfterCertificate || ending == Ending::CutAfterCertificate;
    ServerTls tls(mCert, mKey, tls12);
    if (!tls.usable())
        return note("certificate not loaded");
    if (tls12) {
        tls.feed(hello);
        tls.step();
        const std::string flight = tls.output();
        if (flight.size() < 100)
            return note("no first flight");
        if (ending == Ending::AlertAfterCertificate) {
            reached();
            peer.send(flight + kFatalAlert);
            clientClosed(peer.waitForClose());
        } else {
            reached();
            peer.send(flight.substr(0, flight.size() / 2));
        }
        return;
    }

    peer.pending().insert(0, hello);
    if (!handshake(peer, tls))
        return note("handshake not through");
    if (!readSecured(peer, tls, ">"))
        return note("no stream header inside the encryption");
    if (ending == Ending::Complete) {
        std::lock_guard guard(mLock);
        ++mSecured;
        ++mReached;
        return;
    }
    if (ending == Ending::SilentAfterAuth || ending == Ending::SilentAfterBind ||
        ending == Ending::SilentAfterSmEnable || ending == Ending::LoggedIn ||
        ending == Ending::SilentAfterResume || ending == Ending::LoggedInThenCut ||
        ending == Ending::ResumeRefused) {
        std::string problem;
        if (!loginUntilSilence(peer, tls, ending, stepDelayMs, problem))
            return note(problem);
        reached();
        if (ending == Ending::LoggedInThenCut)
            return;  // the connection closes with the peer
        return clientClosed(peer.holdUntilClosed());
    }
    tls.write(std::string(kStreamStart) + kLoginOffer);
    peer.send(tls.output());
    if (!readSecured(peer, tls, "<auth"))
        return note("no login inside the encryption");
    tls.write("<message from='localhost' type='headline'><body>0</body></message>");
    std::string record = tls.output();
    switch (ending) {
        case Ending::AlertMidStream:
            reached();
            peer.send(kFatalAlert);
            clientClosed(peer.waitForClose());
            break;
        case Ending::BadRecordMidStream:
            record.back() = char(record.back() ^ 0x55);
            reached();
            peer.send(record);
            clientClosed(peer.waitForClose());
            break;
        default:  // CutMidStream
            reached();
            peer.send(record.substr(0, record.size() / 2));
            break;
    }
}
