/*
 * Reads and writes single values in an INI file in the user's config folder. Each call opens a
 * fresh QSettings under one process-wide mutex, so that concurrent calls in this process never
 * interleave on the file.
 */
#include "platform/RegistrySettings.h"

#include "platform/UserFolders.h"

#include <QSettings>

#include <mutex>

namespace {

std::mutex g_mutex;

}  // namespace

QString RegistrySettings::filePath() {
    const QString dir = UserFolders::configDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/registry.ini");
}

// A stored text goes through QVariant::toBool, so "false" or "0" give false. A missing name gives
// the default.
bool RegistrySettings::readBool(const QString& name, bool defaultValue) {
    const QVariant stored = value(name);
    return stored.isValid() ? stored.toBool() : defaultValue;
}

bool RegistrySettings::writeBool(const QString& name, bool value) {
    return setValue(name, value);
}

bool RegistrySettings::contains(const QString& name) {
    return value(name).isValid();
}

QVariant RegistrySettings::value(const QString& name, const QVariant& defaultValue) {
    const QString path = filePath();
    if (path.isEmpty() || name.isEmpty())
        return defaultValue;
    std::lock_guard lock(g_mutex);
    const QSettings settings(path, QSettings::IniFormat);
    // An unreadable or malformed file gives the default rather than a partial read.
    if (settings.status() != QSettings::NoError)
        return defaultValue;
    return settings.value(name, defaultValue);
}

bool RegistrySettings::setValue(const QString& name, const QVariant& value) {
    const QString path = filePath();
    // With no config folder or an empty name, nothing is written and the write reports failure.
    if (path.isEmpty() || name.isEmpty())
        return false;
    std::lock_guard lock(g_mutex);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(name, value);
    // sync() writes now, so status() reflects this write and the next process reads the new value.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
