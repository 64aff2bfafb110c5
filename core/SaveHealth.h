#pragma once

#include "platform/FolderProblem.h"

#include <QMap>
#include <QObject>
#include <QString>

// Whether the member's files reach the disk. The stores report every write of their files; a
// failure (a full or read-only disk, no right to write) is news once, when the first file starts
// failing, and so is the end of it, when the last failing file has been written again. So is each
// file that could not be read and was kept aside under another name. The main window tells the
// member all three. Lives on the user-interface thread; tell() and tellKeptAside() may be called
// from any.
class SaveHealth : public QObject {
    Q_OBJECT
public:
    // The program's one (made on first use).
    static SaveHealth& instance();

    SaveHealth() = default;

    // A write of `file` has just succeeded or failed.
    void report(const QString& file, bool saved);
    // report() on the program's one, from any thread: a store on another thread (the chat's
    // waiting messages) is heard on the user-interface thread, in the order it told.
    static void tell(const QString& file, bool saved);
    // A file that could not be read was kept aside as `keptAs`: news at once.
    void reportKeptAside(const QString& keptAs);
    // reportKeptAside() on the program's one, from any thread.
    static void tellKeptAside(const QString& keptAs);
    bool failing() const { return !mFailing.isEmpty(); }
    bool failing(const QString& file) const { return mFailing.contains(file); }
    // Forgets every failure without a word (tests start afresh).
    void forget() { mFailing.clear(); }
    // The folder of the file that failed first among those still failing, and why.
    QString failingFolder() const;
    FolderProblem::Kind problem() const;

signals:
    // The first file started failing (true), or the last one failing was written again (false).
    void failingChanged(bool failing);
    // A file that could not be read was kept aside as `keptAs` (its full path).
    void keptAside(const QString& keptAs);

private:
    struct Failure {
        qint64 order = 0;
        FolderProblem::Kind problem = FolderProblem::Unknown;
    };
    const QString* first() const;

    QMap<QString, Failure> mFailing;  // file → since which report, and why
    qint64 mReports = 0;
};
