#pragma once

#include "platform/FolderProblem.h"

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second copy of the program from running on the member's files: a lock file in the data
// folder, named after the executable, whatever runtime folder each copy has. A lock left by a
// process that died is taken over.
class SingleInstanceLock {
public:
    // `name`: the executable's base name; it is reduced to a safe file name.
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    Q_DISABLE_COPY_MOVE(SingleInstanceLock)

    // Why tryLock() last failed.
    enum class Failure {
        None,
        HeldElsewhere,   // another process holds the lock
        FolderUnusable,  // the lock file cannot be made: see folderProblem()
    };

    // True when this object holds the lock (already or now); false when another process holds it
    // or the lock file cannot be made. Never waits.
    bool tryLock();
    bool isLocked() const;
    void unlock();
    Failure failure() const { return m_failure; }
    // What keeps the lock file from being made in folder() (after Failure::FolderUnusable).
    FolderProblem::Kind folderProblem() const { return m_problem; }
    // The data folder the lock file belongs in, whether or not it can be made.
    static QString folder();

    // Where the lock file lives (empty when the data folder cannot be made).
    QString lockFilePath() const;

    // `name` reduced to a file name of letters, digits, '.', '_' and '-' that cannot leave the
    // folder; never empty.
    static QString safeBaseName(const QString& name);

private:
    bool refuse(Failure failure, FolderProblem::Kind problem = FolderProblem::None);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    Failure m_failure = Failure::None;
    FolderProblem::Kind m_problem = FolderProblem::None;
};
