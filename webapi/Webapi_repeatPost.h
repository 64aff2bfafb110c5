#pragma once

#include "webapi/UploadMsgPara.h"
#include "webapi/Webapi_base_New.h"

// A repeat post: the message just published is published again `times` times, every
// `timeInterval` seconds.
struct RepeatUploadPara : public UploadMsgPara {
    qint32 timeType = 0;      // 99 a typed interval, else the preset's position (1-8)
    qint32 timeInterval = 0;  // seconds between two publications
    qint32 times = 0;         // how many times the message is published again
    qint32 parentid = 0;      // id of the published message
};

// Orders a repeat post for a message just published ("msg/put_repeat_upload/v2", JSON body).
class Webapi_repeatPost : public Webapi_base_New {
public:
    explicit Webapi_repeatPost(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 mRepeatId = 0;  // the schedule's id from the last successful reply
    RepeatUploadPara mPara;
    // Limits of the exchange (the ordinary ones; a test shortens them to meet a slow service
    // without waiting for it).
    CTimeoutPara mTimeouts = CTimeoutPara::ordinary();
};
