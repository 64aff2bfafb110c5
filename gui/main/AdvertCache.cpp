#include "gui/main/AdvertCache.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

// The first frame decodes: a file of the right size may still hold something else.
bool decodes(const QString& file) {
    QImageReader reader(file);
    return !reader.read().isNull();
}

}  // namespace

QString AdvertCache::folder() {
    const QString cache = UserFolders::cacheDir();
    if (cache.isEmpty())
        return QString();
    const QString dir = cache + QStringLiteral("/KelvaroAD");
    if (!QDir().mkpath(dir)) {
        writeLog(LogLevel::Error, Const::kLogUi, "Cannot create directory. " + dir.toUtf8());
        return QString();
    }
    return dir;
}

AdvertCache::Found AdvertCache::check(const QString& folder) {
    Found found;
    if (folder.isEmpty())
        return found;
    for (int n = 1; n <= MaxNumber; ++n) {
        const QString file = QDir(folder).filePath(QStringLiteral("adgif_%1.gif").arg(n));
        const QFileInfo info(file);
        if (!info.exists())
            continue;
        if (info.size() < MinUsableSize) {
            if (QFile::remove(file))
                writeLog(LogLevel::Info, Const::kLogUi,
                         "del error gif success: " + QFile::encodeName(file));
            else
                writeLog(LogLevel::Error, Const::kLogUi,
                         "del error gif fail: " + QFile::encodeName(file));
            continue;
        }
        if (!decodes(file)) {
            writeLog(
                LogLevel::Warn, Const::kLogUi,
                "cached advert picture does not decode, fetched again: " + QFile::encodeName(file));
            continue;
        }
        found.number = n;
        found.path = file;
        break;
    }
    return found;
}
