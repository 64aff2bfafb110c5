#pragma once

#include "core/CUserData.h"
#include "core/userinfo_tag.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The locked 200-row buffer a list reply is read into; a result only carries pointers to it.
class BufQueue;

// The result of one request, passed by value to its receiver. Every request fills `type` and
// `code`; the other fields only for the types noted (unfilled ones stay empty or 0).
struct TDataCallback_tag {
    qint32 type = 0;        // request type code (RequestTypes.h)
    qint32 code = 0;        // 0 success, 101-999 the service's status, 8001-8006 the client's
    qint32 count = 0;       // 18/32 total rows; 22 new rows; 68 upload "data"; 56 picture version
    qint32 maxId = 0;       // 18, 22, 32: id of the answer's first row
    qint32 matchCount = 0;  // 22: new rows matching the active search
    // General integer: 84 sub-operation, 70 file kind, 66 registration open, 33 check "data",
    // 81 permission mask, 65 query kind, 71 chat-log mode, 23 message type, 67 update "data",
    // 22 message category.
    qint32 value = 0;
    qint32 newId = 0;              // 23: id of the published message
    qint32 firstMatchId = 0;       // 22: first new row matching the active search
    bool hasMatch = false;         // 22: some new row matches the active search
    QString text;                  // 23: the content sent; 48: the user name found
    userinfo_tag user;             // 34: the three telephone fields only
    CUserData userData;            // 35, 65: the profile read
    QByteArray versionCode;        // 52
    QByteArray downloadUrl;        // 52
    QString fileName;              // 52: "name"; 56: local path of the advert picture
    QByteArray size;               // 52: decimal text
    QByteArray releaseDate;        // 52
    BufQueue* dataBuf = nullptr;   // 18, 22, 32: not owned
    BufQueue* matchBuf = nullptr;  // 22: not owned
};
