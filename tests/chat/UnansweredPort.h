#pragma once

#include <QtGlobal>

#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port on 127.0.0.1 whose listener never accepts and whose queue is full: a connect to it
// stays unanswered (the kernel drops the SYNs) until the connecting side gives up.
class UnansweredPort {
public:
    UnansweredPort() {
        mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (mListener < 0 ||
            ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(mListener, 0) != 0 ||
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        // The queue holds one connection; a few more make sure it is full.
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            mFillers.push_back(fd);
        }
    }
    ~UnansweredPort() {
        for (int fd : mFillers)
            ::close(fd);
        if (mListener >= 0)
            ::close(mListener);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    quint16 port() const { return mPort; }

private:
    int mListener = -1;
    quint16 mPort = 0;
    std::vector<int> mFillers;
};
