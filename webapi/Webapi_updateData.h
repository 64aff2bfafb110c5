#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

#include <QtGlobal>

// Parameters of a change to one of the member's messages.
struct UpdateMsgPara : public TokenPara {
    qint32 action = 0;  // 1 mark as dealt, 2 delete, 3 change the kind
    qint32 id = 0;      // the message
    // Action 3: the kind before the change. Actions 1 and 2: 10 in the two "飞箱" views, else 0.
    qint32 type = 0;
    qint32 newType = 0;  // action 3: the kind after the change; actions 1 and 2: as `type`
};

// Marks a message as dealt, deletes it or changes its kind ("msg/update", REQ_UPDATE_DATA).
class Webapi_updateData : public Webapi_base_New {
public:
    explicit Webapi_updateData(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    UpdateMsgPara mPara;
};
