#include "tests/fakeservice/LivePublisher.h"

#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

// A Lua string literal holding `text` byte for byte.
QByteArray luaString(const QByteArray& text) {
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

constexpr int kShellTimeoutMs = 5000;

}  // namespace

LivePublisher::LivePublisher(FakeState& state, Options options)
    : mState(state), mOptions(std::move(options)) {}

LivePublisher::~LivePublisher() {
    stop();
}

void LivePublisher::start() {
    if (mThread.joinable())
        return;
    mThread = std::thread([this] { run(); });
}

void LivePublisher::stop() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

QByteArray LivePublisher::announcementLine(const QString& domain, const QString& userName,
                                           const QByteArray& body) {
    const QByteArray host = luaString(domain.toUtf8());
    const QByteArray to = luaString((userName + QLatin1Char('@') + domain).toUtf8());
    return "> local st=require\"util.stanza\"; prosody.core_post_stanza(prosody.hosts[" + host +
           "], st.message({from=" + host + ",to=" + to +
           ",type=\"headline\"}):tag(\"body\"):text(" + luaString(body) + "):up())\n";
}

void LivePublisher::run() {
    QRandomGenerator random(mOptions.seed);
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, mOptions.interval, [this] { return mStopping; })) {
        lock.unlock();
        const qint64 id = publishLiveMessage(mState, random);
        QStringList online;
        for (const FakeMember& member : mState.members()) {
            if (!member.token.isEmpty())
                online.append(member.userName);
        }
        if (id > 0) {
            std::printf("published message %lld, announced to %lld member(s)\n",
                        static_cast<long long>(id), static_cast<long long>(online.size()));
            std::fflush(stdout);
            if (!online.isEmpty())
                announce(online);
        }
        lock.lock();
    }
}

void LivePublisher::announce(const QStringList& userNames) {
    if (mOptions.prosodyConfig.isEmpty())
        return;
    QByteArray script;
    for (const QString& name : userNames)
        script += announcementLine(mOptions.xmppDomain, name, "{\"type\":1}");
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("prosodyctl"),
                {QStringLiteral("--config"), mOptions.prosodyConfig, QStringLiteral("shell")});
    if (!shell.waitForStarted(kShellTimeoutMs))
        return;
    shell.write(script);
    shell.closeWriteChannel();
    if (!shell.waitForFinished(kShellTimeoutMs)) {
        shell.kill();
        shell.waitForFinished(kShellTimeoutMs);
    }
}
