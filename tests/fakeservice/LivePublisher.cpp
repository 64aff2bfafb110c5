/*
 * Runs a background thread that tells logged-in members about board news by writing Lua lines to
 * the chat server's admin shell, started through prosodyctl. announcePublished and announceUpdate
 * queue news under mMutex and wake the thread. run takes the queues, announces each item, and when
 * an interval is set also publishes a generated message whenever a wait ends with no news.
 * Registering chat accounts and connecting the chat recorder are one-off shell runs. Without a
 * prosody configuration nothing reaches the chat server, though the printed lines still appear.
 */
#include "tests/fakeservice/LivePublisher.h"

#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <utility>

namespace {

// A Lua string literal holding `text` byte for byte.
QByteArray luaString(const QByteArray& text) {
    // Quotes and backslashes get a backslash. Control bytes and 0x7f become Lua decimal escapes,
    // e.g. a tab (9) becomes \9. Other bytes, UTF-8 included, are copied as they are.
    QByteArray out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (byte < 0x20 || byte == 0x7f)
            out += '\\' + QByteArray::number(byte);
        else
            out += c;
    }
    return out + '"';
}

// Each shell run waits this long to start and again to finish. Registering all accounts in one run
// gets the longer limit.
constexpr int kShellTimeoutMs = 5000;
constexpr int kRegisterTimeoutMs = 60000;

}  // namespace

LivePublisher::LivePublisher(FakeState& state, Options options)
    : mState(state), mOptions(std::move(options)) {}

LivePublisher::~LivePublisher() {
    stop();
}

void LivePublisher::start() {
    // A second start while the thread runs does nothing.
    if (mThread.joinable())
        return;
    mThread = std::thread([this] { run(); });
}

void LivePublisher::stop() {
    {
        // The flag is set under the mutex before the notify, so the wait in run sees it. The join
        // then waits for the current round of announcements to end.
        std::lock_guard<std::mutex> guard(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

// One shell line sending a headline message from the domain to user@domain with the body as text,
// e.g. domain "d" and user "demo" send to "demo@d".
QByteArray LivePublisher::announcementLine(const QString& domain, const QString& userName,
                                           const QByteArray& body) {
    const QByteArray host = luaString(domain.toUtf8());
    const QByteArray to = luaString((userName + QLatin1Char('@') + domain).toUtf8());
    return "> local st=require\"util.stanza\"; prosody.core_post_stanza(prosody.hosts[" + host +
           "], st.message({from=" + host + ",to=" + to +
           ",type=\"headline\"}):tag(\"body\"):text(" + luaString(body) + "):up())\n";
}

void LivePublisher::announcePublished(qint64 messageId) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mPublished.append(messageId);
    }
    mWake.notify_all();
}

void LivePublisher::announceUpdate(const QByteArray& body) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mUpdates.append(body);
    }
    mWake.notify_all();
}

// Maps an action to the push type: 1 gives type 2 and 2 gives type 3. 3 gives type 4 with the new
// kind, e.g. id 7 and kind 2 give {"count":1,"type":4,"ids":[{"id":7,"type":2}]}. Any other action
// gives an empty body.
QByteArray LivePublisher::updatePush(int action, qint64 id, int newType) {
    const QByteArray number = QByteArray::number(id);
    switch (action) {
        case 1:
            return "{\"count\":1,\"type\":2,\"ids\":[" + number + "]}";
        case 2:
            return "{\"count\":1,\"type\":3,\"ids\":[" + number + "]}";
        case 3:
            return "{\"count\":1,\"type\":4,\"ids\":[{\"id\":" + number +
                   ",\"type\":" + QByteArray::number(newType) + "}]}";
        default:
            return {};
    }
}

bool LivePublisher::registerChatAccounts(const QList<FakeMember>& members) {
    // With no chat server configured, or no one to register, there is nothing to do, and that
    // counts as success.
    if (mOptions.prosodyConfig.isEmpty() || members.isEmpty())
        return true;
    QByteArray script;
    const QByteArray host = luaString(mOptions.xmppDomain.toUtf8());
    for (const FakeMember& member : members) {
        script += "> require\"core.usermanager\".create_user(" +
                  luaString(member.userName.toUtf8()) + ", " + luaString(member.password.toUtf8()) +
                  ", " + host + ")\n";
    }
    return runShell(script, kRegisterTimeoutMs);
}

QByteArray LivePublisher::chatRecorderLine(const QString& domain, const QString& url,
                                           const QByteArray& key) {
    // Fires an event on the host with the url and key. The line returns one marker when a handler
    // accepted it and another otherwise, and connectChatRecorder looks for the accepted one in the
    // shell's "Result:" output.
    return "> return prosody.hosts[" + luaString(domain.toUtf8()) +
           "].events.fire_event(\"tovan-demo/chat-log\", {url=" + luaString(url.toUtf8()) +
           ", key=" + luaString(key) +
           "}) and \"tovan-chat-log-taken\" or \"tovan-chat-log-refused\"\n";
}

bool LivePublisher::connectChatRecorder(const QString& url, const QByteArray& key) {
    if (mOptions.prosodyConfig.isEmpty())
        return false;
    QByteArray output;
    return runShell(chatRecorderLine(mOptions.xmppDomain, url, key), kShellTimeoutMs, &output) &&
           output.contains("Result: tovan-chat-log-taken");
}

void LivePublisher::announceToOnline(const QByteArray& what, const QByteArray& body) {
    // Online means holding a token. Each line is flushed so a process reading this output sees it
    // at once.
    const QStringList online = onlineMembers();
    std::printf("%s, announced to %lld member(s)\n", what.constData(),
                static_cast<long long>(online.size()));
    std::fflush(stdout);
    if (online.isEmpty())
        return;
    announce(online, body);
    // Handed to the chat server: a client's poll that brought the news before this line was
    // quicker than the announcement, whatever the client does on a push.
    std::printf("%s, announcement sent\n", what.constData());
    std::fflush(stdout);
}

void LivePublisher::announceMessage(const char* what, qint64 id) {
    // The id appears only in the printed line; members receive just {"type":1}.
    announceToOnline(QByteArray(what) + ' ' + QByteArray::number(id), "{\"type\":1}");
}

QStringList LivePublisher::onlineMembers() const {
    QStringList online;
    for (const FakeMember& member : mState.members()) {
        if (!member.token.isEmpty())
            online.append(member.userName);
    }
    return online;
}

void LivePublisher::run() {
    // A seeded generator, so the same seed gives the same sequence of generated messages.
    QRandomGenerator random(mOptions.seed);
    std::unique_lock<std::mutex> lock(mMutex);
    const bool publishing = mOptions.interval.count() > 0;
    const auto woken = [this] { return mStopping || !mPublished.isEmpty() || !mUpdates.isEmpty(); };
    while (!mStopping) {
        // With an interval, a wait that ends without news means: publish one now.
        const bool due = publishing ? !mWake.wait_for(lock, mOptions.interval, woken)
                                    : (mWake.wait(lock, woken), false);
        if (mStopping)
            break;
        // The queues are taken while locked, then the lock is released so callers queueing news
        // are not blocked during slow shell runs. It is locked again before mStopping is checked.
        const QList<qint64> published = std::exchange(mPublished, {});
        const QList<QByteArray> updates = std::exchange(mUpdates, {});
        lock.unlock();
        for (const qint64 id : published)
            announceMessage("member published message", id);
        for (const QByteArray& body : updates)
            announceToOnline("update " + body, body);
        const qint64 id = due ? publishLiveMessage(mState, random) : 0;
        // Announced only when publishLiveMessage returned a positive id.
        if (id > 0)
            announceMessage("published message", id);
        lock.lock();
    }
}

void LivePublisher::announce(const QStringList& userNames, const QByteArray& body) {
    if (mOptions.prosodyConfig.isEmpty())
        return;
    QByteArray script;
    for (const QString& name : userNames)
        script += announcementLine(mOptions.xmppDomain, name, body);
    // All members' lines go to one shell run, and its result is not looked at.
    runShell(script, kShellTimeoutMs);
}

bool LivePublisher::runShell(const QByteArray& script, int timeoutMs, QByteArray* output) const {
    QProcess shell;
    // Merged channels, so any output captured includes error text as well.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("prosodyctl"),
                {QStringLiteral("--config"), mOptions.prosodyConfig, QStringLiteral("shell")});
    if (!shell.waitForStarted(timeoutMs))
        return false;
    shell.write(script);
    // Closing input ends the shell's script, so it can exit instead of waiting for more lines.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(timeoutMs)) {
        // A shell still running at the timeout is killed and waited for, and the run counts as
        // failed.
        shell.kill();
        shell.waitForFinished(timeoutMs);
        return false;
    }
    if (output)
        *output = shell.readAll();
    // True when the process ended normally and was not killed or crashed; the exit code is not
    // checked.
    return shell.exitStatus() == QProcess::NormalExit;
}
