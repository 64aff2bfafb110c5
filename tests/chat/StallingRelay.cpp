/*
 * Relays TCP connections on loopback to a fixed server port, and can quietly throw away the
 * traffic of the links open at that moment, in one direction or both, so the server seems to fall
 * silent while every socket stays open. The constructor binds a listener to a free port and starts
 * run() on its own thread. run() polls the listener, a wake pipe and both sockets of every link,
 * accepts new links and forwards each readable side through pass(). mLinks is shared under mLock
 * with stallCurrent(), and writing to the pipe wakes a poll that otherwise waits forever.
 */
#include "tests/chat/StallingRelay.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Writes all of it (the relay's sockets block; loopback buffers take a chat's traffic).
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

// If any setup step fails, mPort is never set and no thread starts, so the destructor finds
// nothing to join.
StallingRelay::StallingRelay(quint16 serverPort) : mServerPort(serverPort) {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(mListener, 8) != 0 ||
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { run(); });
}

StallingRelay::~StallingRelay() {
    mStop = true;
    wake();
    if (mThread.joinable())
        mThread.join();
    for (const Link& link : mLinks) {
        ::close(link.client);
        ::close(link.server);
    }
    for (int fd : {mListener, mWake[0], mWake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StallingRelay::stallCurrent(Stall how) {
    {
        std::lock_guard guard(mLock);
        for (Link& link : mLinks)
            link.stall = how;
    }
    wake();
}

void StallingRelay::setAccepting(bool accepting) {
    mAccepting = accepting;
}

void StallingRelay::wake() {
    if (mWake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(mWake[1], &byte, 1);
    }
}

void StallingRelay::run() {
    while (!mStop) {
        // watched[0] is the listener and watched[1] the wake pipe; link i of the snapshot has its
        // client socket at 2+2i and its server socket at 3+2i.
        std::vector<pollfd> watched{{mListener, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        std::vector<Link> links;
        {
            std::lock_guard guard(mLock);
            // The copy lets poll block without holding the lock, so stallCurrent can change stall
            // modes meanwhile.
            links = mLinks;
        }
        for (const Link& link : links) {
            watched.push_back({link.client, POLLIN, 0});
            watched.push_back({link.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        // The pipe is non-blocking, so the read stops once it is empty; left full, it would wake
        // every later poll at once.
        if (watched[1].revents != 0) {
            char drain[64];
            while (::read(mWake[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (watched[0].revents & POLLIN)
            accept();
        std::lock_guard guard(mLock);
        for (std::size_t i = 0; i < links.size(); ++i) {
            const bool fromClient = watched[2 + 2 * i].revents != 0;
            const bool fromServer = watched[3 + 2 * i].revents != 0;
            if (!fromClient && !fromServer)
                continue;
            // The link is looked up by its client socket so that pass() sees the stall mode set
            // since the snapshot was taken.
            for (auto it = mLinks.begin(); it != mLinks.end(); ++it) {
                if (it->client != links[i].client)
                    continue;
                // An end or a read error on either side closes both sockets. For example, when the
                // server closes, the client's connection ends too.
                const bool alive =
                    (!fromClient || pass(*it, true)) && (!fromServer || pass(*it, false));
                if (!alive) {
                    ::close(it->client);
                    ::close(it->server);
                    mLinks.erase(it);
                }
                // Stops at once, since erase has made the iterator invalid.
                break;
            }
        }
    }
}

void StallingRelay::accept() {
    const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    // The client's connect has already succeeded; closing it here makes the connection end at
    // once.
    if (!mAccepting) {
        ::close(client);
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(mServerPort);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    std::lock_guard guard(mLock);
    // New links start without a stall. stallCurrent only affects links that are open when it is
    // called.
    mLinks.push_back({client, server, Stall::None});
    ++mForwarded;
}

bool StallingRelay::pass(Link& link, bool fromClient) {
    char buffer[16384];
    const int from = fromClient ? link.client : link.server;
    const ssize_t size = ::recv(from, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (size == 0)
        return false;  // ended on that side
    if (size < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // Dropped bytes are still read and thrown away, so the sender never backs up. ToClient still
    // passes the client's bytes on to the server.
    const bool dropped =
        link.stall == Stall::BothWays || (link.stall == Stall::ToClient && !fromClient);
    if (dropped)
        return true;
    return writeAll(fromClient ? link.server : link.client, buffer, size);
}
