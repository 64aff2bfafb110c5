#include "platform/FolderProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

FolderProblem::Facts FolderProblem::look(const QString& folder) {
    Facts facts;
    const QFileInfo info(folder);
    facts.exists = info.isDir();
    // A missing folder is made in its nearest existing parent: that one's disk and rights count.
    QString present = QDir::cleanPath(info.absoluteFilePath());
    while (!QFileInfo::exists(present) && present != QDir::rootPath())
        present = QFileInfo(present).absolutePath();
    const QByteArray native = QFile::encodeName(present);
    struct statvfs disk {};
    if (::statvfs(native.constData(), &disk) == 0) {
        facts.readOnlyDisk = (disk.f_flag & ST_RDONLY) != 0;
        // Some file systems count no file entries at all (f_files 0): only a count that ran out.
        facts.diskFull = disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0);
    }
    // A file in the way of a missing folder is no question of rights.
    facts.writable = !QFileInfo(present).isDir() || ::access(native.constData(), W_OK | X_OK) == 0;
    return facts;
}

FolderProblem::Kind FolderProblem::classify(const Facts& facts) {
    if (facts.readOnlyDisk)
        return ReadOnlyDisk;
    if (facts.diskFull)
        return DiskFull;
    if (!facts.writable)
        return NoPermission;
    return facts.exists ? Unknown : CannotMake;
}

FolderProblem::Kind FolderProblem::of(const QString& folder) {
    return classify(look(folder));
}
