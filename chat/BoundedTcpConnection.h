#pragma once

#include <gloox/connectiontcpclient.h>

#include <atomic>
#include <chrono>
#include <string>

// A TCP connection for the XMPP client whose connect is bounded: the library's own connect
// blocks for as long as the system's TCP connect lasts (minutes for an unreachable host), which
// would hold up the chat thread's stop. This one gives up after `timeout`, or as soon as
// `*cancel` turns true.
class BoundedTcpConnection : public gloox::ConnectionTCPClient {
public:
    BoundedTcpConnection(gloox::ConnectionDataHandler* handler, const gloox::LogSink& log,
                         const std::string& host, int port, std::chrono::milliseconds timeout,
                         const std::atomic<bool>* cancel);

    gloox::ConnectionError connect() override;
    gloox::ConnectionBase* newInstance() const override;

private:
    // A connected, blocking socket, or -ConnectionError.
    int openSocket();

    const gloox::LogSink& mLog;
    std::chrono::milliseconds mTimeout;
    const std::atomic<bool>* mCancel;
};
