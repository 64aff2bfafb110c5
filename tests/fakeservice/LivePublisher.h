#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class FakeState;
struct FakeMember;

// Keeps the demo board alive: every interval one new freight message appears on the board
// (publishLiveMessage), and every member logged in at that moment is told the way the service
// tells them: a headline {"type":1} from the service's own XMPP address, handed to the demo's
// prosody through its admin shell. Without a prosody config only the board changes (clients
// still see the message at their next poll). Messages members publish themselves are announced
// the same way (announcePublished), and so are messages dealt, deleted or given another kind
// (announceUpdate with the push the service sends for it, updatePush). An interval of 0 publishes
// nothing by itself.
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
    // Tells the members logged in now that messages changed (soon, on the loop's thread): `body`
    // is the push text, see updatePush.
    void announceUpdate(const QByteArray& body);
    // Makes every member an account of the same name and password at the prosody, so each
    // poster on the board can be written to. Waits until prosody has taken them (bounded); false
    // when the shell failed. Nothing to do without a prosody config.
    bool registerChatAccounts(const QList<FakeMember>& members);
    // Tells the demo's prosody module to hand every chat message between members to `url` (the
    // service's chat recorder on loopback) with `key`, before the message is delivered. Waits for
    // the module's answer (bounded); false when it did not take them or there is no prosody.
    bool connectChatRecorder(const QString& url, const QByteArray& key);
    // Ends the loop; returns once it has ended (an announcement under way is waited for, at most
    // a few seconds).
    void stop();

    // The Lua line that hands one headline to the server's router.
    static QByteArray announcementLine(const QString& domain, const QString& userName,
                                       const QByteArray& body);
    // The push that tells clients about a change of message `id` by "/vd/msg/update" `action`
    // (1 dealt: type 2, 2 deleted: type 3, 3 new kind `newType`: type 4), e.g.
    // {"count":1,"type":2,"ids":[17]} or {"count":1,"type":4,"ids":[{"id":17,"type":2}]};
    // empty for another action.
    static QByteArray updatePush(int action, qint64 id, int newType);
    // The Lua line that gives the demo's module the chat recorder's address and key; the shell
    // answers "Result: tovan-chat-log-taken" when the module took them.
    static QByteArray chatRecorderLine(const QString& domain, const QString& url,
                                       const QByteArray& key);

private:
    void run();
    void announce(const QStringList& userNames, const QByteArray& body);
    // Runs Lua lines in the prosody's admin shell; false when it did not finish in time. The
    // shell's answers go to `output` when given.
    bool runShell(const QByteArray& script, int timeoutMs, QByteArray* output = nullptr) const;
    QStringList onlineMembers() const;
    // Prints "<what>, announced to N member(s)" and sends `body` to the members online.
    void announceToOnline(const QByteArray& what, const QByteArray& body);
    // The same for a new message: "<what> <id>", and a push of type 1.
    void announceMessage(const char* what, qint64 id);

    FakeState& mState;
    const Options mOptions;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    QList<qint64> mPublished;    // announcements due, under mMutex
    QList<QByteArray> mUpdates;  // update pushes due, under mMutex
    std::thread mThread;
};
