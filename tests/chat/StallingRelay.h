#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on 127.0.0.1 between the chat client and the server, for faults of the network:
// it forwards both ways until told to stall the connections it holds (what arrives from a stalled
// side is dropped, as a network that drops packets does; a stalled link never heals), and it may
// refuse new connections (accepted and closed at once, as an unreachable server). A connection
// ended on one side is ended on the other, with what it dropped lost.
//
// One thread of its own, woken through a pipe; the destructor ends it and every connection.
class StallingRelay {
public:
    enum class Stall { None, BothWays, ToClient };

    explicit StallingRelay(quint16 serverPort);
    ~StallingRelay();
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    quint16 port() const { return mPort; }
    // The connections held now stall this way; later ones forward as before.
    void stallCurrent(Stall how);
    // New connections are refused (false) or forwarded (true).
    void setAccepting(bool accepting);
    // How many connections were forwarded so far.
    int forwarded() const { return mForwarded; }

private:
    struct Link {
        int client = -1;
        int server = -1;
        Stall stall = Stall::None;
    };
    void run();
    void accept();
    // Moves what is readable on `from`; false when the link has ended.
    bool pass(Link& link, bool fromClient);
    void wake();

    quint16 mServerPort;
    quint16 mPort = 0;
    int mListener = -1;
    int mWake[2] = {-1, -1};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mAccepting{true};
    std::atomic<int> mForwarded{0};
    std::mutex mLock;  // guards mLinks' stall fields and mStallRequest
    std::vector<Link> mLinks;
    std::thread mThread;
};
