#pragma once

#include "webapi/UserinfoPara.h"
#include "webapi/Webapi_base_New.h"

#include <QtGlobal>

// Parameters of a change of publishing rights: token, the member's user id and the new mask
// (nine bits, 0x01 to 0x100).
struct SetPermissionPara : public UserinfoPara {
    qint32 permission = 0;
};

// Writes a member's publishing-rights mask ("user/set_permission", REQ_SET_PERMISSION) for the
// upload-permission dialog, which words the outcome from the result's status.
class Webapi_SetPermission : public Webapi_base_New {
public:
    explicit Webapi_SetPermission(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    SetPermissionPara mPara;
};
