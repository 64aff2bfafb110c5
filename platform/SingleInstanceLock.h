#pragma once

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

    // True when this object holds the lock (already or now); false when another process holds it
    // or the lock file cannot be made. Never waits.
    bool tryLock();
    bool isLocked() const;
    void unlock();

    // Where the lock file lives (empty when the data folder cannot be made).
    QString lockFilePath() const;

    // `name` reduced to a file name of letters, digits, '.', '_' and '-' that cannot leave the
    // folder; never empty.
    static QString safeBaseName(const QString& name);

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
};
