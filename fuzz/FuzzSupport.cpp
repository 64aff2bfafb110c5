/*
 * Gives the fuzz targets private per-user folders, an input splitter and an abort that reports a
 * broken promise. Each folder is created and restricted to the owner before its XDG variable
 * points at it.
 */
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzSupport {

void usePrivateFolders() {
    // Static, so the temporary folder lives until the process exits; any later call returns at
    // once.
    static std::unique_ptr<QTemporaryDir> root;
    if (root)
        return;
    root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tovan-fuzz-XXXXXX"));
    for (const char* name :
         {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = root->path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
}

Split split(const uint8_t* data, size_t size) {
    Split out;
    if (size == 0)
        return out;
    out.selector = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Only the first 0x1E splits. For example, bytes 05 'a' 1E 'b' 1E give selector 5, first "a"
    // and second "b\x1E".
    const qsizetype separator = rest.indexOf('\x1e');
    if (separator < 0) {
        out.first = rest;
        return out;
    }
    out.first = rest.left(separator);
    out.second = rest.mid(separator + 1);
    out.hasSecond = true;
    return out;
}

void fail(const char* promise, const QByteArray& detail) {
    std::fprintf(stderr, "broken promise: %s\n%s\n", promise, detail.constData());
    std::abort();
}

}  // namespace FuzzSupport
