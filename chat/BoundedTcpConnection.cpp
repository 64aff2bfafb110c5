#include "chat/BoundedTcpConnection.h"

#include <gloox/logsink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often a pending connect looks at the cancel flag.
constexpr int kSliceMs = 50;

// A peer gone without a word (the network dropped, the host vanished) ends the connection within
// about a minute: probes after 30 s of silence, every 10 s, three unanswered; data unacknowledged
// for a minute likewise. The chat thread then connects again.
void watchForSilentEnd(int fd) {
    const int on = 1;
    const int idleSeconds = 30;
    const int intervalSeconds = 10;
    const int probes = 3;
    const unsigned int unacknowledgedMs = 60000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof(idleSeconds));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof(intervalSeconds));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof(unacknowledgedMs));
}

}  // namespace

BoundedTcpConnection::BoundedTcpConnection(gloox::ConnectionDataHandler* handler,
                                           const gloox::LogSink& log, const std::string& host,
                                           int port, std::chrono::milliseconds timeout,
                                           const std::atomic<bool>* cancel, int wakeFd)
    : gloox::ConnectionTCPClient(handler, log, host, port),
      mLog(log),
      mHost(host),
      mTimeout(timeout),
      mCancel(cancel),
      mWakeFd(wakeFd) {}

gloox::ConnectionBase* BoundedTcpConnection::newInstance() const {
    return new BoundedTcpConnection(m_handler, mLog, mHost, m_port, mTimeout, mCancel, mWakeFd);
}

gloox::ConnectionError BoundedTcpConnection::recv(int timeout) {
    if (mWakeFd < 0 || m_cancel || m_socket < 0)
        return gloox::ConnectionTCPClient::recv(timeout);
    pollfd watched[2] = {{m_socket, POLLIN, 0}, {mWakeFd, POLLIN, 0}};
    const int timeoutMs = timeout < 0 ? -1 : (timeout + 999) / 1000;
    const int ready = ::poll(watched, 2, timeoutMs);
    if (ready <= 0 || watched[0].revents == 0)
        return gloox::ConnNoError;  // time is up, a wake-up, or a signal: nothing to read
    // Data, the peer's end or an error: the library's own step reads it (or reports the end)
    // without waiting again.
    return gloox::ConnectionTCPClient::recv(0);
}

void BoundedTcpConnection::abort() {
    if (m_socket < 0)
        return;
    // What the system still holds to send is dropped with the socket, and the end is a reset:
    // a link given up never delivers a stanza later (once the network is back, the system would
    // otherwise still send it), after the client has sent it again on a new connection.
    const linger dropAtClose{1, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &dropAtClose, sizeof(dropAtClose));
    ::shutdown(m_socket, SHUT_RD);
}

gloox::ConnectionError BoundedTcpConnection::connect() {
    if (!m_handler || m_socket >= 0)
        return gloox::ConnNotConnected;
    if (m_state > gloox::StateDisconnected)
        return gloox::ConnNoError;
    m_state = gloox::StateConnecting;
    mFailure.clear();
    const int fd = openSocket();
    if (fd < 0) {
        const auto error = static_cast<gloox::ConnectionError>(-fd);
        m_state = gloox::StateDisconnected;
        m_handler->handleDisconnect(this, error);
        return error;
    }
    setSocket(fd);
    m_handler->handleConnect(this);
    return gloox::ConnNoError;
}

int BoundedTcpConnection::openSocket() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(m_port);
    const int lookup = ::getaddrinfo(m_server.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0 || !found) {
        mLog.err(gloox::LogAreaClassConnectionTCPClient, m_server + ": host not found");
        mFailure = "name lookup: " + mHost + " has no address (" +
                   (lookup != 0 ? ::gai_strerror(lookup) : "none found") + ")";
        return -gloox::ConnDnsError;
    }

    const auto deadline = std::chrono::steady_clock::now() + mTimeout;
    int result = -gloox::ConnConnectionRefused;
    for (addrinfo* address = found; address && result < 0; address = address->ai_next) {
        char numeric[NI_MAXHOST] = "?";
        ::getnameinfo(address->ai_addr, address->ai_addrlen, numeric, sizeof(numeric), nullptr, 0,
                      NI_NUMERICHOST);
        // Why this address failed, for the log.
        std::string why;
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            mFailure += (mFailure.empty() ? "" : ", ") + std::string(numeric) + " " + why;
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        bool connected = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0;
        int error = connected ? 0 : errno;
        if (!connected && error == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            while (!connected) {
                if (mCancel && mCancel->load()) {
                    why = "given up (the chat stops)";
                    break;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    why = "time-out: no answer within " + std::to_string(mTimeout.count()) + " ms";
                    break;
                }
                const int ready =
                    ::poll(&waiting, 1, static_cast<int>(std::min<long>(left.count(), kSliceMs)));
                if (ready < 0 && errno != EINTR) {
                    error = errno;
                    break;
                }
                if (ready > 0) {
                    socklen_t length = sizeof(error);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error != 0)
                        break;
                    connected = true;
                }
            }
        }
        if (!connected && why.empty())
            why = error == ECONNREFUSED ? std::string("refused") : std::strerror(error);
        if (connected) {
            // The library reads and writes with blocking calls behind its own select; a send to
            // a peer that stopped reading gives up after the same time instead of hanging.
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(mTimeout);
            timeval sendLimit{static_cast<time_t>(std::max<long>(1, seconds.count())), 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
            watchForSilentEnd(fd);
            result = fd;
        } else {
            ::close(fd);
            mFailure += (mFailure.empty() ? "" : ", ") + std::string(numeric) + " " + why;
        }
    }
    ::freeaddrinfo(found);
    if (result < 0) {
        mLog.err(gloox::LogAreaClassConnectionTCPClient, m_server + ": connection failed");
        mFailure = "connect to " + mHost + " port " + std::to_string(m_port) + ": " + mFailure;
    } else {
        mFailure.clear();
    }
    return result;
}
