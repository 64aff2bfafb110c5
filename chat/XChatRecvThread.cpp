#include "chat/XChatRecvThread.h"

#include "chat/ContactManager.h"
#include "chat/MxGlooxClient.h"
#include "core/ClientSettings.h"
#include "core/GlobalValUtil.h"
#include "core/GuardedCall.h"
#include "platform/UserFolders.h"

#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <gloox/presence.h>

#include <algorithm>
#include <optional>
#include <utility>

XChatRecvThread::Options XChatRecvThread::Options::fromSettings(const ClientSettings& settings) {
    Options options;
    options.host = settings.host;
    options.port = settings.xmppPort;
    options.domain = settings.host;
    options.caFile = settings.caFile;
    if (!UserFolders::dataDir().isEmpty())
        options.outboxFile = UserFolders::dataDir() + QStringLiteral("/ChatOutbox");
    return options;
}

XChatRecvThread::XChatRecvThread(Options options)
    : mOptions(std::move(options)),
      mOutboxStore(mOptions.outboxFile, mOptions.outboxRetryMs),
      mClient(std::make_unique<mxp::MxGlooxClient>(this)),
      mRetry(mOptions.reconnect) {
    mxp::MxGlooxClient::Endpoint endpoint;
    endpoint.host = mOptions.host.toStdString();
    endpoint.port = mOptions.port;
    endpoint.caFiles = {SystemCaBundle};
    if (!mOptions.caFile.isEmpty())
        endpoint.caFiles.push_back(mOptions.caFile.toStdString());
    endpoint.connectTimeout = mOptions.connectTimeout;
    endpoint.loginStepTimeout = mOptions.loginStepTimeout;
    endpoint.cancel = &mCancel;
    endpoint.wakeFd = mWakeup.fd();
    endpoint.outbox = mOptions.outbox;
    mClient->SetEndpoint(std::move(endpoint));
    mClient->SetOutboxStore(&mOutboxStore);
}

XChatRecvThread::~XChatRecvThread() {
    stop();
    // The client was stopped on the chat thread; what is left holds no library client.
    mClient.reset();
}

void XChatRecvThread::WriteLog(LogLevel level, const QByteArray& text) {
    writeLog(level, "LOG_XCHAT_THREAD", text);
}

GlobalValUtil& XChatRecvThread::globals() const {
    return mOptions.globals ? *mOptions.globals : *GlobalValUtil::instance();
}

void XChatRecvThread::SetHwnd(quintptr window) {
    mHwnd = window;
}

void XChatRecvThread::setAccount(const QString& user, const QString& password) {
    std::lock_guard guard(mAccountLock);
    mAccountUser = user;
    mAccountPassword = password;
}

void XChatRecvThread::resume() {
    if (isStarted() || isStopRequested())
        return;
    std::string user;
    std::string password;
    {
        std::lock_guard guard(mAccountLock);
        user = mAccountUser.toStdString();
        password = mAccountPassword.toStdString();
        mAccountPassword.clear();
    }
    mClient->SetAccount(user, password, mOptions.domain.toStdString(), mOptions.host.toStdString());
    mRunning = true;
    start();
}

bool XChatRecvThread::isRunning() const {
    return mRunning;
}

void XChatRecvThread::onStopRequested() {
    mCancel = true;
    mWakeup.notify();
}

void XChatRecvThread::onCommandPosted() {
    mWakeup.notify();
}

void XChatRecvThread::run() {
    guardedCall([this] { Execute(); },
                [](const QString& error) {
                    WriteLog(LogLevel::Error, "chat thread failed: " + error.toUtf8());
                });
    mRunning = false;
}

void XChatRecvThread::Execute() {
    WriteLog(LogLevel::Debug, "XChatRecvThread::Execute start");
    mClient->CreateClient();
    // What a run before left waiting goes out on this connection.
    mClient->RestoreOutbox();
    connectNow(false);
    // Without a wake-up descriptor the receive steps are short, so that commands still run.
    const int receiveUs = mWakeup.fd() >= 0 ? -1 : 50000;
    while (!isStopRequested()) {
        // Cleared before the queue is looked at: a command queued from here on notifies again.
        mWakeup.clear();
        runCommands();
        if (isStopRequested())
            break;
        if (mClient->IsConnected())
            mClient->Recv(receiveStep(receiveUs));  // until data, a command, the stop or a probe
        else
            whileDisconnected();
        mClient->CheckDelivery();
        // A write of the waiting messages that failed is tried again until it is made: a kill
        // after the disk is back must not lose them.
        mOutboxStore.retry();
    }
    // The library client is ended and destroyed on the thread that owns it.
    mClient->Stop();
    mOutboxStore.retry(true);
    WriteLog(LogLevel::Debug, "XChatRecvThread::Execute end");
}

int XChatRecvThread::receiveStep(int longestUs) const {
    std::optional<std::chrono::milliseconds> due = mClient->UntilDeliveryCheck();
    const std::optional<std::chrono::milliseconds> retry = mOutboxStore.untilRetry();
    if (retry && (!due || *retry < *due))
        due = retry;
    if (!due)
        return longestUs;
    // A millisecond more than due, so that the check after the step finds the probe overdue.
    const int dueUs = int(std::min<qint64>(due->count() + 1, 600000)) * 1000;
    return longestUs < 0 ? dueUs : std::min(longestUs, dueUs);
}

std::chrono::milliseconds XChatRecvThread::untilOutboxRetry(
    std::chrono::milliseconds longest) const {
    const std::optional<std::chrono::milliseconds> retry = mOutboxStore.untilRetry();
    return retry ? std::min(longest, *retry) : longest;
}

void XChatRecvThread::connectNow(bool again) {
    if (again)
        WriteLog(LogLevel::Info, "chat connects again");
    else
        mReportedDown = false;  // a login's first attempt: its end is news to the window
    mAgain = again;
    mAttemptOpen = true;
    mRetry.attemptStarted();
    mClient->Connect();
}

void XChatRecvThread::takeEnd() {
    const QByteArray cause = QByteArray::fromStdString(mClient->LastEndCause());
    if (mClient->LastEndStartsAfresh()) {
        // Not a lost connection: the server is there, only the stream before is gone.
        mRetry.startAfresh();
        WriteLog(LogLevel::Info, "chat connection ended (" + cause + "), next attempt at once");
        return;
    }
    const ChatEnd how = mClient->LastEnd();
    const ReconnectPolicy::Duration pause = mRetry.ended(how);
    static const char* const kEnds[] = {"lost", "login refused", "replaced by another login"};
    const QByteArray next = mRetry.scheduled()
                                ? "next attempt in " + QByteArray::number(pause.count()) + " ms"
                                : QByteArray("no further attempt until the next login");
    WriteLog(LogLevel::Info,
             QByteArray("chat connection ended (") + kEnds[int(how)] + ": " + cause + "), " + next);
}

void XChatRecvThread::whileDisconnected() {
    if (std::exchange(mAttemptOpen, false) && mSessionWanted)
        takeEnd();
    if (!mSessionWanted || !mRetry.scheduled()) {
        // No connection comes by itself: what waits for one is not sent.
        mClient->DropOutbox(ChatSendFailure::SessionEnded);
        // Idle: woken by a command, the stop, or a write of the waiting messages to try again.
        waitFor(untilOutboxRetry(std::chrono::hours(1)));
        return;
    }
    const ReconnectPolicy::Duration left = mRetry.remaining();
    if (left > ReconnectPolicy::Duration::zero())
        waitFor(untilOutboxRetry(left));  // the pause: ended early by a command or the stop
    else
        connectNow(true);
}

void XChatRecvThread::startSession(const std::string& user, const std::string& password,
                                   bool fresh) {
    if (fresh) {
        mClient->SwitchAccount(user, password);
        mClient->RestoreOutbox();
        // Pushes still held for the member before must not reach the new member's views.
        globals().mPushQueue.Clear();
    }
    mSessionWanted = true;
    mRetry.reset();
    connectNow(false);
}

void XChatRecvThread::resumeSession(const std::string& password) {
    mClient->SetPassword(password);
    // Up, on its way, or coming back by itself: nothing to do. Otherwise the member logged out,
    // or another login of his took the session over: it connects again now.
    if (mSessionWanted && (mClient->IsConnected() || mAttemptOpen || mRetry.scheduled()))
        return;
    WriteLog(LogLevel::Info, "XChatRecvThread::login: the member again, the session resumes");
    mSessionWanted = true;
    mRetry.reset();
    connectNow(false);
}

void XChatRecvThread::endSession() {
    mSessionWanted = false;
    mClient->DropOutbox(ChatSendFailure::SessionEnded);
    mRetry.reset();
    mClient->CloseConnection();
}

void XChatRecvThread::addFriends(const QString& user) {
    WriteLog(LogLevel::Debug, "XChatRecvThread::addFriends");
    post([this, name = user.toStdString()] { mClient->AddBuddy(name); });
}

QString XChatRecvThread::sendmsg(const QString& user, const QString& body) {
    WriteLog(LogLevel::Debug, "XChatRecvThread::sendmsg");
    // Unique across runs and clients: a receiver drops a message whose id it has seen.
    const QString id = QStringLiteral("tv-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    post([this, id = id.toStdString(), name = user.toStdString(), text = body.toStdString()] {
        if (!mSessionWanted) {
            OnSendState(id, ChatSendState::Failed, ChatSendFailure::SessionEnded);
            return;
        }
        mClient->SendChatMessage(id, name, text);
    });
    return id;
}

void XChatRecvThread::deleteFriends(const QString& user) {
    WriteLog(LogLevel::Debug, "XChatRecvThread::deleteFriends");
    // The contact store is written on this thread alone: the removal takes its place among the
    // roster's and the other commands' changes, in order.
    post([this, name = ContactManager::toKey(user)] { mClient->RemoveBuddy(name); });
}

void XChatRecvThread::login(const QString& user, const QString& password) {
    if (!isStarted()) {
        setAccount(user, password);
        resume();
        return;
    }
    {
        std::lock_guard guard(mAccountLock);
        // The same member keeps the session it has (or takes it up again after a log-out); only
        // another member starts afresh.
        if (user == mAccountUser) {
            post([this, secret = password.toStdString()] { resumeSession(secret); });
            return;
        }
        mAccountUser = user;
    }
    WriteLog(LogLevel::Info, "XChatRecvThread::login: another member, new session");
    post([this, name = user.toStdString(), secret = password.toStdString()] {
        startSession(name, secret, true);
    });
}

void XChatRecvThread::logout() {
    if (!isStarted())
        return;
    WriteLog(LogLevel::Info, "XChatRecvThread::logout: the session ends");
    post([this] { endSession(); });
}

// --- events (chat thread) -------------------------------------------------------------------

void XChatRecvThread::OnConnect() {
    mRetry.loggedIn();
    mReportedDown = false;
    Messages::sendWindow(mHwnd, MSG_XCHAT_CONNECTED, mAgain ? 1 : 0);
}

void XChatRecvThread::OnReserved1() {
    Messages::sendWindow(mHwnd, MSG_XCHAT_RESERVED_1);
}

void XChatRecvThread::OnReserved2() {
    Messages::sendWindow(mHwnd, MSG_XCHAT_RESERVED_2);
}

void XChatRecvThread::OnDisconnect() {
    // Ended only for a fresh stream, which follows at once: nothing the window shows changes (the
    // connection was not up, since the resumption failed).
    if (mClient->LastEndStartsAfresh())
        return;
    const ChatEnd how = mClient->LastEnd();
    // Attempts that fail as the one before did change nothing the window shows.
    if (mReportedDown && how == mReportedEnd)
        return;
    mReportedDown = true;
    mReportedEnd = how;
    Messages::sendWindow(mHwnd, MSG_XCHAT_DISCONNECTED, quintptr(how));
}

void XChatRecvThread::OnContactList() {
    WriteLog(LogLevel::Debug, "XChatRecvThread::OnContactList");
}

void XChatRecvThread::OnTypedPush(int type, const std::string& body) {
    const QByteArray utf8 = QByteArray::fromStdString(body);
    WriteLog(LogLevel::Trace, "type=" + QByteArray::number(type) + ",body=" + utf8);
    Messages::routeTypedPush(globals(), type, utf8);
    WriteLog(LogLevel::Trace, "send new msg.");
}

void XChatRecvThread::OnBuddyAdded(const std::string& user) {
    Messages::sendWindow(mHwnd, MSG_XCHAT_BUDDY_ADDED, 0, 0,
                         QVariant(QString::fromStdString(user)));
}

void XChatRecvThread::OnChatMessage(const std::string& user, const std::string& body) {
    mTransMsg.user = QString::fromStdString(user);
    mTransMsg.body = QString::fromStdString(body);
    Messages::sendWindow(mHwnd, MSG_XCHAT_CHAT_MESSAGE, 0, 0, QVariant::fromValue(mTransMsg));
}

void XChatRecvThread::OnRoster() {
    Messages::sendWindow(mHwnd, MSG_XCHAT_ROSTER);
}

void XChatRecvThread::OnPresenceChanged(const std::string&, int) {
    Messages::sendWindow(mHwnd, MSG_XCHAT_PRESENCE_CHANGED);
}

void XChatRecvThread::OnRetrieveInitData() {
    Messages::postToMessageThread(globals(), MSG_PUSH_RETRIEVE_INIT_DATA);
    WriteLog(LogLevel::Info, "send  MSG_PUSH_RETRIEVE_INIT_DATA msg.");
}

void XChatRecvThread::OnSendState(const std::string& id, ChatSendState state, ChatSendFailure why) {
    Messages::sendWindow(mHwnd, MSG_XCHAT_SEND_STATE, quintptr(state), qintptr(why),
                         QVariant(QString::fromStdString(id)));
}

void XChatRecvThread::OnSendKept(const std::string& id, const std::string& user,
                                 const std::string& body) {
    Messages::sendWindow(
        mHwnd, MSG_XCHAT_SEND_KEPT, 0, 0,
        QVariant(QStringList{QString::fromStdString(id), QString::fromStdString(user),
                             QString::fromStdString(body)}));
}

void XChatRecvThread::OnPushNotify(const std::string& body) {
    WriteLog(LogLevel::Info, "send  OnPushNotify msg.");
    Messages::sendWindow(mHwnd, MSG_PUSH_NOTIFY, 0, 0, QVariant(QString::fromStdString(body)));
}
