#include "platform/SingleInstanceLock.h"

#include "platform/UserFolders.h"

#include <QFileInfo>
#include <QLockFile>

namespace {

constexpr qsizetype MaxBaseNameLength = 64;

}  // namespace

SingleInstanceLock::SingleInstanceLock(const QString& name) : m_name(safeBaseName(name)) {}

SingleInstanceLock::~SingleInstanceLock() {
    unlock();
}

QString SingleInstanceLock::safeBaseName(const QString& name) {
    // Only the last path element counts: a name with directories in it must not move the lock.
    QString base = QFileInfo(name).fileName();
    for (QChar& c : base) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!safe)
            c = u'_';
    }
    while (base.startsWith(u'.'))
        base.remove(0, 1);
    base.truncate(MaxBaseNameLength);
    return base.isEmpty() ? QStringLiteral("tovan") : base;
}

QString SingleInstanceLock::lockFilePath() const {
    // In the data folder, not the runtime folder: two sessions of one member (a desktop and an su
    // or ssh login) have runtime folders of their own but share the files one copy writes.
    const QString dir = UserFolders::dataDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstanceLock::folder() {
    return UserFolders::dataDirPath();
}

bool SingleInstanceLock::tryLock() {
    if (isLocked())
        return true;
    const QString path = lockFilePath();
    if (path.isEmpty())
        return refuse(Failure::FolderUnusable, FolderProblem::of(folder()));
    auto lock = std::make_unique<QLockFile>(path);
    // A zero timeout tries once; QLockFile removes the file of a process that no longer runs.
    if (!lock->tryLock(0)) {
        // Only a lock file that is there and alive is another copy's; a file that cannot be made
        // (a read-only or full disk, no right to write) is the folder's fault.
        if (lock->error() == QLockFile::LockFailedError)
            return refuse(Failure::HeldElsewhere);
        return refuse(Failure::FolderUnusable, FolderProblem::of(folder()));
    }
    m_lock = std::move(lock);
    m_failure = Failure::None;
    m_problem = FolderProblem::None;
    return true;
}

bool SingleInstanceLock::refuse(Failure failure, FolderProblem::Kind problem) {
    m_failure = failure;
    m_problem = problem;
    return false;
}

bool SingleInstanceLock::isLocked() const {
    return m_lock && m_lock->isLocked();
}

void SingleInstanceLock::unlock() {
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}
