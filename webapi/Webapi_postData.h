#pragma once

#include "webapi/UploadMsgPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>

// Publishes a message for the logged-in member ("msg/upload/v2", REQ_POST_DATA) with a JSON
// body. After the result the publishing dialog reads mContent, mType and mNewMsgId.
class Webapi_postData : public Webapi_base_New {
public:
    explicit Webapi_postData(WebAPI_Callback* callback);

    // A publish that ended without an answer the client can read: no reply or a broken exchange,
    // a reply that did not parse, an unexpected HTTP status. The service may have published the
    // message all the same, so such an end is "result unknown", never "not sent". Any status the
    // service gave (and 403, 404, 501: the operation was not reached) is a refusal.
    static bool IsUnanswered(qint32 status);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QString mContent;      // the content as last sent
    qint32 mNewMsgId = 0;  // id from the last successful reply; kept when a run fails
    qint32 mType = 0;      // the kind as last sent
    UploadMsgPara mPara;   // parameters of the next run
    // Limits of the exchange (the ordinary ones; a test shortens them to meet a slow service
    // without waiting for it).
    CTimeoutPara mTimeouts = CTimeoutPara::ordinary();
};
