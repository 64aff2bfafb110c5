#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace TestSupport {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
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

}  // namespace TestSupport
