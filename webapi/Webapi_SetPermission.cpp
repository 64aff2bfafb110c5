/*
 * Writes a member's permission mask by posting the token-and-user form with the mask appended;
 * only the reply's status is read and delivered.
 */
#include "webapi/Webapi_SetPermission.h"

Webapi_SetPermission::Webapi_SetPermission(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_SetPermission::GetRequestPara() {
    return FormPost(ServiceUrl::SetPermission, mPara.tokenAndUserForm() +
                                                   QStringLiteral("&permission=") +
                                                   QString::number(mPara.permission));
}

qint32 Webapi_SetPermission::ParseResponse(const QString& reply) {
    // No "data" is read, so anything the reply carries there is ignored.
    return ParseEnvelope(reply).status;
}

void Webapi_SetPermission::OnResponse(qint32 status) {
    Deliver(REQ_SET_PERMISSION, status);
}
