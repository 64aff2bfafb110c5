#pragma once

#include "tests/fakeservice/FakeState.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Helpers the download, self-update, advert and picture-upload tests share.
namespace FilesTestSupport {

// A new empty folder inside the test process's private folder.
QString freshDir(const QString& name);
// Writes the bytes to the file (replacing it); false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Every entry of the folder, hidden ones included, sorted.
QStringList entries(const QString& dir);

// Random colour noise (which compresses badly, so files come out large), the same for a seed.
// With a block size above 1, squares of that size share one colour, so the picture drawn at
// 1/block of its size is still pure noise.
QImage noiseImage(int width, int height, quint32 seed, int block = 1);
// The noise picture as JPEG (quality 90), written with libjpeg.
QByteArray noiseJpeg(int width, int height, quint32 seed, int block = 1);
// Width and height of a JPEG; (-1, -1) when it does not decode.
QSize jpegSize(const QByteArray& jpeg);

// A member of the fake with a token issued; the caller holds nothing.
FakeMember* addMemberWithToken(FakeState& state, const QString& userName);

}  // namespace FilesTestSupport
