/*
 * File, folder and picture helpers: folders are made fresh under the process's private folder, and
 * files are written and read whole. Noise pictures come from a seeded generator, so one seed gives
 * one picture.
 */
#include "tests/webapi/FilesTestSupport.h"

#include "tests/support/TestSupport.h"
#include "webapi/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstring>

namespace FilesTestSupport {

QString freshDir(const QString& name) {
    // The counter keeps repeated names apart, e.g. freshDir("a") called twice gives files-a-1,
    // then files-a-2.
    static int serial = 0;
    const QString dir =
        TestSupport::tempRoot() + QStringLiteral("/files-%1-%2").arg(name).arg(++serial);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QImage noiseImage(int width, int height, quint32 seed, int block) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // Rows that are not a multiple of block copy the row above; with block 4, rows 1 to 3
        // repeat row 0, so each 4×4 square shares one colour.
        if (y % block != 0) {
            std::memcpy(line, image.constScanLine(y - 1), size_t(width) * 3);
            continue;
        }
        // Likewise, only columns at a multiple of block draw new random bytes; every other column
        // copies the pixel to its left.
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] =
                    x % block == 0 ? uchar(random.bounded(256)) : line[(x - 1) * 3 + c];
        }
    }
    return image;
}

QByteArray noiseJpeg(int width, int height, quint32 seed, int block) {
    QByteArray jpeg;
    JpegCodec::encode(noiseImage(width, height, seed, block), 90, jpeg);
    return jpeg;
}

QSize jpegSize(const QByteArray& jpeg) {
    QImage image;
    if (!JpegCodec::decode(jpeg, image))
        return QSize(-1, -1);
    return image.size();
}

FakeMember* addMemberWithToken(FakeState& state, const QString& userName) {
    FakeMember member;
    member.userName = userName;
    member.password = QStringLiteral("pw");
    FakeMember* added = state.addMember(member);
    state.issueToken(added);
    return added;
}

}  // namespace FilesTestSupport
