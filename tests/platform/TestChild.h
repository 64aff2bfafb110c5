#pragma once

// Starts the platform tests' second process (child/PlatformTestChild.cpp) with this process's
// environment, so it sees the same per-user folders.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestChild {

inline QString program() {
    return QString::fromUtf8(TOVAN_PLATFORM_TEST_CHILD);
}

// Runs the child to its end and returns its exit code; -1 when it did not start, crashed or did
// not finish within the time-out.
// `environment` (when given) replaces the inherited one.
inline int run(const QStringList& args, int timeoutMs = 15000,
               const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program(), args);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace TestChild
