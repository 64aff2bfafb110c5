/*
 * Builds the process-wide test world once: it starts a fake HTTPS service, points the transport
 * and the core singletons at its port, and installs a message-box sink. The sink records each box
 * in a mutex-guarded global list, which tests read and clear from any thread. start() must start
 * the fake before it builds the core options, because the command-line arguments carry the fake's
 * port. The log helpers find the current log file each time they are called and read it from a
 * byte offset. This lets a test count only the lines written after a mark it took earlier.
 */
#include "tests/webapi/WebapiTestEnvironment.h"

#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "tests/fakeservice/FakeOperations.h"
#include "tests/support/TestSupport.h"
#include "winhttp/THTTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Guards g_boxes, because the sink may run on worker threads while the test thread reads or clears
// the list.
std::mutex g_boxLock;
QList<WebapiTestEnvironment::Box> g_boxes;

// Set by start() so that stopEnvironment, a plain function, can reach the fake.
WebapiTestEnvironment* g_environment = nullptr;

void stopEnvironment() {
    // Runs while the application object is being destroyed: the fake's thread must be gone
    // before Qt is.
    if (g_environment)
        g_environment->service().stop();
}

}  // namespace

WebapiTestEnvironment::WebapiTestEnvironment() = default;

WebapiTestEnvironment& WebapiTestEnvironment::get() {
    // The function-local static runs the lambda once per process, even when the first calls race.
    // The object is heap-allocated and is not deleted here, so shutdown goes through the post
    // routine instead.
    static WebapiTestEnvironment* environment = [] {
        auto* created = new WebapiTestEnvironment();
        created->start();
        return created;
    }();
    // Checked on every call, not only the first, so each test that asks for a failed environment
    // fails with the fake's error.
    EXPECT_TRUE(environment->ok())
        << "the fake service did not start: " << environment->service().errorString().toStdString();
    return *environment;
}

void WebapiTestEnvironment::start() {
    FakeService::Options options;
    options.certFile = TestSupport::certPath(QStringLiteral("server.crt"));
    options.keyFile = TestSupport::certPath(QStringLiteral("server.key"));
    m_service = new FakeService(options);
    installAllOperations(*m_service, m_service->state());
    m_ok = m_service->start();
    g_environment = this;
    // qAddPostRoutine runs stopEnvironment while the QCoreApplication is being destroyed, so the
    // fake's thread ends before Qt's teardown.
    qAddPostRoutine(stopEnvironment);

    THTTP::globalInit();
    const QString caFile = TestSupport::certPath(QStringLiteral("ca.crt"));
    // The transport trusts the same CA file that is also passed below as --ca-file.
    THTTP::setExtraCaFile(caFile);

    const QString root = TestSupport::tempRoot();
    CoreOptions core;
    core.dataDir = root + QStringLiteral("/webapi-data");
    core.exePath = root + QStringLiteral("/bin/tovan");
    core.settingsPath = root + QStringLiteral("/webapi-client.ini");
    core.arguments = {QStringLiteral("tovan"), QStringLiteral("--host=localhost"),
                      QStringLiteral("--https-port=%1").arg(m_service->port()),
                      QStringLiteral("--ca-file=%1").arg(caFile)};
    // The dataDir, exePath and settingsPath values all sit under tempRoot, so a run never touches
    // the user's real settings or data.
    CoreServices::create(core);

    MiscUtil* util = MiscUtil::instance();
    // The singletons may have been made before (by another test of this process): point them
    // at this fake all the same.
    util->setClientSettings(ClientSettings::load(core.settingsPath, core.arguments));
    util->InitServerUrls();
    // The gate always answers true, so verbose lines reach the log file that the log helpers below
    // read.
    util->setVerboseGate([] { return true; });

    MessageBoxService::setSink([](const MessageBoxRequest& request) {
        // This is false when no application object exists. Otherwise it is true only on the
        // application object's thread.
        const bool onUi = QCoreApplication::instance() &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard<std::mutex> guard(g_boxLock);
        g_boxes.append({request, onUi});
        // Answers the way MessageBoxService::defaultResult does for those flags, so the code that
        // asked continues without a user.
        return MessageBoxService::defaultResult(request.flags);
    });
}

QByteArray WebapiTestEnvironment::apiBase() const {
    return MiscUtil::instance()->narrowUrl(ServiceUrl::ApiBase);
}

QByteArray WebapiTestEnvironment::apiUrl(const QByteArray& path) const {
    return apiBase() + path;
}

void WebapiTestEnvironment::reset() {
    m_service->releaseReplies();
    m_service->clearScripts();
    m_service->clearRequests();
    m_service->resetConcurrency();
    clearBoxes();
}

void WebapiTestEnvironment::resetState() {
    reset();
    m_service->state().clear();
}

// Returns a copy taken under the lock, so a caller can iterate it while other threads keep
// appending.
QList<WebapiTestEnvironment::Box> WebapiTestEnvironment::boxes() const {
    std::lock_guard<std::mutex> guard(g_boxLock);
    return g_boxes;
}

int WebapiTestEnvironment::boxCount() const {
    std::lock_guard<std::mutex> guard(g_boxLock);
    return int(g_boxes.size());
}

void WebapiTestEnvironment::clearBoxes() {
    std::lock_guard<std::mutex> guard(g_boxLock);
    g_boxes.clear();
}

bool WebapiTestEnvironment::waitForBoxes(int n, int timeoutMs) const {
    // Polls boxCount, which takes the lock on each check.
    return TestSupport::waitFor([this, n] { return boxCount() >= n; },
                                std::chrono::milliseconds(timeoutMs));
}

QString WebapiTestEnvironment::logFilePath() const {
    MiscUtil* util = MiscUtil::instance();
    return QString::fromUtf8(util->logDir + '/' + util->MakeLogFileName());
}

qint64 WebapiTestEnvironment::logMark() const {
    QFile file(logFilePath());
    // A missing file gives mark 0, so a log created later is read from its start.
    return file.exists() ? file.size() : 0;
}

QByteArray WebapiTestEnvironment::logSince(qint64 mark) const {
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    file.seek(mark);
    return file.readAll();
}

int WebapiTestEnvironment::countLogLines(qint64 mark, const QByteArray& level,
                                         const QByteArray& tag, const QByteArray& text) const {
    // For level "ERROR" and tag "LOG_DATA", head is "[ERROR] LOG_DATA ". The text is searched only
    // after the head, so the same words earlier in the line do not count.
    const QByteArray head = "[" + level + "] " + tag + " ";
    int count = 0;
    // Counts each line at most once, however often the text appears in it.
    for (const QByteArray& line : logSince(mark).split('\n')) {
        const qsizetype at = line.indexOf(head);
        if (at >= 0 && (text.isEmpty() || line.indexOf(text, at + head.size()) >= 0))
            ++count;
    }
    return count;
}
