#pragma once

#include "webapi/UserinfoPara.h"
#include "webapi/Webapi_base_New.h"

#include <QtGlobal>

// Reads a member's publishing-rights mask ("user/get_permission", REQ_GET_PERMISSION) for the
// upload-permission dialog. The result's `value` is mResult, which keeps the last successful
// mask when a later read fails.
class Webapi_GetPermission : public Webapi_base_New {
public:
    explicit Webapi_GetPermission(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 mResult = 0;  // the mask ("data") of the last successful reply
    UserinfoPara mPara;
};
