/*
 * Helpers the tests call: a polling wait that keeps the event loop running, paths into the
 * certificate folder fixed at build time, and reading of log files from a remembered offset
 * onward.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace TestSupport {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        // Past the deadline the condition is tested once more, so one that came true during the
        // last pause still counts.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
        QThread::msleep(1);
    }
    return true;
}

QString certsDir() {
    return QString::fromUtf8(TOVAN_TEST_CERTS_DIR);
}

QString certPath(const QString& fileName) {
    return QDir(certsDir()).filePath(fileName);
}

qint64 fileEnd(const QString& path) {
    QFile file(path);
    return file.exists() ? file.size() : 0;
}

QByteArray readFrom(const QString& path, qint64 mark) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    file.seek(mark);
    return file.readAll();
}

int countLogLines(const QByteArray& text, const QByteArray& level, const QByteArray& tag,
                  const QByteArray& needle) {
    // Level "DEBUG" and tag "LOG_DATA" give the head "[DEBUG] LOG_DATA "; the needle counts only
    // when it appears after that head.
    const QByteArray head = "[" + level + "] " + tag + " ";
    int count = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype at = line.indexOf(head);
        if (at >= 0 && (needle.isEmpty() || line.indexOf(needle, at + head.size()) >= 0))
            ++count;
    }
    return count;
}

}  // namespace TestSupport
