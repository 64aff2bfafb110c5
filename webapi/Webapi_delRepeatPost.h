#pragma once

#include "webapi/Webapi_base_New.h"

#include <QList>

// Which repeat-post schedules to delete or mark as dealt.
struct DeleteRepeatPara : public TokenPara {
    qint32 userid = 0;  // the member who owns the schedules
    qint32 id = 0;      // REQ_DEL_REPEAT_POST: the schedule to delete
    QList<qint32> ids;  // REQ_DEL_MULTI_REPEAT: the schedules to act on, in order
    qint32 action = 0;  // REQ_DEL_MULTI_REPEAT: 0 delete them, 1 mark them as dealt
};

// Deletes repeat-post schedules. The kind is fixed when the object is made:
//   REQ_DEL_REPEAT_POST  "msg/delete_repeat_upload", one schedule (form body)
//   REQ_DEL_REPEAT_ALL   "msg/delete_repeat_all", every schedule of the member (form body)
//   REQ_DEL_MULTI_REPEAT "msg/delete_muti_repeat", the schedules in `ids` (JSON body)
class Webapi_delRepeatPost : public Webapi_base_New {
public:
    Webapi_delRepeatPost(WebAPI_Callback* callback, qint32 requestType);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    DeleteRepeatPara mPara;
    const qint32 mRequestType;
};
