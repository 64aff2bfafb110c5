#pragma once

#include "chat/ChatOutbox.h"
#include "chat/ChatOutboxStore.h"
#include "chat/MxEventHandler.h"
#include "chat/ReconnectPolicy.h"
#include "chat/WakeupSignal.h"
#include "core/ChatThreadLink.h"
#include "core/Log.h"
#include "core/MemberFile.h"
#include "core/Messages.h"
#include "platform/WorkerThread.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class ClientSettings;
class GlobalValUtil;

namespace mxp {
class MxGlooxClient;
}

// The chat thread: owns the XMPP client and runs it on a thread of its own, turning each of its
// events into a window message for the main window (queued value copies through the platform
// router; this thread never waits for the UI thread) or a thread message for the feed's message
// thread (update bodies go into the push holder first).
//
// The UI thread reaches the client only through queued commands (add contact, remove contact,
// send a chat message, log in, log out), which this thread runs between receive steps: no library
// call runs on another thread.
//
// The connection comes back: when it ends (the server restarted, the network dropped, the first
// connect failed), the thread connects again by itself, with the same account, after the pause
// its ReconnectPolicy gives (2 s doubling to 60 s, short again after a session that logged in; the
// longest at once after a refused login; none when another login took the address; at once after
// a connection ended for a fresh stream because the server could not resume the one before), until
// it is stopped. Every end is logged with its cause (name lookup, refused, TLS, time-out, ...).
// Each end is reported once (MSG_XCHAT_DISCONNECTED with how it ended); a connection made again
// is reported as MSG_XCHAT_CONNECTED with wParam 1, so the window reads again what was not pushed
// meanwhile. Only the member's session comes back: after logout() nothing reconnects until the
// next login(); a login as a different member gets a fresh session (no contacts, sessions or
// pushes of the member before survive) and the old account is never connected again.
//
// A chat message is kept until the server has shown that it took it: a probe after it unanswered
// for a few seconds ends the connection as dead, and the message goes out again, with the same
// id, once the connection is back (unless the resumed stream shows the server took it); the
// window hears what became of each (MSG_XCHAT_SEND_STATE). What waits is kept on disk
// (Options::outboxFile) and goes out after the same member's next login in a later run; the window
// hears of each such message, with whom it is for, before its outcome (MSG_XCHAT_SEND_KEPT). A
// write of it that failed is tried again by this thread's loop until it is made (the loop wakes
// for it also while it waits for a connection), and once more as the thread ends.
//
// A server that accepts the connection and then falls silent (or drags a step out) does not hold
// the chat: each step of the login has a time limit (Options::loginStepTimeout), past which the
// connection ends as lost, the window is told and the thread connects again.
//
// A receive step waits, without a time limit (or until a probe's answer or a login step is due),
// for data on the connection or for the wake-up signal that a queued command or the stop gives; a
// pause before connecting again waits for its end, a command or the stop: at rest the thread
// sleeps, and the stop is heard at once.
//
// Created by the main window after the first successful login, kept in GlobalValUtil, destroyed
// when the main window closes; destruction stops the thread within about a second.
class XChatRecvThread : public WorkerThread, public ChatThreadLink, public mxp::MxEventHandler {
public:
    struct Options {
        QString host;  // where the connection goes (the service host setting)
        int port = 5222;
        QString domain;  // the XMPP domain: the member's address and the certificate's name
        QString caFile;  // trusted in addition to the system's roots; empty = none
        // Session state (push holder, the feed's message thread id); null: the process-wide one.
        GlobalValUtil* globals = nullptr;
        std::chrono::milliseconds connectTimeout{10000};
        // How long each step of the chat login may take before the connection is given up.
        std::chrono::milliseconds loginStepTimeout{15000};
        // The pauses before connecting again.
        ReconnectPolicy::Schedule reconnect;
        // How the member's chat messages are kept until the server has taken them.
        ChatOutbox::Limits outbox;
        // Where the messages that wait are kept so that they outlive the program; empty: nowhere.
        QString outboxFile;
        // How soon a write of them that failed (a full or read-only disk) is tried again.
        int outboxRetryMs = MemberFile::RetryMs;
        // The domain and host from the service settings; the domain always equals the host.
        static Options fromSettings(const ClientSettings& settings);
    };

    // The system's own trusted roots.
    static constexpr const char* SystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

    explicit XChatRecvThread(Options options);
    ~XChatRecvThread() override;
    XChatRecvThread(const XChatRecvThread&) = delete;
    XChatRecvThread& operator=(const XChatRecvThread&) = delete;

    // The receiver of the window messages (UI thread, before or while running).
    void SetHwnd(quintptr window);
    // The member's account, before resume().
    void setAccount(const QString& user, const QString& password);
    // Starts the thread; later calls do nothing.
    void resume();
    // Whether the thread runs (it stays, idle, after the connection has ended, until stopped).
    bool isRunning() const;

    // ChatThreadLink (UI thread): each only queues a command.
    void addFriends(const QString& user) override;
    void deleteFriends(const QString& user) override;
    QString sendmsg(const QString& user, const QString& body) override;
    void login(const QString& user, const QString& password) override;
    // A deliberate log-out (UI thread): ends the connection, and nothing connects again until the
    // next login() (the same member takes the session up again, another starts afresh).
    void logout();

    // mxp::MxEventHandler (chat thread).
    void OnConnect() override;
    void OnReserved1() override;
    void OnReserved2() override;
    void OnDisconnect() override;
    void OnContactList() override;
    void OnTypedPush(int type, const std::string& body) override;
    void OnBuddyAdded(const std::string& user) override;
    void OnChatMessage(const std::string& user, const std::string& body) override;
    void OnRoster() override;
    void OnPresenceChanged(const std::string& user, int presenceType) override;
    void OnRetrieveInitData() override;
    void OnPushNotify(const std::string& body) override;
    void OnSendState(const std::string& id, ChatSendState state, ChatSendFailure why) override;
    void OnSendKept(const std::string& id, const std::string& user,
                    const std::string& body) override;

protected:
    void run() override;
    void onStopRequested() override;
    void onCommandPosted() override;

private:
    void Execute();
    // Ends the current session and logs in as the member (chat thread).
    void startSession(const std::string& user, const std::string& password, bool fresh);
    // The same member logged in again: the password for later logins; after a log-out, or
    // after another login took the session over, the session connects again at once (chat
    // thread).
    void resumeSession(const std::string& password);
    // Ends the session on a log-out (chat thread).
    void endSession();
    // Starts a connection attempt; `again`: it follows an ended one of the same session.
    void connectNow(bool again);
    // How long a receive step may wait: `longestUs` (-1: no limit), or less while a probe's
    // answer or the retry of a failed write of the waiting messages is due sooner.
    int receiveStep(int longestUs) const;
    // `longest`, or less while the retry of a failed write of the waiting messages is due sooner.
    std::chrono::milliseconds untilOutboxRetry(std::chrono::milliseconds longest) const;
    // One turn of the loop while there is no connection: takes the end of the last attempt and
    // waits for the next one (or for a command or the stop).
    void whileDisconnected();
    // Schedules the next attempt after the one that ended, and logs how and why it ended.
    void takeEnd();
    GlobalValUtil& globals() const;
    static void WriteLog(LogLevel level, const QByteArray& text);

    const Options mOptions;
    // Ends a receive step early: notified by queued commands and the stop, cleared by this thread.
    WakeupSignal mWakeup;
    ChatOutboxStore mOutboxStore;                 // used on the chat thread only
    std::unique_ptr<mxp::MxGlooxClient> mClient;  // used on the chat thread only
    std::atomic<quintptr> mHwnd{0};
    TransMsg mTransMsg;  // the last chat message received (chat thread)

    // Reconnecting (chat thread only).
    ReconnectPolicy mRetry;
    bool mSessionWanted = true;  // false from a log-out to the next login
    bool mAttemptOpen = false;   // an attempt was started and its end not yet taken
    bool mAgain = false;         // the current attempt follows an ended one of the same session
    // The window was told of an end, and not yet of a connection or a login since.
    bool mReportedDown = false;
    ChatEnd mReportedEnd = ChatEnd::Lost;  // which end it was told of

    std::mutex mAccountLock;  // guards the two fields below (UI thread)
    QString mAccountUser;     // the member the last login was for
    QString mAccountPassword;
    std::atomic<bool> mCancel{false};  // a stop was requested: ends a pending connect
    std::atomic<bool> mRunning{false};
};
