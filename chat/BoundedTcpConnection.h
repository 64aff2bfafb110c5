#pragma once

#include <gloox/connectiontcpclient.h>

#include <atomic>
#include <chrono>
#include <string>

// A TCP connection for the XMPP client whose connect is bounded: the library's own connect
// blocks for as long as the system's TCP connect lasts (minutes for an unreachable host), which
// would hold up the chat thread's stop. This one gives up after `timeout`, or as soon as
// `*cancel` turns true.
//
// Its receive step also ends when the descriptor `wakeFd` turns readable (the receiving thread's
// command queue or stop; see WakeupSignal), so that thread can wait for data without a time
// limit and still run its commands at once: at rest it does not wake at all. The descriptor is
// only watched, never read here. -1: no such descriptor, the step waits as the library's does.
//
// A peer that vanishes without closing (a dropped network) is noticed by TCP keep-alive probes:
// the connection then ends within about a minute, as if the peer had closed it.
//
// A connect that fails says why (failure()): the name without an address, or for each address
// tried, refused, unanswered within the time limit, or the system's reason.
class BoundedTcpConnection : public gloox::ConnectionTCPClient {
public:
    BoundedTcpConnection(gloox::ConnectionDataHandler* handler, const gloox::LogSink& log,
                         const std::string& host, int port, std::chrono::milliseconds timeout,
                         const std::atomic<bool>* cancel, int wakeFd = -1);

    gloox::ConnectionError connect() override;
    gloox::ConnectionBase* newInstance() const override;
    // Waits up to `timeout` microseconds (-1: without limit) for data or the wake-up descriptor,
    // then hands what arrived to the handler. ConnNoError when the wait ended without data.
    gloox::ConnectionError recv(int timeout = -1) override;
    // Ends the link at once, without a word on the stream: the next receive step reports the
    // end as a lost connection (the server may keep the stream for a resumption), and the socket
    // is then closed with a reset, dropping whatever it had not yet sent.
    void abort();
    // Why the last connect failed, in words for the log; empty when it did not.
    const std::string& failure() const { return mFailure; }

private:
    // A connected, blocking socket, or -ConnectionError.
    int openSocket();

    const gloox::LogSink& mLog;
    const std::string mHost;  // as given (the library keeps it prepared, empty when invalid)
    std::chrono::milliseconds mTimeout;
    const std::atomic<bool>* mCancel;
    const int mWakeFd;
    std::string mFailure;
};
