#pragma once

#include <QString>
#include <QtGlobal>

// One stored chat message of a chat-log reply.
struct ChatLog {
    qint64 messageId = 0;  // "messageId": also the cursor for the next page
    QString sender;        // "sender"
    QString receiver;      // "receiver"
    QString createDate;    // "createDate": milliseconds since 1970 as decimal text, as received
    QString content;       // "content"
};
