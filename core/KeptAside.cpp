/*
 * Moves a file aside to a sibling name made of a timestamp and an optional count. keptFiles lists
 * those siblings ordered by (stamp, count), and keep() uses that list twice. First it picks a
 * count after the newest file kept in the same second. Then, once the new file is in place, it
 * lists again and deletes the oldest files beyond the limit.
 */
#include "core/KeptAside.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString prefix(const QString& path) {
    return QFileInfo(path).fileName() + QStringLiteral(".bad-");
}

// "20261216-084700" and "20261216-084700-3" in the order they were made.
std::pair<QString, int> order(const QString& suffix) {
    // The search starts after the first dash, so the dash that splits the date from the time is
    // skipped. Only a dash after that starts a count. Without a count the pair gets 1, so a bare
    // name sorts before its "-2". A tail that is not a number gives 0.
    const qsizetype dash = suffix.indexOf(u'-', suffix.indexOf(u'-') + 1);
    if (dash < 0)
        return {suffix, 1};
    return {suffix.left(dash), suffix.mid(dash + 1).toInt()};
}

}  // namespace

QStringList KeptAside::keptFiles(const QString& path) {
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString start = prefix(path);
    QStringList names =
        folder.entryList({start + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    // The stamps are fixed-width digits, so comparing the (stamp, count) pairs as text and number
    // gives the order in which the files were made.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return order(a.mid(start.size())) < order(b.mid(start.size()));
    });
    QStringList paths;
    for (const QString& name : names)
        paths.append(folder.filePath(name));
    return paths;
}

KeptAside::Result KeptAside::keep(const QString& path, QString* keptAs, int maxKept) {
    if (keptAs)
        keptAs->clear();
    const QFileInfo info(path);
    if (!info.exists())
        return Result::Missing;
    // Only an empty regular file is deleted. If the delete fails, the file falls through and is
    // kept aside like any other.
    if (info.isFile() && info.size() == 0 && QFile::remove(path))
        return Result::Removed;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // After the newest kept in the same second, also when an older one of that second is gone.
    int last = 0;
    const QString start = prefix(path);
    for (const QString& kept : keptFiles(path)) {
        const auto [keptStamp, n] = order(QFileInfo(kept).fileName().mid(start.size()));
        if (keptStamp == stamp)
            last = std::max(last, n);
    }
    const QString base = path + QStringLiteral(".bad-") + stamp;
    QString aside = last == 0 ? base : base + u'-' + QString::number(last + 1);
    // Counting keeps going past any name that already exists, such as a stray file that happens to
    // carry the chosen name.
    for (int n = last + 2; QFileInfo::exists(aside); ++n)
        aside = base + u'-' + QString::number(n);
    // A copy is as good as a move: the next save may then replace the original.
    if (!QFile::rename(path, aside) && !QFile::copy(path, aside))
        return Result::Failed;
    // The kept file is made readable and writable by its owner only.
    QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
    if (keptAs)
        *keptAs = aside;

    const QStringList kept = keptFiles(path);
    // Files are deleted from the oldest end until at most max(maxKept, 1) remain. For example, 7
    // kept with maxKept 5 deletes the first two in the list.
    for (qsizetype i = 0; i + std::max(maxKept, 1) < kept.size(); ++i)
        QFile::remove(kept.at(i));
    return Result::Kept;
}
