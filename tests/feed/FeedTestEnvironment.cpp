#include "tests/feed/FeedTestEnvironment.h"

#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "platform/MessageBoxService.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <atomic>

namespace {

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
        return MessageBoxService::defaultResult(request.flags);
    });
}

FeedTestEnvironment& FeedTestEnvironment::get() {
    static FeedTestEnvironment* const environment = new FeedTestEnvironment();
    return *environment;
}

qint64 FeedTestEnvironment::logMark() const {
    return TestSupport::fileEnd(logFilePath());
}

QByteArray FeedTestEnvironment::logSince(qint64 mark) const {
    return TestSupport::readFrom(logFilePath(), mark);
}

int FeedTestEnvironment::countLogLines(qint64 mark, const QByteArray& level, const QByteArray& tag,
                                       const QByteArray& text) const {
    return TestSupport::countLogLines(logSince(mark), level, tag, text);
}

int FeedTestEnvironment::boxCount() const {
    return g_boxes.load();
}

void FeedTestEnvironment::clearBoxes() {
    g_boxes = 0;
}
