#pragma once

// What the chat tests against a real prosody share: the accounts' passwords, the chat thread with
// a recorder for the main window and the feed's queue, a peer client, and a server of a test's
// own.
#include "chat/XChatRecvThread.h"
#include "core/GlobalValUtil.h"
#include "platform/ThreadMessageQueue.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

#include <signal.h>

namespace chattest {

using namespace std::chrono_literals;
inline constexpr auto kWait = 10s;

// Every account's password holds characters that XML escapes, so a masked log proves both forms.
inline QString passwordOf(const QString& user) {
    return QStringLiteral("pw-%1&<秘密>'x\"").arg(user);
}

inline QString fullJid(const QString& user) {
    return user + QStringLiteral("@localhost/VD");
}

// The feed's message thread and the main window, as the chat thread sees them, plus the chat
// thread itself.
struct ChatHarness {
    // `outboxFile`: where the waiting messages outlive the thread (empty: nowhere);
    // `ackTimeout`: how long a probe may go unanswered before the link is taken as dead.
    explicit ChatHarness(quint16 port, ReconnectPolicy::Schedule reconnect = {},
                         std::chrono::milliseconds connectTimeout = 10s,
                         const QString& outboxFile = {},
                         std::chrono::milliseconds ackTimeout = 10s) {
        globals.mMsgThreadId = feed.id();
        XChatRecvThread::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port;
        options.domain = QStringLiteral("localhost");
        options.caFile = TestSupport::certPath(QStringLiteral("ca.crt"));
        options.globals = &globals;
        options.reconnect = reconnect;
        options.connectTimeout = connectTimeout;
        options.outboxFile = outboxFile;
        options.outbox.ackTimeout = ackTimeout;
        chat = std::make_unique<XChatRecvThread>(options);
        chat->SetHwnd(window.handle());
    }
    ~ChatHarness() { chat.reset(); }

    // Logs in and waits for the connection and the roster.
    bool login(const QString& user, int nth = 1) {
        chat->login(user, passwordOf(user));
        return window.waitForCount(MSG_XCHAT_CONNECTED, nth) &&
               window.waitForCount(MSG_XCHAT_ROSTER, nth);
    }

    // Stops the chat thread; how long the stop took, in milliseconds.
    qint64 stopTimed() {
        QElapsedTimer stopping;
        stopping.start();
        chat->stop();
        return stopping.elapsed();
    }

    // The next thread message for the feed, or 0 after the time-out.
    uint nextThreadMessage(std::chrono::milliseconds timeout = kWait) {
        ThreadMessage message;
        return feed.get(message, timeout) ? message.message : 0;
    }
    bool feedIsIdle() {
        ThreadMessage message;
        return !feed.peek(message, false);
    }

    GlobalValUtil globals;
    ThreadMessageQueue feed;
    ChatWindowRecorder window;
    std::unique_ptr<XChatRecvThread> chat;
};

inline std::unique_ptr<TestXmppClient> onlinePeer(const ProsodyServer& server, const QString& user,
                                                  const QString& resource = QStringLiteral("VD")) {
    TestXmppClient::Settings settings;
    settings.jid = (user + QStringLiteral("@localhost/") + resource).toStdString();
    settings.password = passwordOf(user).toStdString();
    settings.port = server.port();
    settings.caFile = TestSupport::certPath(QStringLiteral("ca.crt")).toStdString();
    auto peer = std::make_unique<TestXmppClient>(settings);
    peer->start();
    peer->waitFor([](const TestXmppClient::State& s) { return s.available || s.finished; }, kWait);
    return peer;
}

// A server of the test's own, one it may stop and restart, with the shared server's certificate.
class OwnServer : public ProsodyServer {
public:
    OwnServer()
        : ProsodyServer(TestSupport::certPath(QStringLiteral("server.crt")),
                        TestSupport::certPath(QStringLiteral("server.key"))) {}

    // Starts it holding these accounts, with the same passwords as the shared server's.
    bool startWith(std::initializer_list<const char*> users, QString* error) {
        if (!start(error))
            return false;
        for (const char* user : users) {
            const QString name = QString::fromLatin1(user);
            if (!registerAccount(name, passwordOf(name))) {
                *error = lastError();
                return false;
            }
        }
        return true;
    }
};

// Freezes a server as SIGSTOP does (it takes connections into its queue, answers nothing); lets
// it go on again when it goes out of scope, on every path.
class Frozen {
public:
    explicit Frozen(qint64 pid) : mPid(pid) { ::kill(pid_t(mPid), SIGSTOP); }
    ~Frozen() { ::kill(pid_t(mPid), SIGCONT); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

private:
    qint64 mPid;
};

}  // namespace chattest
