#pragma once

#include <QJsonArray>
#include <QString>

// Reads the small JSON stores kept beside "LocalData" (the drafts, the chat messages waiting for
// the server), each of the form {"members":[…]}: the members array, or that there is no file, or
// that the file is not one of ours (too large, not JSON, no members array), which the store then
// keeps aside before it writes. Any thread; it touches only the file it is given.
class StoreFile {
public:
    enum class Status { Missing, Read, Unreadable };
    struct Contents {
        Status status = Status::Missing;
        QJsonArray members;
    };

    static Contents readMembers(const QString& path, qint64 maxBytes);
};
