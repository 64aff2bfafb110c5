// The time from a push arriving to the main window receiving the view's change message, with
// the whole feed running against the fake service:
// - an update push (type 2 or 3): holder -> message thread -> row changed in the list view ->
//   MSG_LIST_DATA_CHANGED (0, 0);
// - a new-message push (type 1): message thread -> demand -> timer thread -> HTTPS request to
//   the fake -> reply parsed -> rows put on top -> MSG_LIST_DATA_CHANGED (0, 2).
// The feed ticks every millisecond here, so the new-message figure shows the work, not the
// running program's cadence (a round every 15 ticks of 200 ms).
//
// The program makes its own test CA and server certificate with the openssl command and keeps
// every per-user folder inside a temporary folder.

#include "core/CoreServices.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "feed/WebdataAdapter.h"
#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"
#include "winhttp/THTTP.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Stands in for the main window: ends the running wait when the awaited message comes.
class ChangeReceiver : public QObject {
public:
    // A matching message and lParam ends the wait only while one is running (loop set). Every
    // MessageEvent is counted in `received` and consumed.
    bool event(QEvent* event) override {
        if (MessageEvent* message = MessageEvent::cast(event)) {
            if (message->message == awaited && message->lParam == awaitedLParam && loop)
                loop->quit();
            ++received;
            return true;
        }
        return QObject::event(event);
    }

    // Runs `trigger` and waits (at most 10 s) for the awaited message; false on time-out.
    bool runUntilMessage(uint message, qintptr lParam, const std::function<void()>& trigger) {
        // Runs a nested event loop. The awaited message is recorded before `trigger` runs, and any
        // message that trigger causes is delivered only once exec starts. The single-shot watchdog
        // ends the loop after 10 s and sets timedOut, which tells a time-out from the real
        // message.
        QEventLoop waiting;
        awaited = message;
        awaitedLParam = lParam;
        loop = &waiting;
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &waiting, [&] {
            timedOut = true;
            waiting.quit();
        });
        watchdog.start(10s);
        trigger();
        waiting.exec();
        // Cleared after the loop ends, so a late message does not call quit on a loop that no
        // longer exists.
        loop = nullptr;
        return !timedOut;
    }

    // Message and lParam that end the current wait.
    uint awaited = 0;
    qintptr awaitedLParam = 0;
    // The running wait's loop; null between waits.
    QEventLoop* loop = nullptr;
    // Every message event received, matching or not.
    int received = 0;
};

// Set up once and shared by every benchmark in the process. A non-empty `error` means setup
// stopped early; the benchmarks then skip with that text.
struct Bench {
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeService> service;
    GlobalValUtil globals;
    std::unique_ptr<WebdataAdapter> adapter;
    std::unique_ptr<ChangeReceiver> receiver;
    qint32 posterId = 0;
    QString error;
};

// Success only if openssl finishes within 30 s with a normal exit and exit code 0. Output goes to
// one merged channel that is never read.
bool runOpenssl(const QString& dir, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool makeCertificates(const QString& dir) {
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    return runOpenssl(
               dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "ca.key",
                     "-out", "ca.crt", "-days", "30", "-subj", "/CN=Tovan Feed Bench CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}) &&
           runOpenssl(dir, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                            "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) &&
           runOpenssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                            "ca.key", "-CAcreateserial", "-out", "server.crt", "-days", "30",
                            "-extfile", "server.ext"});
}

// Built on the first call through a static initialiser and never deleted. The steps match the chat
// benchmark's setup, with openssl in place of the script. On failure the partly built Bench is
// returned with `error` set, and later steps are not run.
Bench& bench() {
    static Bench* b = [] {
        auto* s = new Bench;
        s->root = std::make_unique<QTemporaryDir>();
        const QString root = s->root->path();
        for (const char* name :
             {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, dir.toUtf8());
        }
        if (!makeCertificates(root)) {
            s->error = QStringLiteral("openssl could not make the certificates");
            return s;
        }
        FakeService::Options options;
        options.certFile = root + QStringLiteral("/server.crt");
        options.keyFile = root + QStringLiteral("/server.key");
        s->service = std::make_unique<FakeService>(options);
        installFeedOperations(*s->service, s->service->state());
        FeedStoreOptions store;  // tens of thousands of messages in every kind
        loadFeedStore(s->service->state(), store);
        if (!s->service->start()) {
            s->error = s->service->errorString();
            return s;
        }
        FakeMember reader;
        reader.userName = QStringLiteral("reader");
        reader.password = QStringLiteral("reader123");
        FakeMember* member = s->service->state().addMember(reader);
        const QByteArray token = s->service->state().issueToken(member).toUtf8();
        // The first member in the state's list is the author of the new messages added by the
        // new-message benchmark.
        s->posterId = s->service->state().members().first().userId;

        THTTP::globalInit();
        const QString caFile = root + QStringLiteral("/ca.crt");
        THTTP::setExtraCaFile(caFile);
        CoreOptions core;
        core.dataDir = root + QStringLiteral("/data");
        core.exePath = root + QStringLiteral("/bin/tovan");
        core.settingsPath = root + QStringLiteral("/client.ini");
        core.arguments = {QStringLiteral("tovan"), QStringLiteral("--host=localhost"),
                          QStringLiteral("--https-port=%1").arg(s->service->port()),
                          QStringLiteral("--ca-file=%1").arg(caFile)};
        CoreServices::create(core);
        MiscUtil* util = MiscUtil::instance();
        util->setClientSettings(ClientSettings::load(core.settingsPath, core.arguments));
        util->InitServerUrls();

        s->globals.mUserInfo.update([&](userinfo_tag& user) { user.userid = member->userId; });
        WebdataAdapter::Options feed;
        feed.globals = &s->globals;
        // A 1 ms tick, so the time measured for new messages reflects the work rather than waits
        // for the next tick.
        feed.tickInterval = 1ms;
        s->adapter = std::make_unique<WebdataAdapter>(feed);
        s->receiver = std::make_unique<ChangeReceiver>();
        s->adapter->SetMainWindow(MessageRouter::instance().registerReceiver(s->receiver.get()));
        s->adapter->mToken = token;

        // The feed's threads and the fake's must be gone before Qt is.
        qAddPostRoutine([] {
            bench().adapter->Shutdown();
            bench().service->stop();
        });

        // The first page of the board, as after a login.
        if (!s->receiver->runUntilMessage(MSG_LIST_DATA_CHANGED, 0,
                                          [s] { s->adapter->RequestUserData(0, 0, true, false); }))
            s->error = QStringLiteral("the first page did not arrive");
        return s;
    }();
    return *b;
}

void BM_UpdatePushToChangeMessage(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toStdString().c_str());
        return;
    }
    const qint32 id = b.adapter->mListView.GetRow(7)->id;
    int kind = 2;
    // Each iteration sends an update push for row 7, for example {"count":1,"type":2,"ids":[123]}
    // for id 123. It is routed straight through Messages::routeTypedPush, without any XMPP, and
    // the loop waits for the lParam 0 change message.
    for (auto _ : state) {
        const QByteArray body = QByteArray(R"({"count":1,"type":)") + QByteArray::number(kind) +
                                R"(,"ids":[)" + QByteArray::number(id) + "]}";
        const bool arrived = b.receiver->runUntilMessage(
            MSG_LIST_DATA_CHANGED, 0, [&] { Messages::routeTypedPush(b.globals, kind, body); });
        if (!arrived) {
            state.SkipWithError("no change message");
            return;
        }
        kind = kind == 2 ? 3 : 2;
    }
}
// Real time is used because the work is done on the feed's other threads, not the benchmark
// thread.
BENCHMARK(BM_UpdatePushToChangeMessage)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_NewMessagePushToChangeMessage(benchmark::State& state) {
    Bench& b = bench();
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        // Adding the message to the fake store is kept out of the timing. The push names only the
        // type, so the client has to fetch the new rows over HTTPS before the lParam 2 change
        // message is posted.
        state.PauseTiming();
        FakeMessage message;
        message.userId = b.posterId;
        message.type = 1;
        message.content = QStringLiteral("上海→成都 拼箱 家具 12方 今日装车 电话13812345678");
        b.service->state().addMessage(message);
        state.ResumeTiming();
        const bool arrived = b.receiver->runUntilMessage(MSG_LIST_DATA_CHANGED, 2, [&] {
            Messages::routeTypedPush(b.globals, 1, R"({"type":1})");
        });
        if (!arrived) {
            state.SkipWithError("no change message");
            return;
        }
    }
}
// Reported in milliseconds because each iteration includes an HTTPS round trip.
BENCHMARK(BM_NewMessagePushToChangeMessage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
