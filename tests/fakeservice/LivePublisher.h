#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class FakeState;

// Keeps the demo board alive: every interval one new freight message appears on the board
// (publishLiveMessage), and every member logged in at that moment is told the way the service
// tells them: a headline {"type":1} from the service's own XMPP address, handed to the demo's
// prosody through its admin shell. Without a prosody config only the board changes (clients
// still see the message at their next poll). Messages members publish themselves are announced
// the same way (announcePublished). An interval of 0 publishes nothing by itself.
class LivePublisher {
public:
    struct Options {
        std::chrono::milliseconds interval{4000};
        QString prosodyConfig;  // prosody.cfg.lua of the demo's server; empty: no announcements
        QString xmppDomain = QStringLiteral("localhost");
        quint32 seed = 20240615;
    };

    LivePublisher(FakeState& state, Options options);
    ~LivePublisher();
    LivePublisher(const LivePublisher&) = delete;
    LivePublisher& operator=(const LivePublisher&) = delete;

    void start();
    // Tells the members logged in now about a message someone published (soon, on the loop's
    // thread). Works also without a publishing interval.
    void announcePublished(qint64 messageId);
    // Ends the loop; returns once it has ended (an announcement under way is waited for, at most
    // a few seconds).
    void stop();

    // The Lua line that hands one headline to the server's router.
    static QByteArray announcementLine(const QString& domain, const QString& userName,
                                       const QByteArray& body);

private:
    void run();
    void announce(const QStringList& userNames);
    QStringList onlineMembers() const;
    // Prints "<what> <id>, announced to N member(s)" and tells the members online.
    void announceMessage(const char* what, qint64 id);

    FakeState& mState;
    const Options mOptions;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    QList<qint64> mPublished;  // announcements due, under mMutex
    std::thread mThread;
};
