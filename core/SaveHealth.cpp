/*
 * Keeps the set of files whose last write failed and reports its changes on the user-interface
 * thread. tell() and tellKeptAside() may run on any thread and hand the call to the singleton
 * through onUserInterfaceThread. report() records each failing file with the report count at which
 * it began and its folder problem. It emits failingChanged only when the set turns non-empty or
 * empty again. failingFolder() and problem() read the earliest still-failing entry, found by
 * first().
 */
#include "core/SaveHealth.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <utility>

SaveHealth& SaveHealth::instance() {
    static SaveHealth health;
    return health;
}

namespace {

// Runs `report` on the user-interface thread: at once when called there (or before the
// application exists), otherwise queued, in the order told.
template <class Report>
void onUserInterfaceThread(Report report) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        report();
    else
        QMetaObject::invokeMethod(app, std::move(report), Qt::QueuedConnection);
}

}  // namespace

void SaveHealth::tell(const QString& file, bool saved) {
    onUserInterfaceThread([file, saved] { instance().report(file, saved); });
}

void SaveHealth::tellKeptAside(const QString& keptAs) {
    onUserInterfaceThread([keptAs] { instance().reportKeptAside(keptAs); });
}

void SaveHealth::reportKeptAside(const QString& keptAs) {
    writeLog(LogLevel::Warn, "Save",
             "an unreadable file was kept aside, the member is told: " + keptAs.toUtf8());
    emit keptAside(keptAs);
}

void SaveHealth::report(const QString& file, bool saved) {
    // Each report advances the count, so a new failure's order exceeds every earlier one.
    ++mReports;
    const bool wasFailing = failing();
    if (saved) {
        // A success for a file not in the map, or while other files still fail, changes nothing
        // visible.
        if (mFailing.remove(file) == 0 || failing())
            return;
        writeLog(LogLevel::Info, "Save", "files are written again: " + file.toUtf8());
        emit failingChanged(false);
        return;
    }
    // A repeated failure keeps the first order and problem.
    if (mFailing.contains(file))
        return;
    const QString folder = QFileInfo(file).absolutePath();
    mFailing.insert(file, {mReports, FolderProblem::of(folder)});
    if (wasFailing)
        return;
    writeLog(LogLevel::Warn, "Save",
             "files cannot be written, the member is told: " + file.toUtf8() + " (problem " +
                 QByteArray::number(int(problem())) + ")");
    emit failingChanged(true);
}

const QString* SaveHealth::first() const {
    const QString* found = nullptr;
    qint64 order = 0;
    for (auto it = mFailing.cbegin(); it != mFailing.cend(); ++it) {
        if (!found || it.value().order < order) {
            found = &it.key();
            order = it.value().order;
        }
    }
    return found;
}

QString SaveHealth::failingFolder() const {
    const QString* file = first();
    return file ? QFileInfo(*file).absolutePath() : QString();
}

FolderProblem::Kind SaveHealth::problem() const {
    const QString* file = first();
    return file ? mFailing.value(*file).problem : FolderProblem::None;
}
