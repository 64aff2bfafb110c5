#pragma once

#include <QString>
#include <QVariant>

// The program's own flags that outlive a run ("HaveRegUser" and the like): an INI file
// "registry.ini" in UserFolders::configDir(). Every write is flushed to disk before it returns,
// so the next process reads it.
class RegistrySettings {
public:
    // `defaultValue` when the value is missing or the file cannot be read.
    static bool readBool(const QString& name, bool defaultValue = false);
    // False when the file cannot be written.
    static bool writeBool(const QString& name, bool value);
    static bool contains(const QString& name);

    static QVariant value(const QString& name, const QVariant& defaultValue = {});
    static bool setValue(const QString& name, const QVariant& value);

    // The INI file's path, or empty when the config folder cannot be made.
    static QString filePath();
};
