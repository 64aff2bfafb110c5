/*
 * Reads a JSON store: Missing when the path is empty or absent, Unreadable when it is over
 * maxBytes, cannot be opened or parsed, or lacks a top-level members array, else Read with that
 * array.
 */
#include "core/StoreFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

StoreFile::Contents StoreFile::readMembers(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return {};
    QJsonParseError error{};
    QJsonDocument document;
    if (file.size() <= maxBytes && file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.read(maxBytes), &error);
    if (!document.isObject() || !document.object().value(u"members").isArray())
        return {Status::Unreadable, {}};
    return {Status::Read, document.object().value(u"members").toArray()};
}
