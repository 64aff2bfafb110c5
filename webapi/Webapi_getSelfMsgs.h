#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

#include <QList>
#include <QString>

// Whose newest messages to read, and in which of the member's own views.
struct SelfMsgsPara : public TokenPara {
    qint32 userid = 0;
    // The kind of the message looked for: 10 ("飞箱") reads the member's own "飞箱" view, any
    // other kind the member's own messages.
    qint32 type = 0;
};

// One of the member's own messages as the list gives it.
struct SelfMsg {
    qint32 id = 0;
    qint32 type = 0;
    QString content;
};

// Reads the first page of the member's own messages ("msg/get_self_msgs", newest first): the
// publish dialog looks there for a text whose publish got no answer. The list is replaced only by
// a reply that parsed whole; a failure leaves the previous one. Valid from
// MSG_SELF_MSGS_RESULT until the object is started again.
class Webapi_getSelfMsgs : public Webapi_base_New {
public:
    // Rows asked for: the newest messages, where a publish of a moment ago stands.
    static constexpr qint32 Limit = 20;

    explicit Webapi_getSelfMsgs(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    SelfMsgsPara mPara;
    QList<SelfMsg> mMessages;
};
