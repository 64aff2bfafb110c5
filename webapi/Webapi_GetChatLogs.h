#pragma once

#include "webapi/ChatLog.h"
#include "webapi/Webapi_base_New.h"

#include <QList>
#include <QString>

// One page of the conversation between the member and one peer.
struct GetChatLogsPara : public TokenPara {
    QString sender;       // the member's own user name
    QString receiver;     // the peer's user name
    qint64 maxMsgId = 0;  // 0 the newest page, else the cursor of the page before
    qint32 limit = 0;     // page size
    qint32 mode = 0;      // 1 conversation view, 2 history panel; not sent, only returned
    qint64 seq = 0;       // the caller's number for this request; not sent, only kept
};

// Reads one page of chat history ("user/get_chat_logs"). The reply's "data" is JSON text inside a
// string; the status is 0 when that text was an array and -1 when there was no usable array.
// On success mChatLogs holds the page (the newest page oldest first, a further page in the
// reply's order) and GlobalValUtil's mChatLogCursor the id of the reply's last element. Any
// failure leaves both as they were. Valid from MSG_GET_CHAT_LOGS_RESULT until the next start.
class Webapi_GetChatLogs : public Webapi_base_New {
public:
    explicit Webapi_GetChatLogs(WebAPI_Callback* callback);

    void SetPara(const GetChatLogsPara& para);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    GetChatLogsPara mPara;
    QList<ChatLog> mChatLogs;
};
