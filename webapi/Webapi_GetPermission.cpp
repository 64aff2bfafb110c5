/*
 * Posts the token-and-user form for a member's permission mask; ParseResponse keeps the integer
 * "data" in mResult, which OnResponse delivers as the record's value.
 */
#include "webapi/Webapi_GetPermission.h"

#include "core/Constants.h"

Webapi_GetPermission::Webapi_GetPermission(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetPermission::GetRequestPara() {
    return FormPost(ServiceUrl::GetPermission, mPara.tokenAndUserForm());
}

qint32 Webapi_GetPermission::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mResult);
}

void Webapi_GetPermission::OnResponse(qint32 status) {
    // Delivered on failure too, then with the previous mask.
    Deliver(REQ_GET_PERMISSION, status, [this](TDataCallback_tag& data) { data.value = mResult; });
}
