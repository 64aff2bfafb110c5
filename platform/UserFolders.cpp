#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The base folder named by an XDG variable; relative values are invalid by the XDG rules and
// fall back to the default, as an unset or empty one does.
QString baseFolder(const char* variable, const QString& homeRelativeDefault) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + homeRelativeDefault);
}

// Creates `path` when missing and makes it 0700. Empty on failure.
QString privateFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return {};
    const QFileInfo info(path);
    if (!info.isDir())
        return {};
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return {};
    if ((st.st_mode & 07777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
        return {};
    return path;
}

}  // namespace

QString UserFolders::dataDir() {
    return privateFolder(dataDirPath());
}

QString UserFolders::dataDirPath() {
    return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/dorimel");
}

QString UserFolders::logsDir() {
    const QString data = dataDir();
    return data.isEmpty() ? QString() : privateFolder(data + QStringLiteral("/logs"));
}

QString UserFolders::cacheDir() {
    return privateFolder(baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) +
                         QStringLiteral("/tovan"));
}

QString UserFolders::configDir() {
    return privateFolder(baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) +
                         QStringLiteral("/Kelvaro"));
}

QString UserFolders::runtimeDir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        // Only a folder of our own that nobody else can write to: a lock file in a shared folder
        // could be planted by another user.
        const QFileInfo info(runtime);
        const auto othersWrite = QFile::WriteGroup | QFile::WriteOther;
        if (info.isDir() && info.ownerId() == ::geteuid() && !(info.permissions() & othersWrite))
            return QDir::cleanPath(runtime);
    }
    const QString cache = cacheDir();
    return cache.isEmpty() ? QString() : privateFolder(cache + QStringLiteral("/runtime"));
}

void UserFolders::exportRuntimeDir() {
    const QString runtime = runtimeDir();
    if (!runtime.isEmpty() && runtime != qEnvironmentVariable("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}
