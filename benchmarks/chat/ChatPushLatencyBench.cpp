// The time from a push injected at the XMPP server to the main window receiving the list view's
// change message, through the whole chain: prosody -> TLS stream -> the chat thread -> the push
// holder and the feed's message thread (the real WebdataAdapter, fed by the fake service) ->
// row changed -> MSG_LIST_DATA_CHANGED (0, 0). Prints the median and the 95th percentile over
// 200 update pushes.
//
// Usage: chat_bench [pushes]. Makes its own certificates (the test script) and keeps every
// per-user folder inside a temporary folder.

#include "chat/XChatRecvThread.h"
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
#include "tests/xmppserver/ProsodyServer.h"
#include "winhttp/THTTP.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Stands in for the main window: counts the messages it gets.
class Window : public QObject {
public:
    // Every MessageEvent is consumed and returns true; it is counted only if it matches one of the
    // two kinds below. Any other event goes to QObject.
    bool event(QEvent* event) override {
        if (MessageEvent* message = MessageEvent::cast(event)) {
            // Only the lParam 0 form of the change message is counted, which is the one an update
            // push produces.
            if (message->message == MSG_LIST_DATA_CHANGED && message->lParam == 0)
                ++listChanged;
            if (message->message == MSG_XCHAT_CONNECTED)
                ++connected;
            return true;
        }
        return QObject::event(event);
    }
    int listChanged = 0;
    int connected = 0;
};

// Runs the event loop until `done` holds; false after 10 s.
template <typename Condition>
bool waitUntil(Condition done) {
    // The deadline is checked before each wait. Each processEvents call blocks for at most 5 ms,
    // so the condition is rechecked at least that often even when no event arrives.
    QDeadlineTimer deadline(10s);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Percentile by linear interpolation between neighbouring ranks. The vector is taken by value, so
// sorting leaves the caller's order alone. With 200 values and p = 0.95, rank = 0.95 × 199 =
// 189.05, so the result is v[189] + 0.05 × (v[190] − v[189]).
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const auto low = std::size_t(rank);
    // High is clamped so that p = 1 returns the last value instead of reading past the end.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

int fail(const char* what) {
    std::fprintf(stderr, "chat_bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Every per-user folder is placed inside this temporary folder, which is removed when `root`
    // goes out of scope at the end of main.
    QTemporaryDir root;
    if (!root.isValid())
        return fail("no temporary folder");
    // The XDG variables are set before QCoreApplication is built, so every path the client derives
    // from them lands in the temporary folder. Each folder is owner-only, as Qt expects for the
    // runtime folder.
    for (const char* name :
         {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    QCoreApplication app(argc, argv);
    // A non-numeric argument reads as 0 and is raised to 1, so at least one push is timed and the
    // percentile never sees an empty vector; with no argument, 200 pushes are timed.
    const int pushes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;

    const QString certs = root.path() + QStringLiteral("/certs");
    // The certificate script path comes from the build macro; the script writes ca.crt, server.crt
    // and server.key into `certs`, and any non-zero exit ends the run.
    if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TOVAN_MAKE_TEST_CERTS), certs}) !=
        0)
        return fail("the test certificates could not be made");
    const QString caFile = certs + QStringLiteral("/ca.crt");

    // The freight service with a full board, and the member reading it.
    FakeService::Options serviceOptions;
    serviceOptions.certFile = certs + QStringLiteral("/server.crt");
    serviceOptions.keyFile = certs + QStringLiteral("/server.key");
    FakeService service(serviceOptions);
    // Operations are installed and the board is loaded before start, so the first request already
    // finds a full store.
    installFeedOperations(service, service.state());
    loadFeedStore(service.state(), FeedStoreOptions());
    if (!service.start())
        return fail("the fake service did not start");
    FakeMember reader;
    reader.userName = QStringLiteral("reader");
    reader.password = QStringLiteral("reader123");
    FakeMember* member = service.state().addMember(reader);
    // The token issued to the reader is handed to the feed adapter below, so its requests act as
    // that member.
    const QByteArray token = service.state().issueToken(member).toUtf8();

    THTTP::globalInit();
    THTTP::setExtraCaFile(caFile);
    CoreOptions core;
    core.dataDir = root.path() + QStringLiteral("/data");
    core.exePath = root.path() + QStringLiteral("/bin/tovan");
    core.settingsPath = root.path() + QStringLiteral("/client.ini");
    // The core is configured the same way as the real command line: localhost, the fake service's
    // port, and the test CA file, so the HTTPS requests accept the server certificate.
    core.arguments = {QStringLiteral("tovan"), QStringLiteral("--host=localhost"),
                      QStringLiteral("--https-port=%1").arg(service.port()),
                      QStringLiteral("--ca-file=%1").arg(caFile)};
    CoreServices::create(core);
    MiscUtil* util = MiscUtil::instance();
    util->setClientSettings(ClientSettings::load(core.settingsPath, core.arguments));
    util->InitServerUrls();

    // The feed engine with its message thread, showing the first page.
    GlobalValUtil globals;
    // The member's user id goes into the shared globals that both the feed and the chat thread are
    // given.
    globals.mUserInfo.update([&](userinfo_tag& user) { user.userid = member->userId; });
    Window window;
    // The handle routes messages to `window` as MessageEvents; the feed and the chat thread both
    // post to it.
    const WindowHandle handle = MessageRouter::instance().registerReceiver(&window);
    WebdataAdapter::Options feedOptions;
    feedOptions.globals = &globals;
    // A 20 ms tick for the feed's message thread.
    feedOptions.tickInterval = 20ms;
    auto adapter = std::make_unique<WebdataAdapter>(feedOptions);
    adapter->SetMainWindow(handle);
    adapter->mToken = token;
    // Requests the first page; the wait counts its change message as the first listChanged.
    adapter->RequestUserData(0, 0, true, false);
    if (!waitUntil([&] { return window.listChanged >= 1; }))
        return fail("the first page did not arrive");
    // Row 7 of the first page is the target that every update push names by id.
    const std::optional<postinfo2_tag> row = adapter->mListView.GetRow(7);
    if (!row)
        return fail("the list has no row 7");

    // The XMPP server and the chat thread, logged in as the member.
    ProsodyServer prosody(certs + QStringLiteral("/server.crt"),
                          certs + QStringLiteral("/server.key"));
    QString error;
    if (!prosody.start(&error) || !prosody.registerAccount(reader.userName, reader.password))
        return fail("prosody did not start");
    XChatRecvThread::Options chatOptions;
    chatOptions.host = QStringLiteral("127.0.0.1");
    chatOptions.port = prosody.port();
    chatOptions.domain = prosody.domain();
    chatOptions.caFile = caFile;
    chatOptions.globals = &globals;
    auto chat = std::make_unique<XChatRecvThread>(chatOptions);
    chat->SetHwnd(handle);
    chat->login(reader.userName, reader.password);
    // The wait needs both the connected message and the server seeing this full address as
    // available, because the pushes are injected to exactly this address.
    const QString jid = QStringLiteral("reader@localhost/VD");
    if (!waitUntil([&] { return window.connected >= 1 && prosody.isAvailable(jid); }))
        return fail("the chat did not log in");

    std::vector<double> millis;
    millis.reserve(std::size_t(pushes));
    // Kind alternates between 2 and 3, the two update push types, one per push.
    int kind = 2;
    for (int i = 0; i < pushes; ++i) {
        const QString body =
            QStringLiteral(R"({"count":1,"type":%1,"ids":[%2]})").arg(kind).arg(row->id);
        // The count is read and the timer is started before injecting, so the time includes the
        // injection and any later change message counts.
        const int before = window.listChanged;
        QElapsedTimer timer;
        timer.start();
        if (!prosody.injectMessage(jid, QStringLiteral("headline"), body))
            return fail("the push could not be injected");
        if (!waitUntil([&] { return window.listChanged > before; }))
            return fail("no change message for a push");
        // Nanoseconds converted to milliseconds.
        millis.push_back(double(timer.nsecsElapsed()) / 1e6);
        kind = kind == 2 ? 3 : 2;
    }

    std::printf("push at prosody -> MSG_LIST_DATA_CHANGED, %d update pushes:\n", pushes);
    std::printf("  median %.2f ms, 95th percentile %.2f ms, min %.2f ms, max %.2f ms\n",
                percentile(millis, 0.5), percentile(millis, 0.95),
                *std::min_element(millis.begin(), millis.end()),
                *std::max_element(millis.begin(), millis.end()));

    // Teardown order: the chat thread is destroyed first, then the adapter is shut down before it
    // is destroyed, then the service and the XMPP server stop.
    chat.reset();
    adapter->Shutdown();
    adapter.reset();
    service.stop();
    prosody.stop();
    return 0;
}
