#include "gui/main/AdvertCache.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace {

// The data sub-blocks from `pos` up to and past their terminator; false when they run past the
// end of the data.
bool skipSubBlocks(const QByteArray& data, qsizetype& pos) {
    while (pos < data.size()) {
        const int length = uchar(data[pos++]);
        if (length == 0)
            return true;
        pos += length;
    }
    return false;
}

// Whether the GIF's blocks run whole from its header to its trailer. A file cut short, or whose
// tail was overwritten, ends before the trailer or meets a byte that begins no block, though its
// first frames may still decode.
bool gifBlocksWhole(const QByteArray& data) {
    constexpr qsizetype headerAndScreen = 13;  // "GIF89a", the logical screen descriptor
    if (data.size() < headerAndScreen || !data.startsWith("GIF8"))
        return false;
    const auto colourTable = [](uchar flags) {
        return (flags & 0x80) ? qsizetype(3) << ((flags & 0x07) + 1) : qsizetype(0);
    };
    qsizetype pos = headerAndScreen + colourTable(uchar(data[10]));
    while (pos < data.size()) {
        const uchar introducer = uchar(data[pos++]);
        if (introducer == 0x3B)  // the trailer
            return true;
        if (introducer == 0x21) {  // an extension: its label, then its sub-blocks
            ++pos;
            if (!skipSubBlocks(data, pos))
                return false;
        } else if (introducer == 0x2C) {  // an image: its descriptor, colours, code size, data
            constexpr qsizetype descriptor = 9;
            if (pos + descriptor > data.size())
                return false;
            pos += descriptor + colourTable(uchar(data[pos + descriptor - 1])) + 1;
            if (!skipSubBlocks(data, pos))
                return false;
        } else {
            return false;
        }
    }
    return false;
}

// Whether the cached picture is whole: every frame decodes, and a GIF's blocks run to its
// trailer. A first frame that decodes shows nothing of a tail that is missing or broken.
bool whole(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    if (data.startsWith("GIF8") && !gifBlocksWhole(data))
        return false;
    QImageReader reader(file);
    const int frames = std::max(reader.imageCount(), 1);
    for (int frame = 0; frame < frames; ++frame) {
        if (reader.read().isNull())
            return false;
    }
    return true;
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
        if (!whole(file)) {
            writeLog(
                LogLevel::Warn, Const::kLogUi,
                "cached advert picture is not whole, fetched again: " + QFile::encodeName(file));
            continue;
        }
        found.number = n;
        found.path = file;
        break;
    }
    return found;
}
