/*
 * Builds the test process's core services once, with data, executable and settings paths under the
 * temp root, turns the verbose gate on, and sends every message box to a counter instead of a
 * screen. The log helpers work by byte offset: logMark takes the file's current size, logSince
 * reads from that offset to the end, and countLogLines checks each of those lines for a "[level]
 * tag " head.
 */
#include "tests/feed/FeedTestEnvironment.h"

#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "platform/MessageBoxService.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <atomic>

namespace {

// Atomic, so the sink and the readers can touch the count without sharing a lock.
std::atomic<int> g_boxes{0};

QString logFilePath() {
    MiscUtil* util = MiscUtil::instance();
    return QString::fromUtf8(util->logDir + '/' + util->MakeLogFileName());
}

}  // namespace

FeedTestEnvironment::FeedTestEnvironment() {
    const QString root = TestSupport::tempRoot();
    CoreOptions core;
    core.dataDir = root + QStringLiteral("/feed-data");
    core.exePath = root + QStringLiteral("/bin/tovan");
    core.settingsPath = root + QStringLiteral("/feed-client.ini");
    // No service is reached: an address that resolves nowhere keeps it that way.
    core.arguments = {QStringLiteral("tovan"), QStringLiteral("--host=feed.invalid")};
    CoreServices::create(core);
    MiscUtil::instance()->setVerboseGate([] { return true; });

    MessageBoxService::setSink([](const MessageBoxRequest& request) {
        ++g_boxes;
        // Each box gets the default answer for its flags, so code waiting on the answer goes on.
        return MessageBoxService::defaultResult(request.flags);
    });
}

FeedTestEnvironment& FeedTestEnvironment::get() {
    // Never deleted, so the core services it created stay up until the process exits.
    static FeedTestEnvironment* const environment = new FeedTestEnvironment();
    return *environment;
}

qint64 FeedTestEnvironment::logMark() const {
    QFile file(logFilePath());
    // With no log file yet the mark is 0, so a later logSince reads the file from its start.
    return file.exists() ? file.size() : 0;
}

QByteArray FeedTestEnvironment::logSince(qint64 mark) const {
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    file.seek(mark);
    return file.readAll();
}

int FeedTestEnvironment::countLogLines(qint64 mark, const QByteArray& level, const QByteArray& tag,
                                       const QByteArray& text) const {
    const QByteArray head = "[" + level + "] " + tag + " ";
    int count = 0;
    for (const QByteArray& line : logSince(mark).split('\n')) {
        const qsizetype at = line.indexOf(head);
        // The text is searched only after the head, so for a head such as "[ERROR] LOG_ADAPTER " a
        // text found only in the level or tag does not count.
        if (at >= 0 && (text.isEmpty() || line.indexOf(text, at + head.size()) >= 0))
            ++count;
    }
    return count;
}

int FeedTestEnvironment::boxCount() const {
    return g_boxes.load();
}

void FeedTestEnvironment::clearBoxes() {
    g_boxes = 0;
}
